#pragma once
// The record a module hands to the system logger ("OSystemLogger", selector 4)
// with Call: 256 bytes, little-endian.

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"

// Levels with a meaning of their own; any other prints as a log line with the
// sender's ID and the level as a prefix: "[oid:%08x,prio:%ld] %s\n".
inline constexpr int32_t kLogConsole = -2;  // the text exactly as formatted
inline constexpr int32_t kLogPlain = -1;    // the text and a line feed
// A note to the operator beside the dialogue, as kineta's own notes are: the
// logger writes "kineta: TEXT" and a line feed on the console's error stream,
// so the dialogue on the standard output stays as it is.
inline constexpr int32_t kLogNote = -3;

struct LogRecord {
  static constexpr int32_t kType = 12;
  // The system logger's entry the record goes to.
  static constexpr Selector kLoggerSelector = 4;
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
