#pragma once
// Reading a fixed-layout record out of a message from another object. The bytes
// are untrusted: a record is taken only from a message of exactly its size, and
// copied out, so no field is read in place or past the bytes received.

#include <cstring>
#include <string>
#include <type_traits>

#include "host/kernel/system_object.h"

namespace platform {

template <typename Record>
[[nodiscard]] bool DecodeRecord(const IncomingMessage& message, Record* out) {
  static_assert(std::is_trivially_copyable_v<Record>);
  if (message.data == nullptr || message.size != sizeof(Record)) return false;
  std::memcpy(out, message.data, sizeof(Record));
  return true;
}

// The text of a fixed field: up to its first NUL, or cut to `capacity - 1`
// characters when the sender left no terminator.
template <size_t capacity>
[[nodiscard]] std::string BoundedText(const char (&field)[capacity]) {
  static_assert(capacity > 0);
  size_t length = 0;
  while (length < capacity - 1 && field[length] != '\0') ++length;
  return std::string(field, length);
}

// True when the field holds a NUL within its bytes.
template <size_t capacity>
[[nodiscard]] bool IsTerminated(const char (&field)[capacity]) {
  return std::memchr(field, '\0', capacity) != nullptr;
}

}  // namespace platform
