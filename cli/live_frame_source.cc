/*
 * Builds one frame of live data from the present state of the robot and the test monitor,
 * converting angles and lengths to the units the frame carries. It keeps nothing between calls, so
 * the caller supplies the frame number.
 */
#include "cli/live_frame_source.h"

#include <algorithm>
#include <cstddef>

#include "analysis/test_loads.h"
#include "sim/robot_body.h"

namespace platform {
namespace {

// Degrees in a radian over a million: 1570796 micro-radians come out as about 90 degrees.
constexpr double kDegreesPerMicroRad = 57.29577951308232 / 1e6;

float Degrees(int32_t microRad) {
  return static_cast<float>(static_cast<double>(microRad) * kDegreesPerMicroRad);
}

}  // namespace

web::LiveFrame LiveFrameOf(const robot::VirtualRobot& robot, const TestMonitor& monitor,
                           uint64_t frameNumber) {
  web::LiveFrame frame;
  frame.frame = frameNumber;
  // Worked out from the frame number each time, so no rounding error adds up over a long run.
  frame.seconds = static_cast<double>(frameNumber * robot::kFrameMicros) / 1e6;
  for (size_t joint = 0; joint < static_cast<size_t>(web::kLiveJoints); ++joint) {
    const robot::ServoSample sample = robot.Joints()[joint].Sample();
    // As the data file gives them: from the same micro-radian words.
    frame.measuredDeg[joint] = Degrees(sample.measuredMicroRad);
    frame.referenceDeg[joint] = Degrees(sample.referenceMicroRad);
    frame.pwm[joint] = sample.pwm;
  }
  frame.activity = monitor.ActivityLabel();
  const TestState& test = monitor.Test();
  frame.testJoint = static_cast<int8_t>(test.joint);
  frame.framesRecorded = static_cast<int16_t>(test.framesRecorded);
  frame.framesTotal = static_cast<int16_t>(kTestFrames);
  frame.testNumber = test.number;
  const robot::JointGains& g = test.gains;
  frame.gains = {g.p, g.i, g.d, g.pShift, g.iShift, g.dShift};
  frame.requestedDeg = static_cast<float>(test.requestedDeg);
  frame.heldDeg = static_cast<float>(test.heldDeg);
  // Without a body the torques, torso height, tilt and `fallen` keep the frame's defaults.
  if (const robot::RobotBody* body = robot.Body()) {
    frame.hasBody = true;
    for (size_t joint = 0; joint < static_cast<size_t>(web::kLiveJoints); ++joint) {
      frame.torqueNm[joint] = static_cast<float>(robot.Joints()[joint].DrivenTorque());
    }
    frame.torsoHeightMm = static_cast<float>(body->TorsoHeight() * 1000.0);
    // The larger of the present tilt and largestTiltRad decides `fallen`, while torsoTiltDeg shows
    // the present tilt alone, so `fallen` can be set beside a small angle.
    const double tilt = std::max(body->TorsoTilt(), robot.TestLoads().largestTiltRad);
    frame.torsoTiltDeg = static_cast<float>(body->TorsoTilt() * 57.29577951308232);
    frame.fallen = tilt * 57.29577951308232 > tools::kFallTiltDeg;
  }
  return frame;
}

}  // namespace platform
