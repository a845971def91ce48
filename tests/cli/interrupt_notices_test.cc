// What kineta says when the operator interrupts it: a test being recorded is
// named as lost, and a sweep's unfinished sessions are one line, not one
// line each.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/cli/cli_process.h"

namespace {

namespace fs = std::filesystem;
using cli::Slurp;

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Feeds `answers` to a real-time session through a fifo kept open, waits
// until stderr shows `waitFor`, lets `settle` pass and sends SIGINT.
cli::Finished InterruptSession(const cli::CliFolder& folder, const std::string& answers,
                               const std::string& waitFor, const std::string& settle) {
  return folder.Shell(
      "mkfifo in\n"
      "\"$KINETA\" run < in > out.txt 2> err.txt &\n"
      "k=$!\n"
      "exec 3> in\n"
      "printf '" +
      answers +
      "' >&3\n"
      "i=0\n"
      "until grep -q '" +
      waitFor +
      "' err.txt || [ $i -ge 600 ]; do sleep 0.05; i=$((i+1)); done\n"
      "sleep " +
      settle +
      "\n"
      "kill -INT $k; wait $k; echo $? > status.txt; exec 3>&-\n");
}

TEST(InterruptNotices, CtrlCDuringARecordingSaysTheTestIsNotSaved) {
  cli::CliFolder folder("interrupt-recording");
  (void)InterruptSession(folder, "y\\n0\\n16\\n4\\n1\\n30\\n", "recording a test", "0.5");
  const std::string err = Slurp(folder.Path() / "err.txt");
  EXPECT_EQ(Slurp(folder.Path() / "status.txt"), "130\n") << err;
  EXPECT_NE(err.find("kineta: interrupted while recording a test of RFLEG_J1 ("), std::string::npos)
      << err;
  EXPECT_NE(err.find(" of 256 frames): the modules are halted and the test is not saved\n"),
            std::string::npos)
      << err;
  EXPECT_TRUE(fs::is_empty(folder.Path() / "storage/KINETA/MW/DATA/P"));
}

TEST(InterruptNotices, AnInterruptedSweepSaysInOneLineHowManySessionsDidNotFinish) {
  cli::CliFolder folder("interrupt-sweep");
  // Ctrl-C reaches the whole process group, the sessions too: setsid makes
  // the sweep the leader of a group of its own that the test signals.
  const cli::Finished f = folder.Shell(
      "setsid \"$KINETA\" sweep --joint RFLEG_J1 --p 1:512:+1 --target 30 --jobs 2 "
      "> out.txt 2> err.txt < /dev/null &\n"
      "k=$!\n"
      "sleep 2; kill -INT -$k; wait $k; echo $? > status.txt\n");
  const std::string err = Slurp(folder.Path() / "err.txt");
  EXPECT_EQ(Slurp(folder.Path() / "status.txt"), "130\n") << err;
  EXPECT_EQ(Count(err, "not run: interrupted"), 0u) << err;
  EXPECT_EQ(Count(err, "kineta sweep: interrupted: "), 1u) << err;
  EXPECT_NE(err.find(" of 512 sessions did not run to their end; the table shows the "),
            std::string::npos)
      << err;
  EXPECT_EQ(Count(err, "\n"), 1u) << err;
}

}  // namespace
