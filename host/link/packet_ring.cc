/*
 * Carries packets one way through a byte ring shared by two processes. Each side keeps a running
 * byte count of its own and publishes it only after its copying is done: the producer in
 * `written`, the consumer in `read`. Push and Pop never wake the other side, so the caller follows
 * them with WakeConsumer or WakeProducer. The waits yield for a short while before they sleep on a
 * futex.
 */
#include "host/link/packet_ring.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace link_ring {
namespace {

// Stands in for a modulo, which holds only while kRingBytes is a power of two.
constexpr uint64_t kMask = kRingBytes - 1;

uint64_t MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// `at` is a running count, and a copy that meets the end goes on at the start. In a ring of 16
// bytes, 5 bytes at count 30 start at offset 14: 2 go there and 3 to offset 0.
void CopyIn(uint8_t* ring, uint64_t at, const void* from, size_t size) {
  if (size == 0) return;
  const size_t offset = static_cast<size_t>(at & kMask);
  const size_t head = std::min(size, kRingBytes - offset);
  std::memcpy(ring + offset, from, head);
  std::memcpy(ring, static_cast<const uint8_t*>(from) + head, size - head);
}

void CopyOut(const uint8_t* ring, uint64_t at, void* to, size_t size) {
  if (size == 0) return;
  const size_t offset = static_cast<size_t>(at & kMask);
  const size_t head = std::min(size, kRingBytes - offset);
  std::memcpy(to, ring + offset, head);
  std::memcpy(static_cast<uint8_t*>(to) + head, ring, size - head);
}

// The futex word lies in memory two processes share: no private futex.
void FutexWait(std::atomic<uint32_t>& word, uint64_t nanos) {
  timespec relative{};
  relative.tv_sec = static_cast<time_t>(nanos / 1000000000u);
  relative.tv_nsec = static_cast<long>(nanos % 1000000000u);
  (void)syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, 1u, &relative, nullptr,
                0);
}

void WakeSleeper(std::atomic<uint32_t>& word) {
  // The exchange clears the flag, so one sleep costs at most one wake call, and none is made when
  // nobody sleeps.
  if (word.exchange(0, std::memory_order_seq_cst) == 1) {
    (void)syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr,
                  0);
  }
}

// Yields, then sleeps on `asleep`, until `ready` or the timeout. The sleeper
// says it sleeps before it looks a last time, and the other side publishes
// before it looks whether to wake it: one of the two always sees the other.
template <typename Ready>
bool YieldThenSleep(const Ready& ready, std::atomic<uint32_t>& asleep, uint64_t timeoutNanos) {
  if (ready()) return true;
  const uint64_t start = MonotonicNanos();
  const uint64_t yieldUntil = start + std::min(timeoutNanos, kYieldBudgetNanos);
  while (MonotonicNanos() < yieldUntil) {
    (void)sched_yield();
    if (ready()) return true;
  }
  const uint64_t deadline = start + timeoutNanos;
  for (;;) {
    asleep.store(1, std::memory_order_seq_cst);
    if (ready()) break;
    const uint64_t now = MonotonicNanos();
    if (now >= deadline) break;
    // Returns at once if the word is no longer 1. The loop sets the flag and tests again after
    // each return, so an early wake does no harm.
    FutexWait(asleep, deadline - now);
  }
  asleep.store(0, std::memory_order_seq_cst);
  // Tested once more, so something that arrives right at the deadline is still reported.
  return ready();
}

}  // namespace

bool RingProducer::HasRoom(size_t size) const {
  const uint64_t read = direction_->read.value.load(std::memory_order_acquire);
  if (read > written_ || written_ - read > kRingBytes) return false;  // a count no reader made
  // In a ring of 4096 bytes with 5000 written and 1000 read, 4000 are in use and 96 are free.
  return kRingBytes - (written_ - read) >= RingBytesFor(size);
}

bool RingProducer::Push(const void* first, size_t firstSize, const void* second, size_t secondSize,
                        uint32_t flags) {
  const size_t size = firstSize + secondSize;
  // The header holds the size in 32 bits. On false nothing has been written, so the caller can
  // wait for room and push again.
  if (size > UINT32_MAX || !HasRoom(size)) return false;
  const PacketHeader header{static_cast<uint32_t>(size), flags};
  CopyIn(direction_->bytes, written_, &header, sizeof header);
  CopyIn(direction_->bytes, written_ + sizeof header, first, firstSize);
  CopyIn(direction_->bytes, written_ + sizeof header + firstSize, second, secondSize);
  written_ += RingBytesFor(size);
  // Stored after the bytes, so the consumer never sees a count that covers an unfinished packet.
  direction_->written.value.store(written_, std::memory_order_seq_cst);
  return true;
}

void RingProducer::WakeConsumer() {
  WakeSleeper(direction_->consumerAsleep.value);
}

bool RingProducer::WaitForRoom(size_t size, uint64_t timeoutNanos) {
  return YieldThenSleep([&] { return HasRoom(size); }, direction_->producerAsleep.value,
                        timeoutNanos);
}

bool RingConsumer::Empty() const {
  return direction_->written.value.load(std::memory_order_seq_cst) == read_;
}

RingConsumer::Result RingConsumer::Pop(uint8_t* out, size_t capacity, size_t* size,
                                       uint32_t* flags) {
  // If `written` lies behind `read_`, the unsigned difference wraps to a huge value and the range
  // check below reports kCorrupt.
  const uint64_t available = direction_->written.value.load(std::memory_order_acquire) - read_;
  if (available == 0) return Result::kEmpty;
  if (available > kRingBytes || available < sizeof(PacketHeader)) return Result::kCorrupt;
  PacketHeader header{};
  CopyOut(direction_->bytes, read_, &header, sizeof header);
  // The checks use the local copy of the header, which the other process cannot change between
  // check and use. A packet larger than `capacity` is refused, not cut short, and `read_` stays
  // where it was.
  if (header.size > capacity || RingBytesFor(header.size) > available) return Result::kCorrupt;
  CopyOut(direction_->bytes, read_ + sizeof header, out, header.size);
  read_ += RingBytesFor(header.size);
  // Published only after the copy, because the producer may overwrite this space as soon as it
  // sees the new count.
  direction_->read.value.store(read_, std::memory_order_seq_cst);
  *size = header.size;
  *flags = header.flags;
  return Result::kPacket;
}

void RingConsumer::WakeProducer() {
  WakeSleeper(direction_->producerAsleep.value);
}

bool RingConsumer::WaitForPacket(uint64_t timeoutNanos) {
  return YieldThenSleep([&] { return !Empty(); }, direction_->consumerAsleep.value, timeoutNanos);
}

}  // namespace link_ring
