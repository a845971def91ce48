// The operator's own view: `kineta run` in real time on a real terminal. The
// cursor waits right after each prompt, the screen holds the dialogue and the
// one "saved" line and nothing else, and the terminal settings survive.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/data_file.h"
#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/session.h"
#include "tests/e2e/tmux_terminal.h"
#include "tests/e2e/transcript.h"
#include "tests/support/kineta_process.h"

namespace e2e {
namespace {

// Wide enough that the "saved" line with its host path does not wrap.
constexpr int kWidth = 200;
constexpr int kHeight = 60;
// Real time: the two posture moves alone take about six seconds.
constexpr TmuxTerminal::Guard kPromptGuard{60};

// Runs kineta on the pane's terminal and leaves its status and the terminal
// settings before and after in files, then idles so the screen can be read.
std::vector<std::string> PaneCommand(const ScratchFolder& folder) {
  const char* script =
      "cd \"$2\" && stty -g > tty.before && \"$1\" run --storage \"$2/storage\"; "
      "echo $? > status; stty -g > tty.after; exec sleep 600";
  return {"sh", "-c", script, "sh", KinetaPath(), folder.Path()};
}

struct Exchange {
  std::string_view prompt;
  std::string answer;
};

bool WaitForFile(const std::string& path, TmuxTerminal::Guard guard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (ReadWholeFile(path).empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

TEST(RealTerminal, PromptsWaitWhereTheOperatorTypesAndNothingElseCluttersTheScreen) {
  if (!TmuxTerminal::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchFolder folder;
  TmuxTerminal terminal(folder.Path() + "/tmux.socket");
  ASSERT_TRUE(terminal.Start(PaneCommand(folder), kWidth, kHeight));

  const std::string name = "tty_run";
  const std::vector<Exchange> dialogue = {
      {kContinuePrompt, "y"},  {kJointPrompt, "0"},    {kGainPrompts[0], "16"},
      {kGainPrompts[1], "4"},  {kGainPrompts[2], "1"}, {kTargetPrompt, "30"},
      {kFileNamePrompt, name}, {kContinuePrompt, "n"},
  };
  for (const Exchange& exchange : dialogue) {
    ASSERT_TRUE(terminal.WaitForPrompt(exchange.prompt, kPromptGuard))
        << "no cursor after \"" << exchange.prompt << "\"; the screen:\n"
        << testing::PrintToString(terminal.Screen());
    ASSERT_TRUE(terminal.TypeLine(exchange.answer));
  }
  ASSERT_TRUE(WaitForFile(folder.Path() + "/tty.after", kPromptGuard)) << "kineta did not end";

  std::vector<std::string> expected = Lines(std::string(kContinuePrompt) + "y\n" + JointMenu());
  const std::vector<std::string> answered = {
      std::string(kJointPrompt) + "0",     std::string(kGainPrompts[0]) + "16",
      std::string(kGainPrompts[1]) + "4",  std::string(kGainPrompts[2]) + "1",
      std::string(kTargetPrompt) + "30",   RecordingLine("RFLEG_J1", 16, 4, 1, 30),
      std::string(kFileNamePrompt) + name, SavedLine(folder, name),
      std::string(kContinuePrompt) + "n"};
  expected.insert(expected.end(), answered.begin(), answered.end());
  EXPECT_EQ(terminal.Screen(), expected);

  EXPECT_EQ(ReadWholeFile(folder.Path() + "/status"), "0\n");
  EXPECT_EQ(ReadWholeFile(folder.Path() + "/tty.after"),
            ReadWholeFile(folder.Path() + "/tty.before"))
      << "the terminal settings changed";
  const ResponseFile file = ParseResponseFile(ReadWholeFile(folder.DataFile(name)));
  ASSERT_EQ(file.rows.size(), 256u) << file.formatError;
  EXPECT_EQ(PrintedAngle(file.rows.back().reference), ReferenceText(30));
}

// "y" typed during the first posture move answers the first prompt the moment
// it shows, with no echo after it: a line says what was taken.
TEST(RealTerminal, APromptAnsweredByTextTypedDuringTheMoveSaysSo) {
  if (!TmuxTerminal::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchFolder folder;
  TmuxTerminal terminal(folder.Path() + "/tmux.socket");
  ASSERT_TRUE(terminal.Start(PaneCommand(folder), kWidth, kHeight));
  ASSERT_TRUE(terminal.TypeLine("y"));
  ASSERT_TRUE(terminal.WaitForPrompt(kJointPrompt, kPromptGuard))
      << testing::PrintToString(terminal.Screen());
  const std::vector<std::string> screen = terminal.Screen();
  // The screen drops the blank that ends the prompt.
  std::string shownPrompt(kContinuePrompt);
  while (!shownPrompt.empty() && shownPrompt.back() == ' ') shownPrompt.pop_back();
  const auto prompt = std::find(screen.begin(), screen.end(), shownPrompt);
  ASSERT_NE(prompt, screen.end()) << testing::PrintToString(screen);
  ASSERT_NE(prompt + 1, screen.end());
  EXPECT_EQ(prompt[1], "kineta: answered with \"y\", typed ahead while the robot moved");
  ASSERT_TRUE(terminal.TypeLine(""));  // an empty joint answer is 0; then give the test up
  for (const char* answer : {"16", "4", "1", "30", "", "n"}) ASSERT_TRUE(terminal.TypeLine(answer));
  ASSERT_TRUE(WaitForFile(folder.Path() + "/tty.after", kPromptGuard)) << "kineta did not end";
  EXPECT_EQ(ReadWholeFile(folder.Path() + "/status"), "0\n");
}

}  // namespace
}  // namespace e2e
