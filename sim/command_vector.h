#pragma once
// A command vector as the robot plays it: the joint angle frames of each joint,
// copied out of the sender's region and checked, so that nothing the sender
// writes later, and nothing malformed, can reach the servo loop.

#include <array>
#include <cstddef>
#include <cstdint>

#include "sim/joint_table.h"

namespace robot {

inline constexpr int32_t kMaxFramesPerSlot = 16;

struct CommandVector {
  // Frames of each joint, by joint index; 0 when the vector does not drive it.
  std::array<uint8_t, kJointCount> frameCount{};
  std::array<std::array<int32_t, kMaxFramesPerSlot>, kJointCount> frames{};

  // Frames the vector plays: the most any joint has.
  int32_t Length() const;
};

// Reads the vector in `bytes` (the vector's copy, `size` bytes from its start).
// A slot counts only when its type is the joint angle command, its primitive is
// one the robot issued, its frame count is at most 16 and its frames lie inside
// the copy; other slots are skipped. A vector whose data count or slot infos do
// not fit the copy gives an empty vector.
CommandVector ParseCommandVector(const uint8_t* bytes, size_t size);

}  // namespace robot
