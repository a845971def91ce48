#include "host/runtime/accepting_targets.h"

#include <cstddef>

#include "wire/link_records.h"

namespace runtime {
namespace {

// A kernel has a handful of system objects; room for all of them.
constexpr size_t kMaxAcceptingTargets = 32;

struct Accepting {
  OID target;
  uint32_t posting;
};

Accepting accepting[kMaxAcceptingTargets];
size_t acceptingCount = 0;

}  // namespace

uint32_t PostingOf(OID target) {
  for (size_t i = 0; i < acceptingCount; ++i) {
    if (accepting[i].target == target) return accepting[i].posting;
  }
  return module_link::kPostNever;
}

void RememberPosting(OID target, uint32_t posting) {
  if (posting == module_link::kPostNever || PostingOf(target) != module_link::kPostNever ||
      acceptingCount == kMaxAcceptingTargets) {
    return;
  }
  accepting[acceptingCount++] = Accepting{target, posting};
}

}  // namespace runtime
