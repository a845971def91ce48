#pragma once
// Scalar types shared by every layer of the system and by the kernel.

#include <cstddef>
#include <cstdint>

using OID = uint32_t;       // object identifier; kNoObject (all bits set) means none
using Selector = int32_t;   // entry index within an object; -1 means none
using OStatus = int32_t;    // 0 is success
using RegionID = uint32_t;  // shared memory region identifier, never 0

inline constexpr OID kNoObject = 0xFFFFFFFFu;
inline constexpr Selector kNoSelector = -1;

// Identifies one outstanding SendForReply. Preset to {-1, 0} by callers.
struct ReplyHandle {
  int32_t id;
  int32_t reserved;
};
static_assert(sizeof(ReplyHandle) == 8);

// An entry function takes the received message. The kernel hands it a buffer at
// least as large as the largest message of the protocol, zero-filled past the
// bytes received.
using EntryFunction = void (*)(void* message);

// One row of a module's entry table; the row with selector -1 ends it and carries
// the module start routine.
struct EntryRow {
  Selector selector;
  EntryFunction entry;
};
