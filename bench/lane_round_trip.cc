/*
 * Times a small message going to a forked child and back over two rings in one shared mapping, one
 * ring for each direction. The child echoes packets until an empty one tells it to stop. Each
 * round yields a mean time per trip, and the median of those means is the result.
 */
#include "bench/lane_round_trip.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "host/link/packet_ring.h"

namespace bench {
namespace {

constexpr uint64_t kForever = UINT64_MAX / 2;

// Sends back every packet; an empty one ends it.
[[noreturn]] void Echo(link_ring::Layout* lane) {
  // The ends are crossed with the parent's: the child consumes the ring the parent fills, and
  // fills the one it reads.
  link_ring::RingConsumer in(&lane->toKernel);
  link_ring::RingProducer out(&lane->toModule);
  uint8_t buffer[64];
  for (;;) {
    size_t size = 0;
    uint32_t flags = 0;
    while (!in.WaitForPacket(kForever)) {
    }
    if (in.Pop(buffer, sizeof buffer, &size, &flags) != link_ring::RingConsumer::Result::kPacket ||
        size == 0 || !out.Push(buffer, size, nullptr, 0)) {
      // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
      // otherwise run or be written twice.
      _exit(0);
    }
    out.WakeConsumer();
  }
}

}  // namespace

double LaneRoundTripMicros(int rounds, int perRound) {
  // Mapped shared and before the fork, so both processes see the same pages; a private mapping
  // would split at the first write.
  void* base = mmap(nullptr, sizeof(link_ring::Layout), PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return 0;
  auto* lane = static_cast<link_ring::Layout*>(base);
  const pid_t echo = fork();
  if (echo == 0) Echo(lane);
  if (echo < 0) {
    munmap(base, sizeof(link_ring::Layout));
    return 0;
  }
  link_ring::RingProducer out(&lane->toKernel);
  link_ring::RingConsumer in(&lane->toModule);
  const uint32_t message[2] = {1, 2};
  uint8_t reply[64];
  std::vector<double> perTrip;
  bool ok = true;
  for (int round = 0; round < rounds && ok; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int trip = 0; trip < perRound && ok; ++trip) {
      size_t size = 0;
      uint32_t flags = 0;
      ok = out.Push(message, sizeof message, nullptr, 0);
      out.WakeConsumer();
      // After a failed push no reply is coming, so `ok` is tested before waiting.
      while (ok && !in.WaitForPacket(kForever)) {
      }
      ok = ok &&
           in.Pop(reply, sizeof reply, &size, &flags) == link_ring::RingConsumer::Result::kPacket;
    }
    const double micros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    perTrip.push_back(micros / perRound);
  }
  (void)!out.Push(nullptr, 0, nullptr, 0);
  // The echo has to see the empty packet and exit, or the waitpid below would block.
  out.WakeConsumer();
  (void)waitpid(echo, nullptr, 0);
  munmap(base, sizeof(link_ring::Layout));
  // A failed push or pop discards the rounds already timed.
  if (!ok) return 0;
  std::sort(perTrip.begin(), perTrip.end());
  return perTrip[perTrip.size() / 2];
}

}  // namespace bench
