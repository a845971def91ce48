#pragma once
// OLifecycleEvent: the argument of the four lifecycle operations, read from a
// lifecycle message (wire/lifecycle_message.h) as the kernel delivers it to
// selectors 0 to 3: the event type, the payload size, then the payload.
// The payload is not copied: `Data()` points into the received message and is
// valid only while the entry runs.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel/kernel_status.h"
#include "wire/lifecycle_message.h"

class OLifecycleEvent {
 public:
  static constexpr size_t kTypeOffset = offsetof(LifecycleMessage, type);
  static constexpr size_t kSizeOffset = offsetof(LifecycleMessage, size);
  static constexpr size_t kPayloadOffset = sizeof(LifecycleMessage);
  // The payload room of the kernel's message buffer.
  static constexpr int32_t kMaxPayload =
      static_cast<int32_t>(kernel::kMaxMessageSize - kPayloadOffset);

  OLifecycleEvent(int32_t type, const void* data, int32_t size)
      : type_(type), data_(data), size_(size) {}

  // Reads a lifecycle message. The size word is the sender's claim: it is kept
  // within the message buffer, so no reader of the payload runs past it.
  static OLifecycleEvent FromMessage(const void* message) {
    const auto* bytes = static_cast<const uint8_t*>(message);
    int32_t type = 0;
    int32_t size = 0;
    std::memcpy(&type, bytes + kTypeOffset, sizeof type);
    std::memcpy(&size, bytes + kSizeOffset, sizeof size);
    if (size < 0) size = 0;
    if (size > kMaxPayload) size = kMaxPayload;
    return OLifecycleEvent(type, bytes + kPayloadOffset, size);
  }

  int32_t Type() const { return type_; }
  const void* Data() const { return size_ != 0 ? data_ : nullptr; }
  int32_t DataSize() const { return size_; }

 private:
  int32_t type_;
  const void* data_;
  int32_t size_;
};
