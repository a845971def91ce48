/*
 * Keeps the vectors in a ring and plays the oldest frame by frame. Push adds at the tail,
 * PlayFrame reads at the head, and DropFinished moves the head on after the last frame.
 */
#include "sim/command_player.h"

namespace robot {

bool CommandPlayer::Push(const CommandVector& vector) {
  if (vector.Length() == 0) return true;  // nothing to play: done at once
  if (count_ == kCapacity) return false;
  // With head_ 14 and count_ 3 the vector goes to slot 17 % 16 = 1.
  queue_[static_cast<size_t>((head_ + count_) % kCapacity)] = vector;
  ++count_;
  NoteSingleJointCommand(vector);
  return true;
}

void CommandPlayer::NoteSingleJointCommand(const CommandVector& vector) {
  int32_t driven = -1;
  for (size_t joint = 0; joint < vector.frameCount.size(); ++joint) {
    if (vector.frameCount[joint] == 0) continue;
    if (driven >= 0) return;  // a posture vector, not a step
    driven = static_cast<int32_t>(joint);
  }
  if (driven < 0) return;
  const size_t joint = static_cast<size_t>(driven);
  // The count is at least 1 here, since joints without frames were passed over, so the index
  // cannot wrap.
  lastSingleJoint_ = {driven, vector.frames[joint][vector.frameCount[joint] - 1u],
                      lastSingleJoint_.serial + 1};
}

void CommandPlayer::PlayFrame(std::array<ServoModel, kJointCount>& joints) {
  if (count_ == 0) return;
  const CommandVector& vector = queue_[static_cast<size_t>(head_)];
  for (size_t joint = 0; joint < joints.size(); ++joint) {
    if (position_ < vector.frameCount[joint]) {
      joints[joint].SetReference(vector.frames[joint][static_cast<size_t>(position_)]);
    }
  }
  ++position_;
  DropFinished();
}

// The last single joint command survives, and its serial goes on counting.
void CommandPlayer::Clear() {
  head_ = 0;
  count_ = 0;
  position_ = 0;
}

void CommandPlayer::DropFinished() {
  if (position_ < queue_[static_cast<size_t>(head_)].Length()) return;
  head_ = (head_ + 1) % kCapacity;
  --count_;
  position_ = 0;
}

}  // namespace robot
