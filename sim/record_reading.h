#pragma once
// Fixed-layout records read out of bytes another object sent: copied out, so no
// field is read in place, whatever the bytes' alignment.

#include <cstdint>
#include <cstring>

#include "host/kernel/system_object.h"

namespace robot {

// The caller has checked that the record lies within the bytes.
template <typename Record>
Record ReadAt(const uint8_t* bytes, uint64_t offset = 0) {
  Record record;
  std::memcpy(&record, bytes + offset, sizeof(Record));
  return record;
}

// The kernel's buffer is zero-filled past the received bytes up to its full
// size, so a record of a fixed layout can always be read whole.
template <typename Record>
Record ReadRecord(const platform::IncomingMessage& message) {
  static_assert(sizeof(Record) <= kernel::kMaxMessageSize);
  return ReadAt<Record>(message.data);
}

}  // namespace robot
