// The page's Bode plots get every probe file of the storage folder analysed
// as `kineta analyze` analyses it, labelled by the gains its journal line
// gives, and nothing else: step files, files that are no probe's, saves cut
// short and links out of the folder stay out.

#include "web/probe_runs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "analysis/run_journal.h"
#include "tests/analysis/probe_signals.h"

namespace {

namespace fs = std::filesystem;
using tools::testing::KnownLoop;

TEST(ProbeRunsTest, EveryProbeFileAndOnlyThoseWithTheirGains) {
  char pattern[] = "/tmp/kineta-probe-runs-XXXXXX";
  const fs::path base = ::mkdtemp(pattern);
  const fs::path storage = base / "storage";
  const fs::path data = storage / "KINETA/MW/DATA/P";
  fs::create_directories(data);
  KnownLoop loop(6, 0.35, 2);
  const std::string sine = tools::testing::ProbeFileText(
      tools::testing::Drive(loop, tools::testing::SineDwellReference({1, 4}, 5, 20)));
  std::ofstream(data / "probe.csv") << sine;
  std::ofstream(data / "relay.csv")
      << tools::testing::ProbeFileText(tools::testing::Relay(loop, 20, 3, 600));
  std::ofstream(data / "step") << "0.0\t0.0\t0\n10.0\t10.0\t0\n";
  std::ofstream(data / "notes") << "t_s,reference_deg,angle_deg,duty\nnot a row\n";
  std::ofstream(data / ".probe2.csv.4242-1.partial") << sine;
  std::ofstream(base / "outside.csv") << sine;
  fs::create_symlink(base / "outside.csv", data / "link.csv");
  tools::JournalEntry entry;
  entry.robotPath = "/RM/KINETA/MW/DATA/P/probe.csv";
  entry.context.joint = 3;
  entry.context.name = "RFLEG_J1";
  entry.context.hasGains = true;
  entry.context.gains = {16, 4, 1, 14, 2, 15};
  std::string error;
  ASSERT_TRUE(tools::AppendJournalEntry(tools::JournalPathFor(storage.string()), entry,
                                        (data / "probe.csv").string(), &error))
      << error;

  const web::RunsCatalog catalog(storage.string());
  const nlohmann::ordered_json runs = web::ProbeRunsJson(catalog, storage.string());
  ASSERT_EQ(runs.size(), 2u) << runs.dump(1);
  EXPECT_EQ(runs[0]["name"], "probe.csv");
  EXPECT_EQ(runs[0]["label"], "P/I/D 16/4/1");
  EXPECT_EQ(runs[0]["joint"], "RFLEG_J1");
  ASSERT_EQ(runs[0]["response"].size(), 2u);
  const std::complex<double> h = loop.Response(4);
  EXPECT_NEAR(runs[0]["response"][1]["gain_db"].get<double>(), 20 * std::log10(std::abs(h)), 0.2);
  EXPECT_EQ(runs[1]["name"], "relay.csv");
  EXPECT_EQ(runs[1]["test"], "relay");
  EXPECT_TRUE(runs[1]["response"].empty());
  EXPECT_EQ(runs[1]["label"], "");
  fs::remove_all(base);
}

}  // namespace
