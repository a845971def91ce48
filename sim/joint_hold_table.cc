// joint_hold_table [--robot FILE] [--seeds N]: holds the head and tail joints
// of the robot (the built-in one, or FILE) at the tool's posture with every
// gain the tool switches on at its default, for seeds 1 to N (default 10), and
// prints the worst case over the seeds of what one second of holding shows
// after a second to settle: the measured angle's spread in encoder counts, the
// largest and mean |duty| and the duty's reversals per second. A joint holds
// still when it spreads at most 2 counts and never reaches full duty; the exit
// status is 1 when one does not.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/joint_names.h"
#include "sim/robot_description_reader.h"
#include "sim/robot_joints.h"

namespace {

constexpr int kSettleFrames = 125;  // 1 s
constexpr int kHoldFrames = 125;    // 1 s, 8 periods each
constexpr double kHoldSeconds = 1.0;
constexpr int kMostSpreadCounts = 2;
constexpr size_t kHeadAndTail[] = {0, 1, 2, 15, 16};
constexpr size_t kTailFirst = 15;  // the tool never switches the tail's gains on

struct Hold {
  int spreadCounts = 0;
  double peakDuty = 0.0;
  double meanDuty = 0.0;
  double reversalsPerSecond = 0.0;
};

Hold Worse(const Hold& a, const Hold& b) {
  return {std::max(a.spreadCounts, b.spreadCounts), std::max(a.peakDuty, b.peakDuty),
          std::max(a.meanDuty, b.meanDuty), std::max(a.reversalsPerSecond, b.reversalsPerSecond)};
}

// One seed: every joint of the tool's at its default gains, the posture's
// head at 0 degrees; the tail hangs limp as the tool leaves it.
void HoldOnce(const robot::RobotDescription& description, uint64_t seed, Hold (&worst)[5]) {
  robot::JointServos joints;
  robot::BuildJoints(description, seed, joints);
  for (size_t j = 0; j < kTailFirst; ++j) {
    joints[j].SwitchGain(true);
    if (j < 3) joints[j].SetReference(0);
  }
  for (int frame = 0; frame < kSettleFrames; ++frame) {
    robot::UpdateLegLoads(description, joints);
    robot::RunJointsFrame(joints, true);
  }
  Hold held[5];
  int lowest[5], highest[5], reversals[5] = {};
  double previousDuty[5] = {};
  for (size_t n = 0; n < 5; ++n) {
    lowest[n] = highest[n] = 0;
  }
  bool first = true;
  for (int frame = 0; frame < kHoldFrames; ++frame) {
    robot::UpdateLegLoads(description, joints);
    for (int tick = 0; tick < joints[0].Parameters().ticksPerFrame; ++tick) {
      for (size_t n = 0; n < 5; ++n) {
        robot::ServoModel& joint = joints[kHeadAndTail[n]];
        joint.Tick(true);
        const double quantum =
            2.0 * 3.141592653589793 / static_cast<double>(joint.Parameters().encoderCountsPerTurn);
        const int counts = static_cast<int>(std::lround(joint.MeasuredAngle() / quantum));
        const double duty = joint.Duty();
        if (first) {
          lowest[n] = highest[n] = counts;
        }
        lowest[n] = std::min(lowest[n], counts);
        highest[n] = std::max(highest[n], counts);
        if (!first && duty * previousDuty[n] < 0.0) ++reversals[n];
        previousDuty[n] = duty;
        held[n].peakDuty = std::max(held[n].peakDuty, std::fabs(duty));
        held[n].meanDuty += std::fabs(duty);
      }
      first = false;
    }
    // The legs keep stepping too: their loads follow their posture.
    for (size_t j = 3; j < kTailFirst; ++j) joints[j].RunFrame(true);
  }
  const double ticks = kHoldFrames * joints[0].Parameters().ticksPerFrame;
  for (size_t n = 0; n < 5; ++n) {
    held[n].spreadCounts = highest[n] - lowest[n];
    held[n].meanDuty /= ticks;
    held[n].reversalsPerSecond = reversals[n] / kHoldSeconds;
    worst[n] = Worse(worst[n], held[n]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  robot::RobotDescription description = robot::DefaultRobotDescription();
  int seeds = 10;
  for (int n = 1; n < argc; ++n) {
    const std::string arg = argv[n];
    if (arg == "--robot" && n + 1 < argc) {
      std::string error;
      if (!robot::LoadRobotDescription(argv[++n], description, error)) {
        std::fprintf(stderr, "joint_hold_table: %s\n", error.c_str());
        return 2;
      }
    } else if (arg == "--seeds" && n + 1 < argc) {
      seeds = std::atoi(argv[++n]);
    } else {
      std::fprintf(stderr, "usage: joint_hold_table [--robot FILE] [--seeds N]\n");
      return 2;
    }
  }
  Hold worst[5];
  for (int seed = 1; seed <= seeds; ++seed)
    HoldOnce(description, static_cast<uint64_t>(seed), worst);
  std::printf(
      "| joint | gains P/I/D | spread (counts) | largest duty | mean duty | duty reversals |\n"
      "|---|---|---|---|---|---|\n");
  bool still = true;
  for (size_t n = 0; n < 5; ++n) {
    const size_t joint = kHeadAndTail[n];
    const robot::JointGains& g = description.joints[joint].defaultGains;
    const bool on = joint < kTailFirst;
    std::printf(
        "| %s | %s | %d | %.0f %% | %.1f %% | %.0f /s |\n",
        std::string(robot::JointName(joint)).c_str(),
        on ? (std::to_string(g.p) + "/" + std::to_string(g.i) + "/" + std::to_string(g.d)).c_str()
           : "off (limp)",
        worst[n].spreadCounts, worst[n].peakDuty * 100.0, worst[n].meanDuty * 100.0,
        worst[n].reversalsPerSecond);
    still = still && worst[n].spreadCounts <= kMostSpreadCounts && worst[n].peakDuty < 1.0;
  }
  return still ? 0 : 1;
}
