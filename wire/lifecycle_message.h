#pragma once
// The four lifecycle messages the kernel alone sends to a module's selectors
// 0 to 3 (Init, Launch, Halt, Teardown), and their record: an unread word, the
// event type and the payload's size, then the payload.

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"

namespace lifecycle {

inline constexpr Selector kInitSelector = 0;
inline constexpr Selector kLaunchSelector = 1;
inline constexpr Selector kHaltSelector = 2;
inline constexpr Selector kTeardownSelector = 3;

}  // namespace lifecycle

struct LifecycleMessage {
  int32_t unused;
  int32_t type;
  int32_t size;  // the sender's claim; a reader bounds it by the message
};
static_assert(sizeof(LifecycleMessage) == 12);
static_assert(offsetof(LifecycleMessage, type) == 4);
static_assert(offsetof(LifecycleMessage, size) == 8);
