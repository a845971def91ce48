// kineta analyze and kineta plot on probe files, as a user runs them: a file
// of a loop whose response is known is analysed to that response, a relay
// file journalled with its joint and gains gets the rules' gain words, a
// probe file is drawn as a Bode plot, and step and probe files together are
// refused where one document cannot hold both.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "analysis/run_journal.h"
#include "cli_process.h"
#include "tests/analysis/probe_signals.h"

namespace {

namespace fs = std::filesystem;
using tools::testing::KnownLoop;

// The stream is a temporary, closed and flushed when the statement ends, so a kineta started
// afterwards reads the whole text. It makes no folders: the parent of path must exist already.
void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

// The table's row at `hz`: gain and phase.
bool RowAt(const std::string& out, const std::string& hz, double* gain, double* phase) {
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string first;
    // The frequency is compared as text, so "1" matches neither "1.00" nor "10". A line "4 -1.5
    // -40" asked for "4" gives gain -1.5 and phase -40; a line without two numbers after the
    // frequency is passed over and the search goes on.
    if (row >> first && first == hz && row >> *gain >> *phase) return true;
  }
  return false;
}

TEST(ProbeFilesTest, AnalyzePrintsTheResponseOfAKnownLoop) {
  cli::CliFolder folder("probe-analyze");
  KnownLoop loop(6, 0.35, 2);
  Write(folder.Path() / "sine.csv",
        tools::testing::ProbeFileText(
            tools::testing::Drive(loop, tools::testing::SineDwellReference({1, 4, 8}, 5, 20))));
  const cli::Finished run = folder.Kineta("analyze sine.csv");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("sine test, amplitude 5.00 deg about 20.00 deg"), std::string::npos)
      << run.out;
  for (const char* hz : {"1", "4", "8"}) {
    double gain = 0, phase = 0;
    // An assertion, because without the row the comparisons below would run on values that were
    // not read from the table.
    ASSERT_TRUE(RowAt(run.out, hz, &gain, &phase)) << hz << " Hz in\n" << run.out;
    const std::complex<double> h = loop.Response(std::stod(hz));
    // The expected values come from the loop's own response, not from a stored table. A magnitude
    // of 0.5 is about -6.02 dB, and the 0.2 dB allowed is about 2.3 percent of the magnitude.
    EXPECT_NEAR(gain, 20 * std::log10(std::abs(h)), 0.2) << hz;
    // std::arg gives an angle from -180 to 180 degrees, so the printed phase has to be wrapped the
    // same way to match.
    EXPECT_NEAR(phase, std::arg(h) * 180 / M_PI, 2.0) << hz;
  }
  EXPECT_NE(run.out.find("resonance peak:"), std::string::npos);
}

TEST(ProbeFilesTest, AJournalledRelayFileGetsTheRulesGainWords) {
  cli::CliFolder folder("probe-relay");
  KnownLoop loop(6, 0.35, 2);
  fs::create_directories(folder.Path() / "storage/KINETA/MW/DATA/P");
  // The same file has two names here: this host path under storage, and the journal's robotPath
  // below, where /RM stands in place of the storage folder. The two must keep the same tail.
  const fs::path file = folder.Path() / "storage/KINETA/MW/DATA/P/relay.csv";
  Write(file, tools::testing::ProbeFileText(tools::testing::Relay(loop, 20, 3, 1000)));
  tools::JournalEntry entry;
  entry.robotPath = "/RM/KINETA/MW/DATA/P/relay.csv";
  // Index and name must mean the same joint; the name is the one looked for in the output below.
  entry.context.joint = 3;
  entry.context.name = "RFLEG_J1";
  entry.context.hasGains = true;
  entry.context.gains = {16, 0, 0, 14, 2, 15};
  entry.origin.robot = tools::kBuiltInRobot;
  std::string error;
  ASSERT_TRUE(tools::AppendJournalEntry((folder.Path() / "storage.journal").string(), entry,
                                        file.string(), &error))
      << error;
  // Only the bare name is given, and no relay.csv lies in the folder itself, so kineta has to find
  // it in storage.
  const cli::Finished run = folder.Kineta("analyze relay.csv");
  ASSERT_EQ(run.status, 0) << run.err;
  // The joint and gains are set only in the journal entry, so this line shows that the entry was
  // matched to the file. The first three gain words appear as 16/0/0.
  EXPECT_NE(run.out.find("relay test of RFLEG_J1 at P/I/D 16/0/0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Ziegler-Nichols"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Tyreus-Luyben"), std::string::npos) << run.out;
  const cli::Finished json = folder.Kineta("analyze --format json relay.csv");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"suggested_gains\""), std::string::npos);
}

TEST(ProbeFilesTest, PlotDrawsProbeFilesAsABodePlot) {
  cli::CliFolder folder("probe-plot");
  KnownLoop loop(6, 0.35, 2);
  Write(folder.Path() / "chirp.csv",
        tools::testing::ProbeFileText(
            tools::testing::Drive(loop, tools::testing::ChirpReference(0.5, 10, 15, 5, 20))));
  // SVG is asked for because its labels can be searched as text; finding both axis labels shows
  // that the gain and the phase are drawn.
  const cli::Finished run = folder.Kineta("plot chirp.csv -o bode.svg");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = cli::Slurp(folder.Path() / "bode.svg");
  EXPECT_NE(svg.find("gain [dB]"), std::string::npos);
  EXPECT_NE(svg.find("phase [deg]"), std::string::npos);
}

TEST(ProbeFilesTest, StepAndProbeFilesTogetherAreRefusedWhereOneDocumentCannotHoldBoth) {
  cli::CliFolder folder("probe-mixed");
  std::string step;
  // A step file of 256 tab-separated rows: 10 rows at 0.0, then 246 at 10.0.
  for (int k = 0; k < 256; ++k) step += k < 10 ? "0.0\t0.0\t0\n" : "10.0\t10.0\t0\n";
  Write(folder.Path() / "step", step);
  KnownLoop loop(6, 0.35, 2);
  Write(folder.Path() / "sine.csv", tools::testing::ProbeFileText(tools::testing::Drive(
                                        loop, tools::testing::SineDwellReference({2}, 5, 20))));
  struct Case {
    const char* arguments;
    int status;
  };
  for (const Case c : {Case{"analyze --format csv step sine.csv", 2},
                       Case{"analyze --format json step sine.csv", 2},
                       Case{"plot step sine.csv -o mixed.png", 2}}) {
    const cli::Finished run = folder.Kineta(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_NE(run.err.find("step tests and probe runs together"), std::string::npos) << run.err;
    // Empty stdout shows that the refusal comes before any part of the csv or json is printed.
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  // The default table takes the same two files that the csv and json forms refuse, so the refusal
  // depends on the output format and not on the mixture alone.
  const cli::Finished table = folder.Kineta("analyze step sine.csv");
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("sine test"), std::string::npos);
}

}  // namespace
