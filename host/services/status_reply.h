#pragma once
// The 8-byte status reply {2, status} that every request of the service
// manager, the object manager, the power manager and the system logger gets.

#include "host/kernel/system_object.h"

namespace platform {

// Answers `call` with {2, status}; a message sent without waiting (call 0)
// gets nothing.
void ReplyStatus(KernelPort& kernel, CallToken call, OStatus status);

}  // namespace platform
