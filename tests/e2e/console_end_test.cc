// The console going away in the middle of the dialogue, and the operator's
// Ctrl-C: kineta ends promptly with a non-zero status and one clear line,
// never hanging and never showing a prompt again and again.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/session.h"
#include "tests/e2e/transcript.h"
#include "tests/support/kineta_process.h"

namespace e2e {
namespace {

struct ConsoleCut {
  const char* where;
  std::vector<std::string> answers;  // then the console closes
  std::string transcript;            // the last prompt shown once
  std::vector<std::string> saved;
};

std::vector<ConsoleCut> ConsoleCuts() {
  const std::vector<std::string> test = {"y", "0", "16", "4", "1", "30"};
  std::vector<std::string> saved = test;
  saved.push_back("cut");
  return {
      {"AtTheFirstQuestion", {}, Transcript().Continue().str(), {}},
      {"AtAGainPrompt",
       {"y", "0", "16"},
       Transcript().Continue().AskJoint().Text(kGainPrompts[0]).Text(kGainPrompts[1]).str(),
       {}},
      {"AtTheFileNamePrompt", test, Transcript().Continue().AskTest().AskFileName().str(), {}},
      {"AtTheQuestionAfterATest",
       saved,
       Transcript().Continue().AskTest().AskFileName().Continue().str(),
       {"cut"}},
  };
}

void PrintTo(const ConsoleCut& cut, std::ostream* out) {
  *out << cut.where;
}

class ConsoleEnd : public testing::TestWithParam<ConsoleCut> {};

TEST_P(ConsoleEnd, EndsWithOneClearLineAndANonZeroStatus) {
  const ConsoleCut& cut = GetParam();
  ScratchFolder folder;
  const RunResult result = RunFastSession(folder, Answers(cut.answers));

  ASSERT_FALSE(result.hung) << Describe(result);
  EXPECT_FALSE(result.outputHeldOpen) << Describe(result);
  EXPECT_TRUE(result.exited && result.exitStatus != 0) << Describe(result);
  EXPECT_EQ(result.out, cut.transcript);

  std::vector<std::string> errLines = Lines(result.err);
  // A cut after the test was given: its recording line comes first.
  if (!errLines.empty() && errLines.front().rfind("kineta: recording", 0) == 0) {
    EXPECT_EQ(errLines.front(), RecordingLine("RFLEG_J1", 16, 4, 1, 30));
    errLines.erase(errLines.begin());
  }
  if (!cut.saved.empty()) {
    ASSERT_FALSE(errLines.empty());
    EXPECT_EQ(errLines.front(), SavedLine(folder, cut.saved.front()));
    errLines.erase(errLines.begin());
  }
  ASSERT_EQ(errLines.size(), 1u) << result.err;
  EXPECT_EQ(errLines[0].rfind("kineta: ", 0), 0u) << errLines[0];
  EXPECT_NE(errLines[0].find("input"), std::string::npos) << errLines[0];
  EXPECT_EQ(folder.Tree(), ScratchFolder::TreeWithDataFiles(cut.saved));
}

INSTANTIATE_TEST_SUITE_P(Cuts, ConsoleEnd, testing::ValuesIn(ConsoleCuts()),
                         [](const auto& cutInfo) { return std::string(cutInfo.param.where); });

constexpr int kInterruptedStatus = 130;

TEST(Interrupt, AtAPromptEndsTheModulesWithOneLineAndStatus130) {
  ScratchFolder folder;
  KinetaProcess kineta(RunArguments(folder, true), folder.Path());
  ASSERT_TRUE(kineta.Start());
  ASSERT_TRUE(kineta.WaitForOutput(kContinuePrompt));
  // The operator presses Ctrl-C at a prompt that is up, with the module
  // already in its read, not in the instant between the prompt and the read.
  usleep(200000);
  kineta.Signal(SIGINT);
  const RunResult result = kineta.Finish();

  ASSERT_FALSE(result.hung) << Describe(result);
  EXPECT_FALSE(result.outputHeldOpen) << Describe(result);
  EXPECT_TRUE(result.exited && result.exitStatus == kInterruptedStatus) << Describe(result);
  EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
  EXPECT_EQ(result.out.rfind(Transcript().Continue().str(), 0), 0u) << result.out;
}

TEST(Interrupt, BeforeTheFirstPromptHaltsTheRobotQuietly) {
  ScratchFolder folder;
  // Real time: the two posture moves take seconds, so the signal comes while
  // no prompt is up.
  KinetaProcess kineta(RunArguments(folder, false), folder.Path());
  ASSERT_TRUE(kineta.Start());
  ASSERT_TRUE(kineta.WaitForModuleStart());
  ASSERT_FALSE(kineta.WaitForOutput(kContinuePrompt, KinetaProcess::Guard{1}));
  kineta.Signal(SIGINT);
  const RunResult result = kineta.Finish();

  ASSERT_FALSE(result.hung) << Describe(result);
  EXPECT_FALSE(result.outputHeldOpen) << Describe(result);
  EXPECT_TRUE(result.exited && result.exitStatus == kInterruptedStatus) << Describe(result);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(folder.Tree(), ScratchFolder::TreeWithDataFiles({}));
}

}  // namespace
}  // namespace e2e
