#pragma once
// Request records to the service manager ("OServiceManager"), little-endian, each
// sent with Call and answered with a StatusReply (framework/status_reply.h).

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"

namespace service_manager {

inline constexpr Selector kRegisterServiceEntrySelector = 4;
inline constexpr Selector kCleanUpServiceEntriesOfSelector = 5;
inline constexpr Selector kConnectSelector = 6;
inline constexpr Selector kDisconnectSelector = 7;

inline constexpr size_t kServiceNameSize = 128;  // at most 127 characters and the NUL

// Connect (selector 6) and Disconnect (selector 7): one word, 0.
struct ConnectRequest {
  int32_t word = 0;
};
static_assert(sizeof(ConnectRequest) == 4);

// RegisterServiceEntry (selector 4). The name field is zero past the terminator.
struct RegisterServiceEntryRequest {
  static constexpr int32_t kType = 9;

  int32_t type = kType;
  OID oid = kNoObject;
  Selector selector = kNoSelector;
  char name[kServiceNameSize] = {};
};
static_assert(sizeof(RegisterServiceEntryRequest) == 140);
static_assert(offsetof(RegisterServiceEntryRequest, oid) == 4);
static_assert(offsetof(RegisterServiceEntryRequest, selector) == 8);
static_assert(offsetof(RegisterServiceEntryRequest, name) == 12);

// CleanUpServiceEntriesOf (selector 5): drop every entry of `oid`.
struct CleanUpServiceEntriesOfRequest {
  static constexpr int32_t kType = 4;

  int32_t type = kType;
  OID oid = kNoObject;
};
static_assert(sizeof(CleanUpServiceEntriesOfRequest) == 8);
static_assert(offsetof(CleanUpServiceEntriesOfRequest, oid) == 4);

}  // namespace service_manager
