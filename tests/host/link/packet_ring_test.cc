/*
 * Drives a one-way packet ring through a producer and a consumer whose only common state is one
 * Direction in shared memory: the bytes and the written and read counts. Push copies a packet in
 * and advances the written count; Pop checks that count and the packet's header before handing the
 * packet out. Some tests write the counts or a header directly, to show that either end refuses
 * values the other could not have produced. The last ones cover waiting: a consumer sleeps until
 * the producer's wake or its timeout, also across a fork.
 */
#include "host/link/packet_ring.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using link_ring::Direction;
using link_ring::kRingBytes;
using link_ring::RingBytesFor;
using link_ring::RingConsumer;
using link_ring::RingProducer;
using Result = RingConsumer::Result;

// One direction in memory a forked child shares, zero-filled as kineta makes it.
struct SharedDirection {
  // Anonymous shared pages start as zeros, so both counts begin at zero without a constructor
  // running. The pages stay common to parent and child after a fork, where ordinary memory would
  // be copied.
  SharedDirection() {
    void* base =
        mmap(nullptr, sizeof(Direction), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    direction = base == MAP_FAILED ? nullptr : static_cast<Direction*>(base);
  }
  ~SharedDirection() {
    if (direction != nullptr) munmap(direction, sizeof(Direction));
  }
  Direction* direction = nullptr;
};

// The bytes count up from the seed and wrap after 255, so Pattern(3, 254) gives 254, 255, 0. Bytes
// that are shifted or left over from a round with another seed then show up in a comparison.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), seed);
  return bytes;
}

// Packets of many sizes, pushed as two parts and read back whole, until the
// counts have gone round the ring several times: every wrap point is crossed.
TEST(PacketRingTest, PacketsComeOutAsTheyWentInAcrossTheRingsEnd) {
  SharedDirection shared;
  RingProducer producer(shared.direction);
  RingConsumer consumer(shared.direction);
  const size_t sizes[] = {1, 7, 8, 9, 24, 100, 4093, module_link::kMaxPacket};
  std::vector<uint8_t> out(module_link::kMaxPacket);
  size_t total = 0;
  for (int round = 0; total < 5 * kRingBytes; ++round) {
    for (size_t size : sizes) {
      const std::vector<uint8_t> bytes = Pattern(size, static_cast<uint8_t>(round));
      // For size 1 the split is 0, so the first part is empty and the second carries the whole
      // packet; for 100 the parts are 33 and 67 bytes.
      const size_t split = size / 3;
      // The flags carry the packet's size, so the check after Pop shows that they travelled with
      // their own packet.
      ASSERT_TRUE(producer.Push(bytes.data(), split, bytes.data() + split, size - split,
                                static_cast<uint32_t>(size)));
      size_t got = 0;
      uint32_t flags = 0;
      ASSERT_EQ(consumer.Pop(out.data(), out.size(), &got, &flags), Result::kPacket);
      ASSERT_EQ(got, size);
      EXPECT_EQ(flags, size);
      ASSERT_EQ(std::memcmp(out.data(), bytes.data(), size), 0) << "size " << size;
      // Counts the room taken in the ring, not just the payload, since that is what moves the
      // positions round.
      total += RingBytesFor(size);
    }
  }
  EXPECT_TRUE(consumer.Empty());
  size_t got = 0;
  uint32_t flags = 0;
  EXPECT_EQ(consumer.Pop(out.data(), out.size(), &got, &flags), Result::kEmpty);
}

TEST(PacketRingTest, AFullRingRefusesUntilTheConsumerReads) {
  SharedDirection shared;
  RingProducer producer(shared.direction);
  RingConsumer consumer(shared.direction);
  const std::vector<uint8_t> bytes = Pattern(1000, 1);
  size_t pushed = 0;
  while (producer.Push(bytes.data(), bytes.size(), nullptr, 0)) ++pushed;
  EXPECT_EQ(pushed, kRingBytes / RingBytesFor(1000));
  // With a timeout of 0 this only asks whether there is room now.
  EXPECT_FALSE(producer.WaitForRoom(bytes.size(), 0));
  std::vector<uint8_t> out(2000);
  size_t got = 0;
  uint32_t flags = 0;
  ASSERT_EQ(consumer.Pop(out.data(), out.size(), &got, &flags), Result::kPacket);
  EXPECT_TRUE(producer.WaitForRoom(bytes.size(), 0));
  EXPECT_TRUE(producer.Push(bytes.data(), bytes.size(), nullptr, 0));
  // One packet was taken out and one put in, so the ring again holds as many as were pushed at
  // first.
  for (size_t i = 0; i < pushed; ++i) {
    ASSERT_EQ(consumer.Pop(out.data(), out.size(), &got, &flags), Result::kPacket);
    ASSERT_EQ(std::memcmp(out.data(), bytes.data(), bytes.size()), 0);
  }
  EXPECT_EQ(consumer.Pop(out.data(), out.size(), &got, &flags), Result::kEmpty);
}

// What a hostile peer can scribble: each is refused, none is read out of bounds.
TEST(PacketRingTest, ImpossibleCountsAndSizesReadAsCorrupt) {
  struct Case {
    const char* what;
    uint64_t written;     // the producer's published count
    uint32_t headerSize;  // the size in the first packet's header
    size_t capacity;      // what the reader takes
  };
  // The read count stays 0 in the fresh mapping, so the written count alone says how much is
  // waiting. UINT64_MAX - 7 is eight below zero in wrapping arithmetic, as if the producer had
  // stepped back. In the last row 1000 bytes are below the 1024 published but one more than the
  // reader's 999.
  const Case cases[] = {
      {"more than the ring holds", kRingBytes + 8, 8, 64},
      {"counts gone backwards", UINT64_MAX - 7, 8, 64},
      {"less than a header", 4, 0, 64},
      {"a packet past what was published", 16, 64, 1024},
      {"a packet larger than the reader takes", 1024, 1000, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedDirection shared;
    RingConsumer consumer(shared.direction);
    const link_ring::PacketHeader header{c.headerSize, 0};
    // With a read count of 0 the consumer looks for its first header at the start of the bytes.
    // Writing header and count by hand lets them contradict each other, which Push would not do.
    std::memcpy(shared.direction->bytes, &header, sizeof header);
    shared.direction->written.value.store(c.written);
    std::vector<uint8_t> out(c.capacity);
    size_t got = 0;
    uint32_t flags = 0;
    EXPECT_EQ(consumer.Pop(out.data(), out.size(), &got, &flags), Result::kCorrupt);
  }
}

TEST(PacketRingTest, AProducerTrustsNoImpossibleReadCount) {
  SharedDirection shared;
  RingProducer producer(shared.direction);
  const uint8_t byte = 1;
  ASSERT_TRUE(producer.Push(&byte, 1, nullptr, 0));
  // Every value lies beyond what the one small packet published. UINT64_MAX is the subtle one:
  // written minus read wraps to the written count plus one, which looks like a nearly empty ring,
  // so checking the fill level against the ring's size would not catch it.
  for (uint64_t scribbled : {uint64_t{64}, UINT64_MAX / 2, UINT64_MAX}) {
    shared.direction->read.value.store(scribbled);
    EXPECT_FALSE(producer.Push(&byte, 1, nullptr, 0)) << scribbled;
  }
}

// A consumer that waits longer than its yield budget sleeps on the futex; the
// producer's push and wake reach it, in another process.
TEST(PacketRingTest, ASleepingConsumerInAnotherProcessIsWoken) {
  // Both rings must be mapped before the fork, or the two processes would not see the same pages.
  SharedDirection request;
  SharedDirection answer;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit status, because a failed assertion in its own copy of the
  // test would not reach the parent: 2 means no packet came, 3 that the answer did not fit. _exit
  // skips the exit handlers and buffers inherited from the parent.
  if (child == 0) {
    RingConsumer in(request.direction);
    RingProducer out(answer.direction);
    std::vector<uint8_t> packet(64);
    for (int i = 0; i < 200; ++i) {
      size_t size = 0;
      uint32_t flags = 0;
      if (!in.WaitForPacket(10'000'000'000) ||
          in.Pop(packet.data(), packet.size(), &size, &flags) != Result::kPacket) {
        _exit(2);
      }
      packet[0] = static_cast<uint8_t>(packet[0] + 1);
      if (!out.Push(packet.data(), size, nullptr, 0)) _exit(3);
      // The wake follows the push, so a consumer that is woken finds the packet already published.
      out.WakeConsumer();
    }
    _exit(0);
  }
  RingProducer out(request.direction);
  RingConsumer in(answer.direction);
  uint8_t value = 0;
  for (int i = 0; i < 200; ++i) {
    // Now and then the child has waited past its yield budget and sleeps.
    if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(out.Push(&value, 1, nullptr, 0));
    out.WakeConsumer();
    ASSERT_TRUE(in.WaitForPacket(10'000'000'000)) << "round " << i;
    size_t size = 0;
    uint32_t flags = 0;
    uint8_t got = 0;
    ASSERT_EQ(in.Pop(&got, 1, &size, &flags), Result::kPacket);
    // The answer becomes the next request, so the value rises by one a round and a repeated old
    // answer would not match.
    EXPECT_EQ(got, static_cast<uint8_t>(value + 1));
    value = got;
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PacketRingTest, WaitsEndAtTheirTimeout) {
  SharedDirection shared;
  RingConsumer consumer(shared.direction);
  EXPECT_FALSE(consumer.WaitForPacket(0));
  EXPECT_FALSE(consumer.WaitForPacket(1'000'000));  // past the yield budget: it slept
  // The mark must be cleared after a timeout too, or it would announce a sleeper that has gone.
  EXPECT_EQ(shared.direction->consumerAsleep.value.load(), 0u);
}

}  // namespace
