#pragma once
// The two ends of one direction of a module link's shared-memory lane
// (wire/link_ring.h), and how either side waits on it. Each end keeps its own
// count of bytes and checks every count and size the other side publishes, so
// a scribbled ring reads as corrupt, never out of bounds.
//
// Waiting: while the ring has nothing (or no room), the waiter gives its CPU
// away with sched_yield for up to kYieldBudgetNanos, which on one shared CPU
// hands it straight to the other side; after that it sleeps on a futex until
// the other side wakes it or the timeout ends. A wake costs a system call only
// when the other side sleeps.

#include <cstddef>
#include <cstdint>

#include "wire/link_ring.h"

namespace link_ring {

// How long a waiter yields before it sleeps. The benchmark's direct baseline
// waits the same way, with the same budget.
inline constexpr uint64_t kYieldBudgetNanos = 200000;

class RingProducer {
 public:
  constexpr explicit RingProducer(Direction* direction) : direction_(direction) {}

  // Appends one packet: `first` then `second`. False when it does not fit now,
  // or when the consumer's published count makes no sense.
  [[nodiscard]] bool Push(const void* first, size_t firstSize, const void* second,
                          size_t secondSize, uint32_t flags = 0);
  // Wakes the consumer if it sleeps waiting for a packet.
  void WakeConsumer();
  // Waits until a packet of `size` bytes fits; false when `timeoutNanos` passed first.
  [[nodiscard]] bool WaitForRoom(size_t size, uint64_t timeoutNanos);

 private:
  bool HasRoom(size_t size) const;

  Direction* direction_;
  uint64_t written_ = 0;
};

class RingConsumer {
 public:
  enum class Result { kEmpty, kPacket, kCorrupt };

  constexpr explicit RingConsumer(Direction* direction) : direction_(direction) {}

  // Copies the next packet into `out` (at most `capacity` bytes): its size and
  // flags. kCorrupt: the producer's count or the packet's size is impossible,
  // or the packet is larger than `capacity`.
  [[nodiscard]] Result Pop(uint8_t* out, size_t capacity, size_t* size, uint32_t* flags);
  // Whether the producer has published nothing beyond what was read.
  bool Empty() const;
  // Wakes the producer if it sleeps waiting for room.
  void WakeProducer();
  // Waits until the ring is not empty; false when `timeoutNanos` passed first.
  [[nodiscard]] bool WaitForPacket(uint64_t timeoutNanos);

 private:
  Direction* direction_;
  uint64_t read_ = 0;
};

// Bytes a packet of `size` takes in the ring, header and padding included.
constexpr size_t RingBytesFor(size_t size) {
  return sizeof(PacketHeader) + (size + kPacketAlignment - 1) / kPacketAlignment * kPacketAlignment;
}

}  // namespace link_ring
