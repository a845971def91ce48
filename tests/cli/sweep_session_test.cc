// Sweeps on the simulated robot: the table, the kept files and their journal,
// and a plan run by GNU parallel that collects to the very table the sweep
// printed itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "analysis/run_journal.h"
#include "tests/cli/cli_process.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, ',')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

size_t Column(const std::vector<std::string>& header, const std::string& name) {
  for (size_t n = 0; n < header.size(); ++n) {
    if (header[n] == name) return n;
  }
  ADD_FAILURE() << "no column " << name;
  return 0;
}

TEST(SweepSession, RowsAreSortedByTheObjectiveAndKeptFilesAreLabelled) {
  cli::CliFolder folder("sweep-keep");
  const cli::Finished f = folder.Kineta(
      "sweep --joint RFLEG_J1 --p 4,64 --d 0,4 --target 20 --jobs 2 --keep kept "
      "--format csv");
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.err.find('\r'), std::string::npos) << "no progress line when stderr is a file";
  const auto rows = CsvRows(f.out);
  ASSERT_EQ(rows.size(), 5u) << f.out;
  const size_t itae = Column(rows[0], "itae_ms_s");
  const size_t verdict = Column(rows[0], "verdict");
  const size_t file = Column(rows[0], "file");
  // The settled runs first, by their objective; the others after them.
  for (size_t n = 2; n < rows.size(); ++n) {
    const bool earlierSettled = rows[n - 1][verdict] == "settled";
    const bool laterSettled = rows[n][verdict] == "settled";
    EXPECT_TRUE(earlierSettled || !laterSettled) << f.out;
    if (earlierSettled && laterSettled) {
      EXPECT_LE(std::stod(rows[n - 1][itae]), std::stod(rows[n][itae])) << f.out;
    }
  }
  // Each kept file analyses to the row the sweep printed, labelled by its journal.
  for (size_t n = 1; n < rows.size(); ++n) {
    const std::string name = rows[n][file];
    const fs::path kept = folder.Path() / "kept/KINETA/MW/DATA/P" / name;
    ASSERT_TRUE(fs::is_regular_file(kept)) << name;
    const cli::Finished analyzed = folder.Kineta("analyze --format csv " + kept.string());
    ASSERT_EQ(analyzed.status, 0) << analyzed.err;
    auto expected = rows[n];
    auto got = CsvRows(analyzed.out).at(1);
    got[file] = name;
    EXPECT_EQ(got, expected) << name;
  }
  const auto journal = tools::LoadJournal((folder.Path() / "kept.journal").string());
  ASSERT_EQ(journal.size(), 4u);
  for (const tools::JournalEntry& e : journal) {
    EXPECT_EQ(e.context.joint, 3);
    EXPECT_NEAR(e.context.targetDeg, 20.0, 1e-4);
    EXPECT_EQ(e.robotPath, "/RM/KINETA/MW/DATA/P/" + fs::path(e.path).filename().string());
  }
}

TEST(SweepSession, APlanRunByGnuParallelCollectsToTheSweepsOwnTable) {
  cli::CliFolder folder("sweep-plan");
  const std::string lists = "--joint LFLEG_J2 --p 10,40 --i 4 --d 1 --target 0,60";
  const cli::Finished inProcess = folder.Kineta("sweep " + lists + " --jobs 2");
  ASSERT_EQ(inProcess.status, 0) << inProcess.err;
  // A folder name a shell would split, glob and expand if a line left it unquoted.
  const std::string dir = "plan runs $HOME *";
  const cli::Finished plan = folder.Kineta("sweep " + lists + " --plan --keep '" + dir + "'");
  ASSERT_EQ(plan.status, 0) << plan.err;
  EXPECT_EQ(folder.Kineta("sweep " + lists + " --plan --keep '" + dir + "'").out, plan.out)
      << "a plan is deterministic";
  std::ofstream(folder.Path() / "plan.txt") << plan.out;
  const cli::Finished ran = folder.Shell("parallel --will-cite --halt now,fail=1 -j 2 < plan.txt");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(std::count(plan.out.begin(), plan.out.end(), '\n'), 4);
  const cli::Finished collected = folder.Kineta("sweep --collect '" + dir + "'");
  ASSERT_EQ(collected.status, 0) << collected.err;
  EXPECT_EQ(collected.out, inProcess.out);
  EXPECT_FALSE(fs::exists(folder.Path() / "plan runs")) << "the plan's folder is its own word";
}

TEST(SweepSession, CollectNamesASessionThatLeftNoDataFile) {
  cli::CliFolder folder("sweep-collect");
  // A session that ended at its first prompt: the folder exists, the data file does not.
  const cli::Finished ended = folder.Shell(
      "mkdir runs && printf 'n\\n' | \"$KINETA\" run --fast --storage runs/p1_i0_d0_t5");
  ASSERT_EQ(ended.status, 0) << ended.err;
  const cli::Finished collected = folder.Kineta("sweep --collect runs");
  EXPECT_EQ(collected.status, 1);
  EXPECT_NE(collected.err.find("p1_i0_d0_t5: "), std::string::npos) << collected.err;
}

}  // namespace
