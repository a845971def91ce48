// The kernel's reader of a module's lane: a module may leave any bytes in the
// shared region, counts included. The input is the producer's published count
// (8 bytes, little-endian) and the ring's first bytes; every packet is read
// out until the ring is empty or reads as corrupt.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/link/packet_ring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(uint64_t)) return 0;
  static auto* direction = new link_ring::Direction();
  uint64_t written = 0;
  std::memcpy(&written, data, sizeof written);
  const size_t bytes = std::min(size - sizeof written, link_ring::kRingBytes);
  std::memset(direction->bytes, 0, sizeof direction->bytes);
  std::memcpy(direction->bytes, data + sizeof written, bytes);
  direction->written.value.store(written);
  direction->read.value.store(0);

  link_ring::RingConsumer consumer(direction);
  std::vector<uint8_t> packet(module_link::kMaxPacket);
  size_t total = 0;
  for (;;) {
    size_t got = 0;
    uint32_t flags = 0;
    const auto result = consumer.Pop(packet.data(), packet.size(), &got, &flags);
    if (result != link_ring::RingConsumer::Result::kPacket) break;
    if (got > packet.size()) std::abort();
    total += link_ring::RingBytesFor(got);
    if (total > link_ring::kRingBytes) std::abort();  // read more than was published
  }
  return 0;
}
