#pragma once
// Packets the runtime holds back until its next packet that the kernel must
// see at once. In fast mode the robot's time stands still while an entry runs
// and no other module runs meanwhile, so a Send that cannot fail may reach the
// kernel with the module's next request or with the end of its entry: one
// system call and one wake-up of the kernel carry them all, in order.
// Plain data in fixed buffers, constant initialised.

#include <cstddef>

namespace runtime {

// Keeps a copy of the packet (`record` then `bytes`); false when there is no
// room for it (send the held ones first).
bool HoldPacket(const void* record, size_t recordSize, const void* bytes, size_t byteCount);

// Sends every held packet, then this one (none when `recordSize` is 0), in
// order; false when the link is broken.
bool SendWithHeld(int fd, const void* record, size_t recordSize, const void* bytes,
                  size_t byteCount);

}  // namespace runtime
