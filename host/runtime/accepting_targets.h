#pragma once
// The objects whose every Send the kernel has said it accepts while it runs
// (its own system objects: never gone, no entry table, no queue limit). A Send
// of a valid message to one of them cannot fail, so the runtime posts it
// without waiting for the status; Sends to anything else, modules above all,
// which can die, refuse a selector or fill their queue, still ask the kernel.
// Plain data in a fixed table, constant initialised.

#include <cstdint>

#include "kernel/kernel_types.h"

namespace runtime {

// How Sends to `target` may go: module_link::kPostNever, kPostAtOnce or
// kPostWithNextPacket (the kernel's word in its answer to a Send).
uint32_t PostingOf(OID target);
// Remembers how Sends to `target` may go (while there is room: a target left
// out is only slower).
void RememberPosting(OID target, uint32_t posting);

}  // namespace runtime
