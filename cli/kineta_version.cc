/*
 * Keeps KINETA_VERSION behind a function, so callers need not include its header.
 */
#include "cli/kineta_version.h"

#include "kineta_version_text.h"

namespace platform {

const char* KinetaVersion() {
  return KINETA_VERSION;
}

}  // namespace platform
