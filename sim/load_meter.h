#pragma once
// The loads of the joint a step test drives, measured on the body: from the
// first frame of the test, the largest magnitude of the joint's motor torque
// over the frames the tuning tool records, and its mean over the last of them,
// the torque that holds the joint at its target. A new test starts when the
// tool applies gains again or steps another joint or to another target. The
// torso's largest tilt over the same frames tells a test the robot fell in.

#include <cstdint>

#include "sim/robot_joints.h"

namespace robot {

struct JointLoads {
  int32_t joint = -1;  // -1: no test seen yet
  int32_t frames = 0;  // of the test measured so far, at most kRecordedFrames
  double holdingNm = 0.0;
  double peakNm = 0.0;
  double largestTiltRad = 0.0;
};

// What tells one test from the next.
struct TestKey {
  int32_t joint = -1;
  int32_t reference = 0;
  uint32_t gainsApplied = 0;
  bool operator==(const TestKey&) const = default;
};

class LoadMeter {
 public:
  static constexpr int32_t kRecordedFrames = 256;  // what the tool records of a test
  static constexpr int32_t kHoldingFrames = 64;    // its last half second

  // Once a frame, after the joints moved; `torsoTilt` in rad.
  void Frame(const JointServos& joints, const TestKey& test, double torsoTilt);
  const JointLoads& Loads() const { return loads_; }

 private:
  TestKey test_{};
  JointLoads loads_{};
  double holdingSum_ = 0.0;
  int32_t holdingFrames_ = 0;
};

}  // namespace robot
