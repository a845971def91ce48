#pragma once
// Follows a test of the probe module as the robot sees it, so that the live
// view and an interrupt can name it. The robot knows nothing of the probe; the
// test is read from its commands, as the tuning tool's tests are:
//   - a gain command on the probed joint comes last (after the default gains);
//   - every joint then holds (the probe lets the joint settle with the test's
//     gains first), every vector carrying all 17 joints;
//   - then the probed joint's reference moves while every other joint's stays.
// A step of the tuning tool is a single-joint vector and a posture move moves
// many joints at once, so neither is taken for a probe test (a held joint's
// reference may change by a rounding step). The joints must hold still for
// kSettlingFrames before the joint moves alone. The test counts
// from the first frame in which the probed joint's reference moves and ends
// at the next gain command (the probe restores the default gains once it has
// saved), at the next single-joint command, or when a module waits for a
// console line.

#include <array>
#include <cstdint>

#include "sim/joint_table.h"

namespace platform {

// What the watch reads of the robot after each frame.
struct RobotCommandView {
  uint32_t gainsApplied = 0;       // gain commands carried out so far
  int32_t lastGainsJoint = -1;     // the joint of the latest one
  uint32_t singleJointSerial = 0;  // changes with every single-joint vector
  std::array<int32_t, robot::kJointCount> referenceMicroRad{};
  bool operatorAsked = false;  // a module waits for a console line
};

class ProbeTestWatch {
 public:
  // Frames every joint holds still, after the gains, before the probe is
  // taken to hold the joint for its test: a step of the tuning tool follows
  // its gains within a frame or two.
  static constexpr int32_t kSettlingFrames = 8;
  // A held joint's reference may change by this much where a sender's last
  // frame of a move and its hold round the same angle apart.
  static constexpr int64_t kRoundingMicroRad = 2;

  void AfterFrame(const RobotCommandView& view);

  // The probe holds the joint before its test, or drives it.
  bool Active() const { return settling_ >= kSettlingFrames || running_; }
  // The test drives the joint (its frames count from the first that moved it).
  bool Running() const { return running_; }
  int32_t Joint() const { return joint_; }
  int32_t FramesRun() const { return framesRun_; }

 private:
  void Arm(const RobotCommandView& view);
  void Stop();
  void WatchForStart(const RobotCommandView& view);

  uint32_t gainsApplied_ = 0;
  uint32_t singleJointSerial_ = 0;
  std::array<int32_t, robot::kJointCount> previous_{};
  bool armed_ = false;
  int32_t settling_ = 0;  // frames in a row every joint held still, since the gains
  bool running_ = false;
  int32_t joint_ = -1;
  int32_t framesRun_ = 0;
};

}  // namespace platform
