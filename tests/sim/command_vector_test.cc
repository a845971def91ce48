// Reading a command vector copied out of a sender's region: what counts, and
// that no byte beyond the copy is ever read, whatever the vector claims.

#include "sim/command_vector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "wire/vector_records.h"

namespace robot {
namespace {

// A vector as NewCommandVectorData lays it out, `joints` slots driving joints
// 0, 1, ... with `frames` frames each.
std::vector<uint8_t> ValidVector(uint32_t joints, uint32_t frames) {
  std::vector<uint8_t> bytes(vector_layout::CommandVectorBytes(kJointCount), 0);
  auto* vector = reinterpret_cast<OCommandVectorData*>(bytes.data());
  VectorInfo& info = vector->vectorInfo;
  info.type = vector_layout::kCommandVectorType;
  info.infoOffset = vector_layout::kVectorInfoSize;
  info.infoSize = vector_layout::kSlotInfoSize;
  info.capacity = kJointCount;
  info.dataCount = joints;
  for (uint32_t slot = 0; slot < kJointCount; ++slot) {
    SlotInfo& slotInfo = *vector->GetInfo(slot);
    slotInfo.type = vector_layout::kJointAngleCommand;
    slotInfo.primitive = PrimitiveOf(static_cast<int32_t>(slot));
    slotInfo.frameCount = frames;
    slotInfo.frameSize = vector_layout::kCommandFrameSize;
    slotInfo.dataOffset = vector_layout::CommandDataOffset(kJointCount, slot);
    slotInfo.dataSize = vector_layout::kCommandDataSize;
    for (uint32_t k = 0; k < frames; ++k) {
      vector->GetFrame(slot, k)->angle = static_cast<int32_t>(slot * 1000 + k);
    }
  }
  return bytes;
}

TEST(CommandVector, AWellFormedVectorGivesEveryJointItsFrames) {
  const std::vector<uint8_t> bytes = ValidVector(kJointCount, 16);
  const CommandVector vector = ParseCommandVector(bytes.data(), bytes.size());
  EXPECT_EQ(vector.Length(), 16);
  for (size_t joint = 0; joint < kJointCount; ++joint) {
    EXPECT_EQ(vector.frameCount[joint], 16);
    EXPECT_EQ(vector.frames[joint][15], static_cast<int32_t>(joint * 1000 + 15));
  }
}

TEST(CommandVector, OnlyTheSlotsInUseCount) {
  const std::vector<uint8_t> bytes = ValidVector(1, 4);
  const CommandVector vector = ParseCommandVector(bytes.data(), bytes.size());
  EXPECT_EQ(vector.frameCount[0], 4);
  for (size_t joint = 1; joint < kJointCount; ++joint) EXPECT_EQ(vector.frameCount[joint], 0);
}

TEST(CommandVector, ACutCopyKeepsOnlyTheSlotsThatLieWhollyInsideIt) {
  const std::vector<uint8_t> full = ValidVector(kJointCount, 16);
  for (size_t size = 0; size <= full.size(); size += 7) {
    // Exactly `size` bytes on the heap: a read past them is caught.
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    const CommandVector vector = ParseCommandVector(cut.data(), cut.size());
    for (uint32_t joint = 0; joint < kJointCount; ++joint) {
      const uint64_t end = uint64_t{vector_layout::CommandDataOffset(kJointCount, joint)} + 128;
      const bool infosFit = size >= vector_layout::SlotInfoOffset(kJointCount);
      EXPECT_EQ(vector.frameCount[joint] == 16, infosFit && end <= size) << size << " " << joint;
    }
  }
}

TEST(CommandVector, RandomBytesNeverReadOutsideTheCopy) {
  std::mt19937 random(20261223);  // seeded: the same cases every run
  const std::vector<uint8_t> valid = ValidVector(kJointCount, 16);
  for (int round = 0; round < 3000; ++round) {
    const size_t size = random() % (valid.size() + 64);
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
      // Mostly a valid vector with some words spoiled, so that deep paths are reached.
      const bool spoil = random() % 64 == 0;
      bytes[i] = i < valid.size() && !spoil ? valid[i] : static_cast<uint8_t>(random());
    }
    const CommandVector vector = ParseCommandVector(bytes.data(), bytes.size());
    for (uint8_t count : vector.frameCount) ASSERT_LE(count, kMaxFramesPerSlot);
  }
}

}  // namespace
}  // namespace robot
