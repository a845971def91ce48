#pragma once
// The status reply that system objects answer requests with (8 bytes): type code
// 2, then the status. Callers preset it before the call, so a system object that
// writes nothing leaves status 1.

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"

struct StatusReply {
  static constexpr int32_t kType = 2;
  // What the status reads when the answering object wrote none.
  static constexpr OStatus kNotWritten = 1;

  int32_t type = kType;
  OStatus status = kNotWritten;
};
static_assert(sizeof(StatusReply) == 8);
static_assert(offsetof(StatusReply, type) == 0);
static_assert(offsetof(StatusReply, status) == 4);
