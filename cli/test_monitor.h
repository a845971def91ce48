#pragma once
// Follows the tuning tool's tests as the robot sees them, and tells the
// operator on stderr what the dialogue on stdout does not show: that a test
// started recording (joint, gains, target, length) and that the robot clamps a
// target beyond the joint's range. The web page's live view reads the same
// state, in the loop's thread.
//
// A test starts with the first single-joint step command after a gain command
// (the tool applies gains before each test and keeps re-sending the step while
// it records, so a step alone does not start one); it records kTestFrames
// frames from the frame it starts. A probe module's test, which drives the
// joint with vectors of all joints, is followed beside it (probe_test_watch.h).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cli/probe_test_watch.h"
#include "sim/virtual_robot.h"

namespace platform {

// The tool records 256 frames, 8 ms apart, per test.
inline constexpr int32_t kTestFrames = 256;

enum class RobotActivity {
  kHolding,
  kPostureMove,
  kWaitingForOperator,
  kRecordingTest,
  kProbeTest
};

const char* ActivityText(RobotActivity activity);
// "probe test on RFLEG_J1": a static text per joint.
const char* ProbeTestText(int32_t joint);

struct TestState {
  int32_t joint = -1;     // -1: no test yet
  std::string_view name;  // "RFLEG_J1"
  robot::JointGains gains;
  double requestedDeg = 0;  // what the step command asked for
  double heldDeg = 0;       // what the joint will hold: the request within its range
  double minDeg = 0;
  double maxDeg = 0;
  int32_t framesRecorded = 0;  // 0 to kTestFrames
  uint32_t number = 0;         // counts the tests of the session, from 1

  bool Clamped() const { return requestedDeg != heldDeg; }
  bool Recording() const { return joint >= 0 && framesRecorded < kTestFrames; }
};

class TestMonitor {
 public:
  using LineWriter = std::function<void(const std::string& line)>;

  // `operatorAsked` tells whether a module waits for a console line.
  TestMonitor(const robot::VirtualRobot& robot, std::function<bool()> operatorAsked,
              LineWriter writeLine);

  // After every robot frame.
  void AfterFrame();

  RobotActivity Activity() const;
  // The activity as the live view shows it; a probe test names its joint.
  const char* ActivityLabel() const;
  const TestState& Test() const { return test_; }
  const ProbeTestWatch& Probe() const { return probe_; }

 private:
  void WatchProbe(uint32_t singleJointSerial);
  void StartTest(const robot::CommandPlayer::SingleJointCommand& step);
  void Announce() const;

  const robot::VirtualRobot& robot_;
  std::function<bool()> operatorAsked_;
  LineWriter writeLine_;
  uint32_t lastSerial_ = 0;
  uint32_t gainsAtLastTest_ = 0;
  TestState test_;
  ProbeTestWatch probe_;
};

// "RFLEG_J1 P 16 I 4 D 1 -> 30.0 deg"-style lines of a test's start and clamp.
std::string RecordingStartsLine(const TestState& test);
std::string ClampedTargetLine(const TestState& test);

// What an interrupt cuts short of a probe test, for "interrupted while ...":
// "probing RFLEG_J1 (402 frames, 3.216 s, into its test): ...".
std::string InterruptedProbeText(const ProbeTestWatch& probe);

}  // namespace platform
