// kineta probe refuses what the probe module would refuse, before any
// session starts: one line naming the option and what is wrong, status 2,
// no storage folder and no kept folder made.

#include <gtest/gtest.h>

#include <algorithm>

#include "cli_process.h"

namespace {

// arguments is what follows "probe " on the command line. says is a fragment that stderr must
// contain, so a case fixes the words that matter and leaves the rest of the line free.
struct Refusal {
  const char* arguments;
  const char* says;
};

TEST(ProbeCommandTest, BadTestsAreRefusedInOneLineWithNothingRun) {
  // Each case carries --keep kept, without which the check that no kept folder appears would prove
  // nothing. Two of the figures can be worked out: RFLEG_J1 holds 59 deg, so an amplitude of 80
  // would reach 139, past its stop at 130; and 150.0 s for three dwells at 0.1 Hz is 50 s each,
  // five periods of 10 s.
  const Refusal cases[] = {
      {"--joint RFLEG_J1 --sine 1,20 --keep kept", "--sine 20 Hz is above 15 Hz"},
      {"--joint RFLEG_J1 --sine 0,1 --keep kept", "--sine 0 Hz: a frequency is above 0 Hz"},
      {"--joint RFLEG_J1 --chirp 0.5:16 --keep kept", "--chirp 16 Hz is above 15 Hz"},
      {"--joint RFLEG_J1 --chirp 2:1 --keep kept", "F1 must be above F0"},
      {"--joint RFLEG_J1 --chirp 0.5:10 --duration 0 --keep kept", "--duration 0 s: above 0 s"},
      {"--joint RFLEG_J1 --chirp 0.5:10 --duration 121 --keep kept", "at most 120 s"},
      {"--joint RFLEG_J1 --chirp 0.5 --keep kept", "F0:F1"},
      {"--joint RFLEG_J1 --sine 1 --amplitude 80 --keep kept",
       "--amplitude 80 deg takes RFLEG_J1 beyond its range: it holds 59.0 deg, its stops are "
       "-130.0 and 130.0 deg"},
      {"--joint RFLEG_J2 --relay 20 --keep kept", "--relay 20 deg takes RFLEG_J2 beyond its range"},
      {"--joint TAIL_PAN --sine 1 --amplitude 0.2 --keep kept", "at least 0.5 deg"},
      {"--joint RFLEG_J9 --sine 1 --keep kept",
       "--joint 'RFLEG_J9': not a joint; one of HEAD_TILT"},
      {"--sine 1 --keep kept", "--joint is missing"},
      {"--joint RFLEG_J1 --keep kept", "give one test"},
      {"--joint RFLEG_J1 --sine 1 --relay 3 --keep kept", "give one test"},
      {"--joint RFLEG_J1 --relay 3 --amplitude 3 --keep kept", "--amplitude goes with"},
      {"--joint RFLEG_J1 --sine 1 --duration 5 --keep kept", "--duration is the chirp's"},
      {"--joint RFLEG_J1 --sine 0.1,0.1,0.1 --keep kept", "would take 150.0 s"},
      {"--joint RFLEG_J1 --sine 1 --p 4,8 --keep kept", "--p takes one gain word"},
      {"--joint RFLEG_J1 --sine 1 --p 70000 --keep kept", "--p"},
      {"--joint RFLEG_J1 --sine 1x --keep kept", "--sine '1x': not a number"},
      {"--joint RFLEG_J1 --sine 1 --robot missing.toml --keep kept", "missing.toml"},
      {"--joint RFLEG_J1 --sine 1 --format xml --keep kept", "xml"},
      {"--joint RFLEG_J1 --sine 1 --sine 2 --keep kept", "twice"},
  };
  // All cases share this folder. A kept or storage folder made by one case would therefore also
  // fail the cases after it, and the first case reported is the one that made it.
  cli::CliFolder folder("probe-refusals");
  for (const Refusal& c : cases) {
    const cli::Finished run = folder.Kineta(std::string("probe ") + c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.arguments << "\n" << run.err;
    // Exactly one newline means the message ends its line and nothing follows it, such as a usage
    // text.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "kept")) << c.arguments;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "storage")) << c.arguments;
  }
}

TEST(ProbeCommandTest, HelpNamesEveryOption) {
  cli::CliFolder folder("probe-help");
  const cli::Finished run = folder.Kineta("probe --help");
  EXPECT_EQ(run.status, 0);
  // These are matched as plain substrings of stdout, so "--p/--i/--d" is one entry: the help has
  // to print the three gain options joined in just this way.
  for (const char* option : {"--joint", "--p/--i/--d", "--sine", "--chirp", "--duration", "--relay",
                             "--amplitude", "--keep", "--robot", "--seed", "--format"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
