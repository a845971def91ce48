// Verdicts of whole sessions on the simulated robot, as an operator reads
// them with analyze: the runs whose old verdicts said the opposite of what the
// joint did.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cli_process.h"

namespace {

struct SessionCase {
  const char* name;
  const char* answers;  // the dialogue, printf format
  const char* seed;
  const char* verdicts;  // the verdicts allowed, '|' between them
  const char* flagsAbsent;
};

// The verdict and flags cells of analyze's csv row for one file.
struct Row {
  std::string verdict, flags;
};

Row VerdictOf(const std::string& csv) {
  const size_t line = csv.find('\n');
  const std::string header = csv.substr(0, line);
  const std::string row = csv.substr(line + 1, csv.find('\n', line + 1) - line - 1);
  // verdict and flags are the last two columns and hold no commas.
  const size_t last = row.rfind(',');
  const size_t before = row.rfind(',', last - 1);
  return {row.substr(before + 1, last - before - 1), row.substr(last + 1)};
}

TEST(VerdictSession, RunsOnceCalledSettledOrFlaggedWronglyReadWhatTheJointDid) {
  const SessionCase kCases[] = {
      // P 64 I 0 D 1 on RFLEG_J1, 58 deg, seed 2: it swung 1.4 deg in its last
      // half second; with the derivative filter the angle holds but the duty
      // buzzes at 20 % mean and 59 reversals a second.
      {"hunting_at_p64", "y\\n0\\n64\\n0\\n1\\n58\\nrun\\nn\\n", "2", "hunting|chattering", ""},
      // RFLEG_J3 P32 I4 D2 to 60 deg: the duty swings +-80 % and the angle 0.9 deg.
      {"buzzing_rfleg_j3", "y\\n2\\n32\\n4\\n2\\n60\\nrun\\nn\\n", "1", "hunting|chattering", ""},
      // One frame at full duty is no saturation.
      {"one_frame_at_full_duty", "y\\n2\\n16\\n4\\n1\\n33\\nrun\\nn\\n", "1", "settled",
       "saturated"},
      // The joint comes back from hanging limp in the first frames, then holds
      // still until the step: not moving at the step.
      {"default_gains_still_before_the_step", "y\\n0\\n16\\n4\\n1\\n20\\nrun\\nn\\n", "1",
       "settled", "moving_at_start"},
  };
  for (const SessionCase& c : kCases) {
    cli::CliFolder folder(std::string("verdict-") + c.name);
    // The robot these runs were found on: every servo alike, on a supply that
    // does not sag. With the spread, a seed is another robot, whose servo may
    // not buzz where this one does.
    std::ofstream(folder.Path() / "alike.toml") << "[effects]\nservo_spread = false\n"
                                                   "supply_sag = false\n";
    const cli::Finished run = folder.Shell(std::string("printf '") + c.answers +
                                           "' | \"$KINETA\" run --fast --robot alike.toml --seed " +
                                           c.seed + " > /dev/null");
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    const cli::Finished analyzed =
        folder.Kineta("analyze --format csv storage/KINETA/MW/DATA/P/run");
    ASSERT_EQ(analyzed.status, 0) << c.name << ": " << analyzed.err;
    const Row row = VerdictOf(analyzed.out);
    const std::string allowed = std::string("|") + c.verdicts + "|";
    EXPECT_NE(allowed.find("|" + row.verdict + "|"), std::string::npos)
        << c.name << ": " << analyzed.out;
    if (*c.flagsAbsent != '\0') {
      EXPECT_EQ(row.flags.find(c.flagsAbsent), std::string::npos) << c.name << ": " << row.flags;
    }
  }
}

}  // namespace
