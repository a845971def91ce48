#include "bench/bare_model.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "sim/robot_description.h"
#include "sim/robot_joints.h"

namespace bench {

// Encoder noise, backlash, breakaway, current limit and the legs' loads set
// from their posture each frame as the robot does (RunJointsFrame).
double BareModelRatio(int frames, bool effects) {
  using Clock = std::chrono::steady_clock;
  robot::RobotDescription description = robot::DefaultRobotDescription();
  if (!effects) robot::SwitchEffectsOff(description);
  robot::JointServos joints;
  robot::BuildJoints(description, robot::kDefaultNoiseSeed, joints);
  for (size_t j = 0; j < joints.size(); ++j) {
    const robot::JointGains& gains = description.joints[j].defaultGains;
    joints[j].SetGains(gains.p != 0 ? gains : robot::JointGains{16, 4, 1, 14, 2, 15});
    joints[j].SwitchGain(true);
  }
  const auto start = Clock::now();
  int64_t checksum = 0;
  for (int frame = 0; frame < frames; ++frame) {
    const bool up = (frame / 125) % 2 == 0;
    if (frame % 125 == 0) {
      for (robot::ServoModel& joint : joints) joint.SetReference(up ? 200000 : -200000);
    }
    robot::UpdateLegLoads(description, joints);
    robot::RunJointsFrame(joints, true);
    for (const robot::ServoModel& joint : joints) checksum += joint.Sample().pwm;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (checksum == 42) std::puts("");  // keeps the work observable
  return frames * 0.008 / wall;
}

}  // namespace bench
