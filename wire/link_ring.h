#pragma once
// The shared-memory lane of a module link in fast mode. kineta maps one
// region per module and the module maps the same one: a ring of packets in
// each direction, so a hand-over costs no socket call and, while the other
// side runs on the same CPU, not even a wake-up. The socket stays: it carries
// the packets that pass a descriptor, and its end tells either side that the
// other has gone.
//
// Each direction has one producer and one consumer. The producer writes a
// packet (a PacketHeader, its bytes, padding to 8) at its own count of bytes
// written, then publishes the new count in `written`; the consumer copies
// packets out from its own count of bytes read and publishes it in `read`.
// Each side keeps its own count and trusts none that the other publishes: a
// module is untrusted and may scribble over the whole region.
//
// `consumerAsleep` and `producerAsleep` are futex words: 1 while that side
// sleeps waiting for a packet or for room, so the other knows to wake it.
// This header holds the layout only.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "wire/link_records.h"

namespace link_ring {

// The descriptor number of the region in a module process, and the variable
// that names it (absent: the module has no lane and uses the socket alone).
inline constexpr int kRingFd = 4;
inline constexpr const char* kRingFdVariable = "KINETA_LINK_RING_FD";

// Bytes of one direction's ring: a power of two that holds several of the
// largest packets.
inline constexpr size_t kRingBytes = 128 * 1024;
static_assert((kRingBytes & (kRingBytes - 1)) == 0);
static_assert(kRingBytes >= 4 * module_link::kMaxPacket);

// Packet flags.
inline constexpr uint32_t kDescriptorOnSocket = 1;  // its descriptor waits on the socket

struct PacketHeader {
  uint32_t size;  // bytes of the packet, without header and padding
  uint32_t flags;
};
static_assert(sizeof(PacketHeader) == 8);
static_assert(offsetof(PacketHeader, size) == 0);
static_assert(offsetof(PacketHeader, flags) == 4);

// Packets start at multiples of this.
inline constexpr size_t kPacketAlignment = 8;

struct alignas(64) Counter {
  std::atomic<uint64_t> value;
};
static_assert(sizeof(Counter) == 64);
static_assert(std::atomic<uint64_t>::is_always_lock_free);

struct alignas(64) FutexWord {
  std::atomic<uint32_t> value;
};
static_assert(sizeof(FutexWord) == 64);
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
static_assert(std::atomic<uint32_t>::is_always_lock_free);

struct Direction {
  Counter written;
  Counter read;
  FutexWord consumerAsleep;
  FutexWord producerAsleep;
  uint8_t bytes[kRingBytes];
};
static_assert(offsetof(Direction, written) == 0);
static_assert(offsetof(Direction, read) == 64);
static_assert(offsetof(Direction, consumerAsleep) == 128);
static_assert(offsetof(Direction, producerAsleep) == 192);
static_assert(offsetof(Direction, bytes) == 256);
static_assert(sizeof(Direction) == 256 + kRingBytes);

struct Layout {
  Direction toKernel;
  Direction toModule;
};
static_assert(offsetof(Layout, toModule) == sizeof(Direction));
static_assert(sizeof(Layout) == 2 * sizeof(Direction));

}  // namespace link_ring
