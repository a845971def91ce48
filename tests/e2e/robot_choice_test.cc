// The simulated robot an operator chooses: the noise seed of a run, a robot
// description file, a bad file, and the built-in description printed.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/step_metrics.h"
#include "analysis/step_record.h"
#include "sim/robot_description_reader.h"
#include "tests/e2e/data_file.h"
#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/session.h"

namespace e2e {
namespace {

// One 30° step of the first leg joint at its default gains, saved as "step".
const std::string kStepScript = Answers({"y", "0", "16", "4", "1", "30", "step", "n"});

// Runs one whole session with the given robot options and returns the text of the data file it
// saved. The checks here are EXPECT, since ASSERT cannot be used in a function that returns a
// value. A failed run therefore still returns, and callers must check the text before they rely on
// it.
std::string SessionFile(const ScratchFolder& folder, const std::vector<std::string>& robotArgs) {
  std::vector<std::string> args = RunArguments(folder, true);
  // The robot options go in at index 1, right behind the first argument and ahead of the rest, so
  // the list must not be empty.
  args.insert(args.begin() + 1, robotArgs.begin(), robotArgs.end());
  const RunResult result = RunScripted(args, folder.Path(), kStepScript);
  EXPECT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  return ReadWholeFile(folder.DataFile("step"));
}

// A text that does not parse is reported, but whatever frames were read are still analysed, so
// later differences may only follow from that error.
tools::StepMetrics Metrics(const std::string& text) {
  std::vector<tools::StepFrame> frames;
  std::string error;
  EXPECT_TRUE(tools::ParseStepRecord(text, &frames, &error)) << error;
  return tools::AnalyzeStep(frames);
}

// Each session needs a folder of its own because all of them save under the name "step". The seed
// is given once as two arguments and once with "=", so both spellings must lead to the same run.
TEST(RobotChoice, TheSameSeedGivesTheSameFileAndAnotherSeedTheSameMetricsWithinTheNoise) {
  ScratchFolder first, again, other;
  const std::string seven = SessionFile(first, {"--seed", "7"});
  // Two failed runs could both give empty text and pass as equal; this stops the test first.
  ASSERT_FALSE(seven.empty());
  EXPECT_TRUE(seven == SessionFile(again, {"--seed=7"})) << "the same seed gave another file";
  const std::string eight = SessionFile(other, {"--seed", "8"});
  EXPECT_FALSE(seven == eight) << "another seed gave the same noise";

  const tools::StepMetrics a = Metrics(seven);
  const tools::StepMetrics b = Metrics(eight);
  EXPECT_EQ(a.verdict, b.verdict);
  // One encoder count is 0.088°, 0.3 % of the 30° step.
  EXPECT_NEAR(a.overshootPct, b.overshootPct, 1.0);
  // The times get fixed margins in milliseconds, since noise can shift the moment a threshold is
  // crossed.
  EXPECT_NEAR(a.riseMs, b.riseMs, 8.0);
  EXPECT_NEAR(a.settlingMs, b.settlingMs, 40.0);
  // 0.1° leaves room for just over one encoder count of 0.088°.
  EXPECT_NEAR(a.finalDeg, b.finalDeg, 0.1);
}

TEST(RobotChoice, ADescriptionWithEveryEffectOffMakesTheSeedIrrelevant) {
  ScratchFolder scratch, first, second;
  const std::string file = scratch.Path() + "/clean.toml";
  std::ofstream(file) << "[effects]\nencoder_noise = false\nbacklash = false\n"
                         "breakaway = false\ncurrent_limit = false\nchain_gravity = false\n"
                         "servo_spread = false\nsupply_sag = false\nframe_timing = false\n";
  const std::string one = SessionFile(first, {"--robot", file, "--seed", "1"});
  ASSERT_FALSE(one.empty());
  // Seeds 1 and 2 must agree to the byte, so an effect that still draws on the seed shows up here.
  EXPECT_TRUE(one == SessionFile(second, {"--robot=" + file, "--seed", "2"}));
  // A run on the default robot must differ, or the equality above would say nothing about the
  // switches.
  EXPECT_FALSE(one == SessionFile(scratch, {})) << "the file changed nothing";
}

// The encoder noise off, the servos' spread alone tells two seeds apart: each
// is a robot of its own, and the same seed the same robot, to the byte.
TEST(RobotChoice, WithTheSpreadOnEachSeedIsARobotOfItsOwn) {
  ScratchFolder scratch, first, again, second;
  const std::string file = scratch.Path() + "/quiet.toml";
  // Only the noise is switched off; the difference expected between seeds 1 and 2 relies on the
  // spread staying on when the file leaves it out.
  std::ofstream(file) << "[effects]\nencoder_noise = false\n";
  const std::string one = SessionFile(first, {"--robot", file, "--seed", "1"});
  ASSERT_FALSE(one.empty());
  EXPECT_TRUE(one == SessionFile(again, {"--robot", file, "--seed", "1"}));
  EXPECT_FALSE(one == SessionFile(second, {"--robot", file, "--seed", "2"}));
}

TEST(RobotChoice, ABadDescriptionIsOneLineAndStatus2BeforeAnythingStarts) {
  ScratchFolder folder;
  const std::string file = folder.Path() + "/bad.toml";
  // The bad value stands on the second line of the file, which is the ":2:" in the expected
  // message.
  std::ofstream(file) << "[leg]\nupper_mass = -1\n";
  std::vector<std::string> args = RunArguments(folder, true);
  args.insert(args.end(), {"--robot", file});
  const RunResult result = RunScripted(args, folder.Path(), kStepScript);
  EXPECT_TRUE(result.exited && result.exitStatus == 2) << Describe(result);
  EXPECT_EQ(result.err, "kineta: " + file +
                            ":2: leg.upper_mass: must be above 0 and at most 1000 kg, not -1\n");
  EXPECT_EQ(result.out, "");
  // The folder still holds just the description, so the run left neither storage nor a data file
  // behind.
  EXPECT_EQ(folder.Tree(), (std::vector<std::string>{"bad.toml"})) << "something started";
}

TEST(RobotChoice, TheDefaultsPrintedAreTheBuiltInRobot) {
  ScratchFolder folder;
  const RunResult result = RunScripted({"robot", "--defaults"}, folder.Path(), "");
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  // The printed text is compared as it stands, then read back and compared by value, so the text
  // and the default description cannot drift apart unnoticed.
  EXPECT_EQ(result.out, std::string(robot::BuiltInDescriptionText()));
  robot::RobotDescription parsed;
  std::string error;
  ASSERT_TRUE(robot::ReadRobotDescription(result.out, "printed", parsed, error)) << error;
  EXPECT_EQ(parsed, robot::DefaultRobotDescription());

  // Without an option the usage goes to stderr with status 2, while --help prints to stdout with
  // status 0.
  const RunResult bare = RunScripted({"robot"}, folder.Path(), "");
  EXPECT_TRUE(bare.exited && bare.exitStatus == 2) << Describe(bare);
  EXPECT_EQ(bare.err,
            "usage: kineta robot --defaults\n"
            "       kineta robot --mjcf [--robot FILE] [--physics body|rig]\n");
}

TEST(RobotChoice, HelpNamesEveryOptionOfTheRobotCommand) {
  ScratchFolder folder;
  const RunResult help = RunScripted({"robot", "--help"}, folder.Path(), "");
  EXPECT_TRUE(help.exited && help.exitStatus == 0) << Describe(help);
  // Searching backwards from position 0 can match only at the start, so the help must open with
  // the usage line.
  EXPECT_EQ(help.out.rfind("usage: kineta robot --defaults\n", 0), 0u) << help.out;
  // The line break and indent before each name demand an entry of its own; "[--robot FILE]" within
  // a usage line does not count.
  for (const char* option : {"\n  --defaults ", "\n  --mjcf ", "\n  --robot ", "\n  --help "}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
  }
}

}  // namespace
}  // namespace e2e
