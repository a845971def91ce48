// A real-time session on a medium whose every sync takes 100 ms longer, as a
// slow or hiccuping disk would: the module's save waits for the disk, the
// robot's frames do not. The robot counts the frames that ran a whole frame
// period after their deadline. A loop that waited for one sync would miss a
// dozen frames in a row and run its latest frame 100 ms late; with two saves
// (the second under the name the first took, eight slow syncs) the count stays
// below what a single sync would cost, and each save is answered only after
// its syncs.
//
// An idle machine counts no missed frame at all (the soak in
// scripts/soak-save.sh gives the figure), but a loaded one delays frames by
// itself, a dozen or more in a session. So the same session runs beside it at
// the same time on a medium without the delay, and what is bounded is how many
// more frames the slow session missed: the machine's share is in both, the
// loop's only in the slow one. (CTest also runs this test alone: see
// tests/e2e/CMakeLists.txt.)
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include "tests/e2e/data_file.h"
#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/session.h"
#include "tests/e2e/transcript.h"

namespace e2e {
namespace {

constexpr int kSyncDelayMs = 100;
// The data file, its folder, the journal line and the folder again are each
// synced before the module hears its file is saved.
constexpr int kSyncsBeforeTheAnswer = 4;
constexpr int kFrameMs = 8;
// The frames a loop that waited for one slow sync would miss.
constexpr long kFramesOneSyncWouldMiss = kSyncDelayMs / kFrameMs;

class Setting {
 public:
  Setting(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~Setting() { unsetenv(name_); }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

 private:
  const char* name_;
};

struct FrameReport {
  bool found = false;
  long frames = 0;
  long missed = 0;
  double latestMs = 0;
};

FrameReport ReportOf(const std::string& err) {
  static const std::regex line(
      R"(OVirtualRobot: ([0-9]+) frames, [0-9.]+ s; ([0-9]+) missed, latest ([0-9.]+) ms late)");
  FrameReport report;
  std::smatch match;
  if (!std::regex_search(err, match, line)) return report;
  report.found = true;
  report.frames = std::stol(match[1]);
  report.missed = std::stol(match[2]);
  report.latestMs = std::stod(match[3]);
  return report;
}

// The same dialogue as an operator types it: a test, its file named "run";
// the same again; then "n". With `syncDelayMs`, each save's answer is checked
// to come only after its syncs.
void RunTwoSaves(KinetaProcess& kineta, long syncDelayMs) {
  const std::string test = Answers({"y", "0", "16", "4", "1", "30"});
  Transcript seen;
  seen.Continue();
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE("save " + std::to_string(save));
    kineta.Feed(test);
    seen.AskTest().AskFileName();
    ASSERT_TRUE(kineta.WaitForOutput(seen.str()));
    const auto named = std::chrono::steady_clock::now();
    kineta.Feed(Answers({"run"}));
    // The module asks again only once its close has been answered.
    seen.Continue();
    ASSERT_TRUE(kineta.WaitForOutput(seen.str()));
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_GE(answered - named, std::chrono::milliseconds(kSyncsBeforeTheAnswer * syncDelayMs));
  }
  kineta.Feed(Answers({"n"}));
}

struct Outcome {
  RunResult result;
  FrameReport frames;
};

// Drives the session to its end; both files of the two saves are whole.
void FinishTwoSaves(KinetaProcess& kineta, const ScratchFolder& folder, long syncDelayMs,
                    Outcome& outcome) {
  RunTwoSaves(kineta, syncDelayMs);
  outcome.result = kineta.Finish();
  const RunResult& result = outcome.result;
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  EXPECT_NE(result.err.find(SavedLine(folder, "run") +
                            " (the earlier file of that name is kept as run.1)"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ParseResponseFile(ReadWholeFile(folder.DataFile("run"))).rows.size(), 256u);
  EXPECT_EQ(ParseResponseFile(ReadWholeFile(folder.DataFile("run.1"))).rows.size(), 256u);
  outcome.frames = ReportOf(result.err);
  ASSERT_TRUE(outcome.frames.found) << result.err;
}

TEST(SlowSync, RealTimeFramesDoNotWaitWhileSavesWaitForTheDisk) {
  Setting report("KINETA_ROBOT_REPORT", "1");
  ScratchFolder slowFolder;
  ScratchFolder plainFolder;
  KinetaProcess slowKineta(RunArguments(slowFolder, false), slowFolder.Path());
  KinetaProcess plainKineta(RunArguments(plainFolder, false), plainFolder.Path());
  {
    Setting slow("KINETA_SYNC_DELAY_MS", std::to_string(kSyncDelayMs));
    ASSERT_TRUE(slowKineta.Start());
  }
  ASSERT_TRUE(plainKineta.Start());
  Outcome slow;
  Outcome plain;
  std::thread beside([&] {
    SCOPED_TRACE("the session beside it, without slow syncs");
    FinishTwoSaves(plainKineta, plainFolder, 0, plain);
  });
  {
    SCOPED_TRACE("slow syncs");
    FinishTwoSaves(slowKineta, slowFolder, kSyncDelayMs, slow);
  }
  beside.join();
  ASSERT_TRUE(slow.frames.found && plain.frames.found);

  const long moreMissed = slow.frames.missed - plain.frames.missed;
  const std::string both = "slow syncs:\n" + slow.result.err + "\nbeside it:\n" + plain.result.err;
  EXPECT_LT(moreMissed, kFramesOneSyncWouldMiss) << both;
  // Only a machine that held up a frame by itself as long as a sync would
  // loosens this bound, and then only to what it did.
  EXPECT_LT(slow.frames.latestMs,
            std::max(static_cast<double>(kSyncDelayMs), plain.frames.latestMs))
      << both;
  std::printf(
      "slow syncs (%d ms each): %ld frames, %ld missed, the latest %.3f ms late; beside it "
      "without: %ld frames, %ld missed, the latest %.3f ms late\n",
      kSyncDelayMs, slow.frames.frames, slow.frames.missed, slow.frames.latestMs,
      plain.frames.frames, plain.frames.missed, plain.frames.latestMs);
}

}  // namespace
}  // namespace e2e
