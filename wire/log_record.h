#pragma once
// The record a module hands to the system logger ("OSystemLogger", selector 4)
// with Call: 256 bytes, little-endian.

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"

struct LogRecord {
  static constexpr int32_t kType = 12;
  static constexpr size_t kTextSize = 244;  // at most 243 characters and the NUL

  int32_t type = kType;
  OID oid = kNoObject;  // the sending object
  int32_t level = 2;
  char text[kTextSize] = {};
};
static_assert(sizeof(LogRecord) == 256);
static_assert(offsetof(LogRecord, type) == 0);
static_assert(offsetof(LogRecord, oid) == 4);
static_assert(offsetof(LogRecord, level) == 8);
static_assert(offsetof(LogRecord, text) == 12);
