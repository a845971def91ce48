#include "web/background_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace web {
namespace {

constexpr int kWebNice = 10;

}  // namespace

void LowerThisThreadsPriority() {
  // On Linux the nice value belongs to the thread its id names.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWebNice);
}

}  // namespace web
