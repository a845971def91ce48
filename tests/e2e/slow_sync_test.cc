// A real-time session on a medium whose every sync takes 100 ms longer, as a
// slow or hiccuping disk would: the module's save waits for the disk, the
// robot's frames do not. The robot counts the frames that ran a whole frame
// period after their deadline. A loop that waited for one sync would miss a
// dozen frames in a row and run its latest frame 100 ms late; with two saves
// (the second under the name the first took, eight slow syncs) the count stays
// below what a single sync would cost, and each save is answered only after
// its syncs. (An idle machine counts none: the soak in scripts/soak-save.sh
// gives the figure; a machine loaded far beyond its CPUs may delay a frame or
// two by itself, which is why the bound is not 0.)

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>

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

TEST(SlowSync, RealTimeFramesDoNotWaitWhileSavesWaitForTheDisk) {
  Setting slow("KINETA_SYNC_DELAY_MS", std::to_string(kSyncDelayMs));
  Setting report("KINETA_ROBOT_REPORT", "1");
  ScratchFolder folder;
  KinetaProcess kineta(RunArguments(folder, false), folder.Path());
  ASSERT_TRUE(kineta.Start());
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
    EXPECT_GE(answered - named, std::chrono::milliseconds(kSyncsBeforeTheAnswer * kSyncDelayMs));
  }
  kineta.Feed(Answers({"n"}));
  const RunResult result = kineta.Finish();
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  EXPECT_NE(result.err.find(SavedLine(folder, "run") +
                            " (the earlier file of that name is kept as run.1)"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ParseResponseFile(ReadWholeFile(folder.DataFile("run"))).rows.size(), 256u);
  EXPECT_EQ(ParseResponseFile(ReadWholeFile(folder.DataFile("run.1"))).rows.size(), 256u);

  const FrameReport frames = ReportOf(result.err);
  ASSERT_TRUE(frames.found) << result.err;
  EXPECT_LT(frames.missed, kFramesOneSyncWouldMiss) << result.err;
  EXPECT_LT(frames.latestMs, kSyncDelayMs) << result.err;
  std::printf("slow syncs (%d ms each): %ld frames, %ld missed, the latest %.3f ms late\n",
              kSyncDelayMs, frames.frames, frames.missed, frames.latestMs);
}

}  // namespace
}  // namespace e2e
