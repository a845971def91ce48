/*
 * Accumulates one joint's motor torque frame by frame, starting over whenever the test key changes
 * and freezing once the recorded frames are full.
 */
#include "sim/load_meter.h"

#include <algorithm>
#include <cmath>

namespace robot {

void LoadMeter::Frame(const JointServos& joints, const TestKey& test, double torsoTilt) {
  // Returning before the key comparison keeps the last test's results while no joint is driven.
  if (test.joint < 0 || test.joint >= static_cast<int32_t>(joints.size())) return;
  if (!(test == test_)) {
    test_ = test;
    loads_ = JointLoads{};
    loads_.joint = test.joint;
    holdingSum_ = 0.0;
    holdingFrames_ = 0;
  }
  if (loads_.frames >= kRecordedFrames) return;
  ++loads_.frames;
  const double torque = joints[static_cast<size_t>(test.joint)].DrivenTorque();
  loads_.peakNm = std::max(loads_.peakNm, std::fabs(torque));
  loads_.largestTiltRad = std::max(loads_.largestTiltRad, torsoTilt);
  // Frames 193 to 256 enter the mean, with their sign, unlike the peak.
  if (loads_.frames > kRecordedFrames - kHoldingFrames) {
    holdingSum_ += torque;
    ++holdingFrames_;
  }
  // Until the last frames come, the mean of the frames so far.
  loads_.holdingNm = holdingFrames_ > 0 ? holdingSum_ / holdingFrames_ : torque;
}

}  // namespace robot
