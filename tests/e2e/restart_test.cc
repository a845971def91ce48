// A restart while the robot runs (`kineta run --restart-at`): every module is
// halted and launched again. The tuning module then brings the robot through
// both postures anew, and the operator's session goes on as if nothing happened.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/session.h"
#include "tests/e2e/step_response.h"
#include "tests/e2e/transcript.h"

namespace e2e {
namespace {

// Inside the first posture move, which runs from boot to about 3 s.
constexpr double kRestartSeconds = 1.5;
constexpr const char* kRestartAt = "1.5";
constexpr const char* kRestartLine =
    "kineta: restart at 1.500 s: Halt, then Launch to every module";
// Halt, Launch and holding the posture again before the moves.
constexpr double kRestartOverheadSeconds = 0.5;

constexpr int kTarget = 30;
const std::vector<std::string> kOneTest = {"y", "0", "16", "4", "1", "30", "after", "n"};

// The robot's account of its run, which it gives on stderr as shutdown starts.
struct RobotReport {
  bool found = false;
  double seconds = 0;
};

RobotReport ReportOf(const RunResult& result) {
  static const std::regex reportLine(
      R"(OVirtualRobot: [0-9]+ frames, ([0-9]+\.[0-9]+) s; [0-9]+ missed, latest [0-9.]+ ms late)");
  RobotReport report;
  for (const std::string& line : Lines(result.err)) {
    std::smatch match;
    if (!std::regex_match(line, match, reportLine)) continue;
    report.found = true;
    report.seconds = std::stod(match[1]);
  }
  return report;
}

// The kineta processes started meanwhile give the robot's report.
class RobotReportOn {
 public:
  RobotReportOn() : wasSet_(getenv(kVariable) != nullptr) { setenv(kVariable, "1", 1); }
  ~RobotReportOn() {
    if (!wasSet_) unsetenv(kVariable);
  }
  RobotReportOn(const RobotReportOn&) = delete;
  RobotReportOn& operator=(const RobotReportOn&) = delete;

 private:
  static constexpr const char* kVariable = "KINETA_ROBOT_REPORT";
  bool wasSet_;
};

TEST(Restart, DuringTheFirstMoveTheRobotGoesThroughThePosturesAgainAndTheSessionEndsAsUsual) {
  RobotReportOn report;
  ScratchFolder plain, restarted;
  const RunResult plainRun = RunFastSession(plain, Answers(kOneTest));
  std::vector<std::string> arguments = RunArguments(restarted, true);
  arguments.insert(arguments.end(), {"--restart-at", kRestartAt});
  const RunResult run = RunScripted(arguments, restarted.Path(), Answers(kOneTest));
  ASSERT_TRUE(plainRun.exited && plainRun.exitStatus == 0) << Describe(plainRun);

  ASSERT_FALSE(run.hung) << Describe(run);
  EXPECT_TRUE(run.exited && run.exitStatus == 0) << Describe(run);
  EXPECT_FALSE(run.outputHeldOpen) << Describe(run);
  EXPECT_EQ(run.out, Transcript().Continue().AskTest().AskFileName().Continue().str());
  const std::vector<std::string> errLines = Lines(run.err);
  ASSERT_EQ(errLines.size(), 4u) << run.err;
  EXPECT_EQ(errLines[0], kRestartLine);
  EXPECT_EQ(errLines[1], RecordingLine("RFLEG_J1", 16, 4, 1, kTarget));
  EXPECT_EQ(errLines[2], SavedLine(restarted, "after"));
  EXPECT_EQ(restarted.Tree(), ScratchFolder::TreeWithDataFiles({"after"}));
  ExpectStepResponse(restarted.DataFile("after"), kTarget);

  // The restart costs the robot time it came at, and the moves start over:
  // carrying on with the interrupted move would add only Halt and Launch.
  const RobotReport without = ReportOf(plainRun);
  const RobotReport with = ReportOf(run);
  ASSERT_TRUE(without.found && with.found) << plainRun.err << run.err;
  EXPECT_GE(with.seconds - without.seconds, kRestartSeconds)
      << "the robot did not move through the postures again";
  EXPECT_LT(with.seconds - without.seconds, kRestartSeconds + kRestartOverheadSeconds);
}

}  // namespace
}  // namespace e2e
