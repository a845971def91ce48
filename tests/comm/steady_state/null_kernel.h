#pragma once
// A kernel that allocates nothing, for the test that counts allocations: Send
// keeps the last message in a fixed buffer, shared memory is one static arena,
// and every other call the channel ends make succeeds without doing anything.
// (The fake kernel records every call on the heap, which would hide the
// channel's own allocations.)

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_status.h"
#include "kernel/kernel_types.h"

namespace null_kernel {

struct Sent {
  OID target = kNoObject;
  Selector selector = kNoSelector;
  size_t size = 0;
  alignas(8) uint8_t bytes[kernel::kMaxMessageSize] = {};
};

// The last message sent, and how many were sent.
const Sent& LastSent();
int SendCount();

}  // namespace null_kernel
