#pragma once
// A bounded ring of live frames from one producer, the kernel's loop, to one
// consumer, the web side's pump thread. The loop is single-threaded and must
// never wait, so Push takes no lock and never blocks: when the ring is full
// (the web side fell behind) the frame is dropped and counted.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "web/live_frame.h"

namespace web {

class FrameRing {
 public:
  // About two seconds of frames: far more than the pump needs between turns.
  static constexpr size_t kCapacity = 256;

  // Producer only. False, and the frame dropped, when the ring is full.
  bool Push(const LiveFrame& frame) {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == kCapacity) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    slots_[head % kCapacity] = frame;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // Consumer only. False when the ring is empty.
  bool Pop(LiveFrame* frame) {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    *frame = slots_[tail % kCapacity];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::array<LiveFrame, kCapacity> slots_{};
  alignas(64) std::atomic<uint64_t> head_{0};
  alignas(64) std::atomic<uint64_t> tail_{0};
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace web
