/*
 * Checks the text FormatReport makes of one small fixed set of runs, in its CSV, JSON, narrow
 * table and wide table forms. TwoRuns supplies the rows: one with a label and a full response, one
 * with neither, so that filled and missing values are both covered. The tests search the returned
 * string for exact pieces, except JSON, which is parsed back first. The robot test extends the set
 * with a third run and changes the origins step by step, formatting again after each change.
 */
#include "analysis/metrics_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tools {
namespace {

// The first run has values whose printed form is known. The second leaves its label and most
// metrics at their defaults and carries a comma and quotes in its name, which CSV and JSON must
// escape. Both lie under runs/, the folder the narrow table drops.
std::vector<AnalyzedRun> TwoRuns() {
  AnalyzedRun settled;
  settled.file = "runs/a";
  settled.labelled = true;
  settled.label.name = "RFLEG_J1";
  settled.label.hasGains = true;
  settled.label.gains = {16, 4, 1, 14, 2, 15};
  settled.label.hasTarget = true;
  settled.label.requestedDeg = 45;
  settled.label.targetDeg = 30;
  settled.metrics.verdict = StepVerdict::kSettled;
  settled.metrics.flags = kFlagSaturated | kFlagClamped;
  settled.metrics.targetDeg = 30;
  settled.metrics.stepDeg = 30;
  // Exactly representable in binary, so it is a true tie at one decimal. The CSV test expects it
  // to come out as 52.2, not 52.3.
  settled.metrics.riseMs = 52.25;
  settled.metrics.overshootPct = 3.5;
  settled.metrics.settlingMs = 120;
  AnalyzedRun still;
  still.file = "runs/b,\"odd\"";
  still.metrics.verdict = StepVerdict::kNoResponse;
  still.metrics.stepDeg = 10;
  return {settled, still};
}

TEST(MetricsReport, CsvHasEveryColumnInItsOwnFieldAndQuotesAwkwardNames) {
  const std::string csv = FormatReport(TwoRuns(), ReportFormat::kCsv);
  // The whole first line is compared, so adding, renaming or moving a column fails here and has to
  // be a deliberate change.
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "file,joint,p,i,d,p_shift,i_shift,d_shift,requested_deg,target_deg,start_deg,"
            "final_deg,rise_ms,overshoot_pct,settling_ms,sse_deg,iae_ms,itae_ms_s,peak_pwm,"
            "saturated_pct,hunt_pp_deg,duty_mean_pct,duty_reversals_per_s,verdict,flags");
  EXPECT_NE(csv.find("runs/a,RFLEG_J1,16,4,1,14,2,15,45.00,30.00,0.00,0.00,52.2,3.5,120.0,"),
            std::string::npos)
      << csv;
  // Flags share the last field, separated by a space rather than a comma, so two flags do not add
  // a column.
  EXPECT_NE(csv.find(",settled,saturated clamped\n"), std::string::npos);
  // No label and no response: empty gains and no shape figures.
  EXPECT_NE(csv.find("\"runs/b,\"\"odd\"\"\",,,,,,,,,0.00,0.00,0.00,,,,"), std::string::npos)
      << csv;
}

TEST(MetricsReport, JsonHoldsNumbersNullsAndAFlagList) {
  // Parsing the output back proves it is valid JSON and that the quoted file name survives the
  // round trip. Missing figures must be present as null, and a run without flags must give an
  // empty array.
  const nlohmann::json rows = nlohmann::json::parse(FormatReport(TwoRuns(), ReportFormat::kJson));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["settling_ms"], 120.0);
  EXPECT_EQ(rows[0]["p"], 16);
  EXPECT_EQ(rows[0]["flags"], nlohmann::json({"saturated", "clamped"}));
  EXPECT_TRUE(rows[1]["rise_ms"].is_null());
  EXPECT_TRUE(rows[1]["p"].is_null());
  EXPECT_EQ(rows[1]["file"], "runs/b,\"odd\"");
  EXPECT_EQ(rows[1]["flags"], nlohmann::json::array());
}

TEST(MetricsReport, TheDefaultTableIsNarrowAndListsFlagsBelowTheRows) {
  const std::string table = FormatReport(TwoRuns(), ReportFormat::kTable);
  size_t from = 0;
  // Each pass measures one line in bytes without its newline. The last line must end in a newline
  // too: from then lands on table.size() and the loop stops.
  while (from < table.size()) {
    const size_t end = table.find('\n', from);
    EXPECT_LE(end - from, 120u) << table.substr(from, end - from);
    from = end + 1;
  }
  EXPECT_EQ(table.substr(0, 4), "file");
  EXPECT_NE(table.find("\na  "), std::string::npos) << table;  // the shared folder is left out
  EXPECT_NE(table.find("16/4/1"), std::string::npos);
  // Flags stand on a line of their own under the same shortened name as the row.
  EXPECT_NE(table.find("\na: saturated clamped\n"), std::string::npos);
  const size_t header = table.find("verdict");
  const size_t firstRow = table.find('\n') + 1;
  // The header line starts at offset 0, so the position of "verdict" is already its column.
  // Subtracting the start of the second line gives the column of "settled" in the first row, and
  // the two must agree for the table to be aligned.
  EXPECT_EQ(table.find("settled", firstRow) - firstRow, header);
}

TEST(MetricsReport, TheDefaultTableShowsTheHuntingSwingAndTheColumnRunsAreRankedBy) {
  // Each case names the ranking column that must appear and another that must then be left out.
  // Ranking by iae_ms, for instance, removes itae_ms_s.
  struct {
    const char* rankColumn;
    const char* absent;
  } const kCases[] = {{"itae_ms_s", "iae_ms"}, {"iae_ms", "itae_ms_s"}, {"settling_ms", "iae_ms"}};
  for (const auto& c : kCases) {
    const std::string table = FormatReport(TwoRuns(), ReportFormat::kTable, c.rankColumn);
    const std::string header = table.substr(0, table.find('\n'));
    EXPECT_NE(header.find("hunt_pp_deg"), std::string::npos) << header;
    // The spaces on both sides make this match a whole column name rather than part of a longer
    // one.
    EXPECT_NE(header.find(std::string(" ") + c.rankColumn + " "), std::string::npos) << header;
    EXPECT_EQ(header.find(std::string(" ") + c.absent + " "), std::string::npos) << header;
  }
}

// Runs of one robot say nothing of it; runs of two are each named with theirs,
// below the table, and a run the journal kept no robot for says so.
TEST(MetricsReport, RunsOfDifferentRobotsAreNamedWithTheirRobotBelowTheTable) {
  std::vector<AnalyzedRun> runs = TwoRuns();
  runs.push_back(runs[0]);
  runs[2].file = "runs/c";
  runs[0].origin = {kBuiltInRobot, "", true, 1, "servo_model", "0.1.0"};
  runs[2].origin = runs[0].origin;
  // The second run has no origin here, yet the two known origins are equal, so nothing about
  // robots is printed.
  EXPECT_EQ(FormatReport(runs, ReportFormat::kTable).find("robot"), std::string::npos);
  // A different seed alone makes it a different robot, and from then on the run without an origin
  // is listed as well.
  runs[2].origin.seed = 2;
  const std::string seeds = FormatReport(runs, ReportFormat::kTable);
  EXPECT_NE(seeds.find("runs of different robots:\n  a: built-in robot, seed 1\n"
                       "  b,\"odd\": robot not journalled\n  c: built-in robot, seed 2\n"),
            std::string::npos)
      << seeds;
  // Two files of one name tell apart by their digest.
  runs[0].origin = {"/a/heavy.toml", std::string(64, '1'), true, 1, "servo_model", "0.1.0"};
  // Same base name, different folder and digest. The report drops the folder and prints the first
  // eight digits of the digest.
  runs[2].origin = {"/b/heavy.toml", std::string(64, '2'), true, 1, "servo_model", "0.1.0"};
  const std::string files = FormatReport(runs, ReportFormat::kWideTable);
  EXPECT_NE(files.find("  a: heavy.toml (sha256 11111111), seed 1\n"), std::string::npos) << files;
  EXPECT_NE(files.find("  c: heavy.toml (sha256 22222222), seed 1\n"), std::string::npos) << files;
}

TEST(MetricsReport, TheWideTableHasEveryColumn) {
  const std::string table = FormatReport(TwoRuns(), ReportFormat::kWideTable);
  const std::string header = table.substr(0, table.find('\n'));
  for (const char* name : {"p_shift", "requested_deg", "iae_ms", "hunt_pp_deg", "flags"}) {
    EXPECT_NE(header.find(name), std::string::npos) << name;
  }
  // Unlike the narrow table, the wide one keeps the folder in the name.
  EXPECT_NE(table.find("runs/a"), std::string::npos);
}

}  // namespace
}  // namespace tools
