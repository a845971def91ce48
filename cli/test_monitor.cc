/*
 * Works out, from counters and joint states read after each robot frame, when a step test starts
 * and how far it has got, and puts that into words for the console and the live view. AfterFrame
 * has to run once per frame, because the length of a test is counted in its calls. It first passes
 * a snapshot to the probe watch, then either counts a frame of the running test or looks for the
 * step that starts a new one. StartTest fills test_ and announces it; Activity derives its answer
 * from that state, the probe watch and the robot's command queue.
 */
#include "cli/test_monitor.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "sim/joint_names.h"

namespace platform {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

double DegreesOfMicroRad(int32_t microRad) {
  // For instance 523599 is 0.523599 rad, shown as 30.0 degrees.
  return static_cast<double>(microRad) / 1e6 * kDegreesPerRadian;
}

// Degrees as the console shows them: one decimal, and never "-0.0".
std::string Deg(double degrees) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", degrees);
  const std::string shown(text);
  // A value such as -0.04 rounds to "-0.0", so the check is made on the finished text, not on the
  // number.
  return shown == "-0.0" ? "0.0" : shown;
}

}  // namespace

const char* ActivityText(RobotActivity activity) {
  switch (activity) {
    case RobotActivity::kPostureMove:
      return "posture move";
    case RobotActivity::kWaitingForOperator:
      return "waiting for the operator";
    case RobotActivity::kRecordingTest:
      return "recording a test";
    case RobotActivity::kProbeTest:
      return "probe test";
    // A value outside the enum also reads as holding, so the result is never null.
    case RobotActivity::kHolding:
    default:
      return "holding";
  }
}

const char* ProbeTestText(int32_t joint) {
  // Built once; the loop and the web page's threads only read it.
  static const std::array<std::string, robot::kJointCount> texts = [] {
    std::array<std::string, robot::kJointCount> built;
    for (size_t j = 0; j < built.size(); ++j) {
      built[j] = "probe test on " + std::string(robot::JointName(j));
    }
    return built;
  }();
  // Tested before the cast, which would turn -1 into a huge index. Either way the pointer stays
  // valid after the call, since it leads to a literal or into the static array.
  if (joint < 0 || joint >= robot::kJointCount) return ActivityText(RobotActivity::kProbeTest);
  return texts[static_cast<size_t>(joint)].c_str();
}

TestMonitor::TestMonitor(const robot::VirtualRobot& robot, std::function<bool()> operatorAsked,
                         LineWriter writeLine)
    : robot_(robot), operatorAsked_(std::move(operatorAsked)), writeLine_(std::move(writeLine)) {}

void TestMonitor::AfterFrame() {
  const auto& step = robot_.Player().LastSingleJointCommand();
  // Comes before the early return below, so the probe watch also sees the frames of a recording.
  WatchProbe(step.serial);
  const bool newCommand = step.serial != lastSerial_;
  // Updated during a recording too, so a step re-sent while frames are being counted is not taken
  // for a new one afterwards.
  lastSerial_ = step.serial;
  if (test_.Recording()) {
    // StartTest has counted the first frame, so 255 more calls bring the count to 256 and end the
    // recording.
    ++test_.framesRecorded;
    return;
  }
  const uint32_t gains = robot_.Commands().GainsApplied();
  // Gains applied during a recording still differ from gainsAtLastTest_ when it ends, so the next
  // new step starts a test. As that field begins at 0, nothing starts while the gain counter is 0.
  if (newCommand && step.joint >= 0 && gains != gainsAtLastTest_) {
    gainsAtLastTest_ = gains;
    StartTest(step);  // the first frame of the test has just run
  }
}

void TestMonitor::WatchProbe(uint32_t singleJointSerial) {
  RobotCommandView view;
  view.gainsApplied = robot_.Commands().GainsApplied();
  view.lastGainsJoint = robot_.Commands().LastGainsJoint();
  view.singleJointSerial = singleJointSerial;
  for (size_t j = 0; j < view.referenceMicroRad.size(); ++j) {
    view.referenceMicroRad[j] = robot_.Joints()[j].Sample().referenceMicroRad;
  }
  // Calling an empty std::function throws, hence the test before the call.
  view.operatorAsked = operatorAsked_ && operatorAsked_();
  probe_.AfterFrame(view);
}

void TestMonitor::StartTest(const robot::CommandPlayer::SingleJointCommand& step) {
  const auto joint = static_cast<size_t>(step.joint);
  const robot::ServoModel& servo = robot_.Joints()[joint];
  test_.joint = step.joint;
  // The name is a view, so the text behind JointName must outlive test_.
  test_.name = robot::JointName(joint);
  test_.gains = servo.Gains();
  test_.requestedDeg = DegreesOfMicroRad(step.reference);
  test_.minDeg = servo.Range().minAngle * kDegreesPerRadian;
  test_.maxDeg = servo.Range().maxAngle * kDegreesPerRadian;
  // A request within the range comes back unchanged, bit for bit, which lets Clamped() compare the
  // two doubles exactly. With a range of -90 to 90, a request of 100 is held at 90.
  test_.heldDeg = std::clamp(test_.requestedDeg, test_.minDeg, test_.maxDeg);
  test_.framesRecorded = 1;
  ++test_.number;
  Announce();
}

void TestMonitor::Announce() const {
  // Without a writer the test is still tracked, just not announced.
  if (!writeLine_) return;
  writeLine_(RecordingStartsLine(test_));
  if (test_.Clamped()) writeLine_(ClampedTargetLine(test_));
}

RobotActivity TestMonitor::Activity() const {
  // The first match wins: a recording hides a probe, a waiting module and queued commands alike.
  if (test_.Recording()) return RobotActivity::kRecordingTest;
  if (probe_.Active()) return RobotActivity::kProbeTest;
  if (operatorAsked_ && operatorAsked_()) return RobotActivity::kWaitingForOperator;
  return robot_.Player().Pending() > 0 ? RobotActivity::kPostureMove : RobotActivity::kHolding;
}

const char* TestMonitor::ActivityLabel() const {
  const RobotActivity activity = Activity();
  if (activity == RobotActivity::kProbeTest) return ProbeTestText(probe_.Joint());
  return ActivityText(activity);
}

std::string RecordingStartsLine(const TestState& test) {
  const robot::JointGains& g = test.gains;
  char duration[32];
  // 256 frames of 8 ms give "2.048".
  std::snprintf(duration, sizeof duration, "%.3f", kTestFrames * robot::kFrameMicros / 1e6);
  return "kineta: recording a test of " + std::string(test.name) + ": P " + std::to_string(g.p) +
         " I " + std::to_string(g.i) + " D " + std::to_string(g.d) + " (shifts " +
         std::to_string(g.pShift) + " " + std::to_string(g.iShift) + " " +
         std::to_string(g.dShift) + "), target " + Deg(test.requestedDeg) + " deg, " +
         std::to_string(kTestFrames) + " frames (" + duration + " s)";
}

std::string ClampedTargetLine(const TestState& test) {
  return "kineta: " + std::string(test.name) + " cannot reach " + Deg(test.requestedDeg) +
         " deg: its range is " + Deg(test.minDeg) + " to " + Deg(test.maxDeg) +
         " deg, so it will hold " + Deg(test.heldDeg) + " deg";
}

std::string InterruptedProbeText(const ProbeTestWatch& probe) {
  // The probe must have a valid joint here, as its number is used as an index without a check.
  const std::string joint(robot::JointName(static_cast<size_t>(probe.Joint())));
  if (!probe.Running()) return "probing " + joint + " (before its test's first frame)";
  char seconds[32];
  // The frame count becomes a double before it is multiplied; 125 frames of 8 ms give "1.000".
  std::snprintf(seconds, sizeof seconds, "%.3f",
                static_cast<double>(probe.FramesRun()) * robot::kFrameMicros / 1e6);
  return "probing " + joint + " (" + std::to_string(probe.FramesRun()) + " frames, " + seconds +
         " s, into its test)";
}

}  // namespace platform
