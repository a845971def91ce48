#pragma once
// Plays command vectors in the order they came, one frame every 8 ms. A joint
// that a vector does not drive, or whose frames are used up, keeps its last
// reference. Fixed storage: no allocation while playing.

#include <array>
#include <cstdint>

#include "sim/command_vector.h"
#include "sim/servo_model.h"

namespace robot {

class CommandPlayer {
 public:
  // The vector playing plus those waiting. The channel contract keeps at most
  // one waiting; the rest is room for a sender that packs several vectors into
  // one notification (at most 13).
  static constexpr int32_t kCapacity = 16;

  // False, and the vector dropped, when the queue is full.
  [[nodiscard]] bool Push(const CommandVector& vector);

  // Sets the references of the next frame of the vector playing.
  void PlayFrame(std::array<ServoModel, kJointCount>& joints);

  // Vectors not yet played out, the one playing included.
  int32_t Pending() const { return count_; }

  void Clear();

  // The last vector that drove exactly one joint: the tuning tool's step
  // command. Kept for the run journal, which labels a saved test with it.
  struct SingleJointCommand {
    int32_t joint = -1;     // -1: none seen yet
    int32_t reference = 0;  // its last frame, micro-radians
    uint32_t serial = 0;    // counts the vectors seen, so a repeated one is told apart
  };
  const SingleJointCommand& LastSingleJointCommand() const { return lastSingleJoint_; }

 private:
  void DropFinished();
  void NoteSingleJointCommand(const CommandVector& vector);

  std::array<CommandVector, kCapacity> queue_{};
  int32_t head_ = 0;
  int32_t count_ = 0;
  int32_t position_ = 0;  // next frame of the vector at head_
  SingleJointCommand lastSingleJoint_{};
};

}  // namespace robot
