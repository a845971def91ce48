// Bad input to sweep and tune gets one clear line on stderr and status 2, and
// no session is started.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cli/cli_process.h"

namespace {

// Runs the real command once for each row of a table and checks what comes back: the status, a
// phrase on stderr, the number of newlines there and an empty stdout. A row pairs an argument
// string with a piece of the message it must draw, so a new refusal is covered by adding a row.
// The rows share one folder and run in order, so files left behind by one command would be seen by
// the next.
struct BadUse {
  // Written as for a shell: the two quotes in `--p ''` pass an empty value, which the message then
  // shows as `--p ''`.
  const char* arguments;
  // Looked for anywhere in stderr, so the wording around it may change without breaking the row.
  const char* says;
};

TEST(SweepAndTuneUsage, BadInputGetsOneClearLineAndStatus2) {
  // Several values sit just past a bound: 131 against 130 degrees, 1025 against 1024 jobs. The
  // joint matters too: -20 is within RFLEG_J1's range but below RFLEG_J2's -15. Repeats mix
  // `--p=16` with `--p 32`, so both spellings must count as one option.
  const BadUse cases[] = {
      {"sweep --joint RFLEG_J9 --target 10", "unknown joint 'RFLEG_J9' (one of RFLEG_J1"},
      {"sweep --target 10", "--joint is missing"},
      {"sweep --joint RFLEG_J1", "--target is missing"},
      {"sweep --joint RFLEG_J1 --target 10 --p ''", "--p '': an empty list"},
      {"sweep --joint RFLEG_J1 --target 10 --i 4,,8", "--i '4,,8': an empty item"},
      {"sweep --joint RFLEG_J1 --target 10 --d 0:8:x2", "must start above 0"},
      {"sweep --joint RFLEG_J1 --target 10 --p 70000", "70000 is outside 0 to 65535"},
      {"sweep --joint RFLEG_J1 --target 131",
       "131 is outside -130 to 130 degrees, the range of RFLEG_J1"},
      {"sweep --joint RFLEG_J2 --target -20", "-20 is outside -15 to 100 degrees"},
      {"sweep --joint RFLEG_J1 --target 10 --jobs 0", "--jobs '0': must be a whole number"},
      {"sweep --joint RFLEG_J1 --target 10 --format xml", "--format 'xml'"},
      {"sweep --joint RFLEG_J1 --target 10 --objective speed", "--objective 'speed'"},
      {"sweep --joint RFLEG_J1 --target 10 --frobnicate", "unknown option '--frobnicate'"},
      {"sweep --collect no-such-folder", "--collect no-such-folder: no such folder"},
      {"sweep --collect .", "--collect .: no session storage folders in it"},
      {"sweep --joint RFLEG_J1 --target 10 --p 16 --p 32", "option --p is given twice"},
      {"sweep --joint RFLEG_J1 --target 10 --p=16 --p 32", "option --p is given twice"},
      {"sweep --joint RFLEG_J1 --target 10 --target=20", "option --target is given twice"},
      {"sweep --joint RFLEG_J1 --target 10 --format csv --format json",
       "option --format is given twice"},
      {"sweep --joint RFLEG_J1 --target 10 --seed 1 --seed 2", "option --seed is given twice"},
      {"sweep --joint RFLEG_J1 --target 10 --jobs 1025", "from 1 to 1024"},
      {"tune --joint RFLEG_J1 --targets 10 --targets 20", "option --targets is given twice"},
      {"tune --joint RFLEG_J1 --targets 10 --robot a.toml --robot b.toml",
       "option --robot is given twice"},
      {"tune --joint LRLEG_J4 --targets 10", "unknown joint 'LRLEG_J4'"},
      {"tune --joint RFLEG_J1", "--targets is missing"},
      {"tune --joint RFLEG_J1 --targets ''", "--targets '': an empty list"},
      {"tune --joint RFLEG_J1 --targets 10,200", "200 is outside -130 to 130 degrees"},
      {"tune --joint RFLEG_J1 --targets 10 --max-overshoot -1", "a limit below 0 can never be met"},
      {"tune --joint RFLEG_J1 --targets 10 --max-settling=-5", "a limit below 0 can never be met"},
      {"tune --joint RFLEG_J1 --targets 10 --max-sse fast", "--max-sse 'fast': not a number"},
      {"tune --joint RFLEG_J1 --targets 10 --max-saturated nan", "not a number"},
      {"tune --joint RFLEG_J1 --targets 10 --jobs 0", "--jobs '0'"},
      {"tune --joint RFLEG_J1 --targets 10 --budget 3", "--budget '3'"},
      {"tune --joint RFLEG_J1 --targets 10 --shifts", "sets only P, I and D"},
      {"tune --joint RFLEG_J1 --targets 10 -o plot.pdf", "must end in .png or .svg"},
      {"tune --joint RFLEG_J1 --targets 10 -o no-such-folder/plot.png",
       "-o no-such-folder/plot.png: cannot write it: No such file or directory"},
      {"tune --joint RFLEG_J1 --targets 10 --format csv", "--format 'csv': table or json"},
  };
  // The `--collect .` row relies on this folder holding no session storage, so it also fails if an
  // earlier row ran a session here.
  cli::CliFolder folder("sweep-usage");
  for (const BadUse& c : cases) {
    const cli::Finished f = folder.Kineta(c.arguments);
    EXPECT_EQ(f.status, 2) << c.arguments << "\n" << f.err;
    EXPECT_NE(f.err.find(c.says), std::string::npos) << c.arguments << "\n" << f.err;
    // A usage text printed after the message would raise the count, and a message without its
    // newline would give 0.
    EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << c.arguments << "\n" << f.err;
    EXPECT_EQ(f.out, "") << c.arguments;
  }
}

}  // namespace
