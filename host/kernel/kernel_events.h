#pragma once
// What the kernel tells whoever drives boot and shutdown. The kernel's parts
// raise these from its system work, never from inside a module's request;
// this header owns only the list of events and touches nothing.

#include <functional>
#include <string>

#include "kernel/kernel_types.h"

namespace platform {

struct KernelEvents {
  std::function<void(int exitStatus, const std::string& reason)> shutdownRequested;
  // End of console input while `module` waits for a line.
  std::function<void(const std::string& module)> endOfInput;
  // A module has ended (died, was dropped, or quit).
  std::function<void(OID module)> moduleEnded;
  // A module began to wait for a console line, other than inside the Halt or
  // Teardown entry the kernel sent it.
  std::function<void(OID module)> consoleReadStarted;
};

}  // namespace platform
