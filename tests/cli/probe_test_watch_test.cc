// The probe's test as kineta reads it from the robot's commands: told apart
// from the tuning tool's step, a posture move and the dialogue, counted from
// the frame its joint first moves, ended by the commands that follow it; and
// the texts the live view and an interrupt show of it.
#include "cli/probe_test_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/test_monitor.h"

namespace {

using platform::ProbeTestWatch;
using platform::RobotCommandView;

constexpr int kRfLegJ1 = 3;
constexpr int kRfLegJ2 = 4;
constexpr int kLrLegJ3 = 14;

// Feeds the watch one frame at a time, the robot's state kept between them.
class RobotScript {
 public:
  explicit RobotScript(ProbeTestWatch& watch) : watch_(watch) {
    for (size_t j = 0; j < view_.referenceMicroRad.size(); ++j) {
      view_.referenceMicroRad[j] = 1000000 + static_cast<int32_t>(j) * 1000;
    }
  }
  // A gain command on `joint` lands before the next frame.
  RobotScript& Gains(int joint) {
    ++view_.gainsApplied;
    view_.lastGainsJoint = joint;
    return Frames(1);
  }
  // Frames in which nothing changes.
  RobotScript& Hold(int frames) { return Frames(frames); }
  // Frames in which each joint of `joints` takes a new reference.
  RobotScript& Move(const std::vector<int>& joints, int frames) {
    for (int f = 0; f < frames; ++f) {
      for (const int j : joints) view_.referenceMicroRad[static_cast<size_t>(j)] += 500;
      Frames(1);
    }
    return *this;
  }
  RobotScript& MoveAll(int frames) {
    std::vector<int> all;
    for (int j = 0; j < robot::kJointCount; ++j) all.push_back(j);
    return Move(all, frames);
  }
  // The tuning tool's step: one single-joint vector that jumps the joint.
  RobotScript& Step(int joint) {
    ++view_.singleJointSerial;
    view_.referenceMicroRad[static_cast<size_t>(joint)] += 500000;
    return Frames(1);
  }
  // Frames while a module waits for a console line.
  RobotScript& Ask(int frames) {
    view_.operatorAsked = true;
    Frames(frames);
    view_.operatorAsked = false;
    return *this;
  }

 private:
  RobotScript& Frames(int frames) {
    for (int f = 0; f < frames; ++f) watch_.AfterFrame(view_);
    return *this;
  }

  ProbeTestWatch& watch_;
  RobotCommandView view_;
};

struct Case {
  const char* name;
  void (*script)(RobotScript&);
  bool active;
  bool running;
  int joint;      // checked when active
  int framesRun;  // checked when running
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class ProbeTestWatchCases : public testing::TestWithParam<Case> {};

TEST_P(ProbeTestWatchCases, FollowsTheRobotsCommands) {
  const Case& c = GetParam();
  ProbeTestWatch watch;
  RobotScript script(watch);
  c.script(script);
  EXPECT_EQ(watch.Active(), c.active);
  EXPECT_EQ(watch.Running(), c.running);
  if (c.active) {
    EXPECT_EQ(watch.Joint(), c.joint);
  }
  if (c.running) {
    EXPECT_EQ(watch.FramesRun(), c.framesRun);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ProbeTestWatchCases,
    testing::Values(
        // The probe: default gains, the test's gains on its joint, a hold, then the shape.
        Case{"probe_sine",
             [](RobotScript& s) {
               s.Gains(kLrLegJ3).Gains(kRfLegJ1).Hold(64).Move({kRfLegJ1}, 100);
             },
             true, true, kRfLegJ1, 100},
        // The posture move's last frames still play when the test's gains come.
        Case{"probe_after_a_move_still_playing",
             [](RobotScript& s) {
               s.Gains(kLrLegJ3).MoveAll(20).Gains(kRfLegJ1).MoveAll(12).Hold(64);
               s.Move({kRfLegJ1}, 20);
             },
             true, true, kRfLegJ1, 20},
        Case{"probe_holding_before_its_test", [](RobotScript& s) { s.Gains(kRfLegJ1).Hold(64); },
             true, false, kRfLegJ1, 0},
        // A relay's reference stands still between its switches; the frames go on counting.
        Case{"probe_relay",
             [](RobotScript& s) {
               s.Gains(kRfLegJ1).Hold(64).Move({kRfLegJ1}, 1).Hold(5).Move({kRfLegJ1}, 1).Hold(5);
             },
             true, true, kRfLegJ1, 12},
        Case{"tuning_tool_step", [](RobotScript& s) { s.Gains(kRfLegJ1).Step(kRfLegJ1).Hold(200); },
             false, false, -1, 0},
        Case{"tuning_tool_step_a_while_after_its_gains",
             [](RobotScript& s) { s.Gains(kRfLegJ1).Hold(20).Step(kRfLegJ1).Hold(200); }, false,
             false, -1, 0},
        Case{"gains_then_the_dialogue", [](RobotScript& s) { s.Gains(kLrLegJ3).Ask(50).Hold(20); },
             false, false, -1, 0},
        Case{"posture_move", [](RobotScript& s) { s.Gains(kLrLegJ3).MoveAll(256); }, false, false,
             -1, 0},
        Case{"posture_move_a_while_after_the_gains",
             [](RobotScript& s) { s.Gains(kLrLegJ3).Hold(20).MoveAll(256); }, false, false, -1, 0},
        Case{"one_joint_moving_at_once_after_its_gains",
             [](RobotScript& s) { s.Gains(kRfLegJ1).Hold(2).Move({kRfLegJ1}, 50); }, false, false,
             -1, 0},
        Case{"two_joints_moving_after_the_hold",
             [](RobotScript& s) {
               s.Gains(kRfLegJ1).Hold(64).Move({kRfLegJ1, kRfLegJ2}, 50);
             },
             false, false, -1, 0},
        Case{"another_joint_moving_during_the_test",
             [](RobotScript& s) {
               s.Gains(kRfLegJ1).Hold(64).Move({kRfLegJ1}, 50).Move({kRfLegJ2}, 1);
             },
             true, true, kRfLegJ1, 51},
        // The probe restores the default gains once it has saved.
        Case{"ended_by_the_next_gains",
             [](RobotScript& s) {
               s.Gains(kRfLegJ1).Hold(64).Move({kRfLegJ1}, 100).Hold(16).Gains(kLrLegJ3).Hold(1);
             },
             false, false, -1, 0},
        Case{"ended_by_the_dialogue",
             [](RobotScript& s) { s.Gains(kRfLegJ1).Hold(64).Move({kRfLegJ1}, 100).Ask(1); }, false,
             false, -1, 0},
        Case{
            "ended_by_a_step",
            [](RobotScript& s) { s.Gains(kRfLegJ1).Hold(64).Move({kRfLegJ1}, 100).Step(kRfLegJ2); },
            false, false, -1, 0},
        Case{"a_second_test_counts_afresh",
             [](RobotScript& s) {
               s.Gains(kRfLegJ1).Hold(64).Move({kRfLegJ1}, 100).Gains(kLrLegJ3).Ask(30);
               s.Gains(kLrLegJ3).Gains(kRfLegJ2).Hold(64).Move({kRfLegJ2}, 10);
             },
             true, true, kRfLegJ2, 10}));

TEST(ProbeTestTexts, NameTheJointAndHowFarTheTestWent) {
  EXPECT_STREQ(platform::ProbeTestText(kRfLegJ1), "probe test on RFLEG_J1");
  EXPECT_STREQ(platform::ProbeTestText(16), "probe test on TAIL_PAN");
  EXPECT_STREQ(platform::ProbeTestText(-1), "probe test");
  EXPECT_STREQ(platform::ProbeTestText(robot::kJointCount), "probe test");

  ProbeTestWatch watch;
  RobotScript script(watch);
  script.Gains(kRfLegJ1).Hold(64);
  EXPECT_EQ(platform::InterruptedProbeText(watch),
            "probing RFLEG_J1 (before its test's first frame)");
  script.Move({kRfLegJ1}, 402);
  EXPECT_EQ(platform::InterruptedProbeText(watch),
            "probing RFLEG_J1 (402 frames, 3.216 s, into its test)");
}

}  // namespace
