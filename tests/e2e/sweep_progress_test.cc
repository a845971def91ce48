// A sweep on a real terminal: its progress line shows on stderr there, while
// stdout, sent to a file, holds the table and nothing else.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/tmux_terminal.h"
#include "tests/support/kineta_process.h"

namespace e2e {
namespace {

constexpr TmuxTerminal::Guard kGuard{120};

TEST(SweepProgress, ATerminalSeesTheProgressLineAndStdoutOnlyTheTable) {
  if (!TmuxTerminal::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchFolder folder;
  TmuxTerminal terminal(folder.Path() + "/tmux.socket");
  const char* script =
      "cd \"$2\" && \"$1\" sweep --joint RFLEG_J1 --p 8,16,32 --target 20 --jobs 2 > table.txt; "
      "printf 'finished > '; exec sleep 600";
  ASSERT_TRUE(terminal.Start({"sh", "-c", script, "sh", kineta_test::KinetaPath(), folder.Path()},
                             160, 20));
  ASSERT_TRUE(terminal.WaitForPrompt("finished > ", kGuard));

  const std::vector<std::string> screen = terminal.Screen();
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(screen[0].rfind("kineta sweep: 3/3 sessions, ", 0), 0u) << screen[0];
  EXPECT_NE(screen[0].find(" s left"), std::string::npos) << screen[0];
  const std::string table = ReadWholeFile(folder.Path() + "/table.txt");
  // The ranking line, then the table's header.
  EXPECT_EQ(table.rfind("ranked by itae_ms_s", 0), 0u) << table;
  EXPECT_NE(table.find("\nfile "), std::string::npos) << table;
  EXPECT_EQ(table.find("sessions"), std::string::npos) << table;
  EXPECT_EQ(table.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace e2e
