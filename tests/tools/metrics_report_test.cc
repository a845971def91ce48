/*
 * Formats the same two analysed runs as CSV, JSON and a text table, and looks for telling
 * fragments in each result instead of comparing the whole text. One run has ordinary numbers; the
 * other has no response and a name with a comma and quotes.
 */
#include "tools/metrics_report.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

std::vector<AnalyzedRun> TwoRuns() {
  StepMetrics settled;
  settled.verdict = StepVerdict::kSettled;
  settled.targetDeg = 30;
  settled.stepDeg = 30;
  settled.riseMs = 52.25;
  settled.overshootPct = 3.5;
  settled.settlingMs = 120;
  // Rise, overshoot and settling keep their defaults here, which must come out as empty CSV fields
  // and JSON nulls.
  StepMetrics still;
  still.verdict = StepVerdict::kNoResponse;
  still.stepDeg = 10;
  return {{"a", "joint 3 P16 I4 D1", settled}, {"b,\"odd\"", "", still}};
}

TEST(MetricsReport, CsvHasOneRowPerRunAndQuotesAwkwardNames) {
  const std::string csv = FormatReport(TwoRuns(), ReportFormat::kCsv);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "file,run,start_deg,target_deg,final_deg,rise_ms,overshoot_pct,settling_ms,sse_deg,"
            "sse_pct,iae_ms,itae_ms_s,peak_pwm,saturated_pct,verdict");
  // 52.25 is exact in binary, so one decimal rounds the tie to the even digit: 52.2, not 52.3.
  EXPECT_NE(csv.find("a,joint 3 P16 I4 D1,0.00,30.00,0.00,52.2,3.5,120.0,"), std::string::npos);
  EXPECT_NE(csv.find("\"b,\"\"odd\"\"\""), std::string::npos);
  EXPECT_NE(csv.find(",,,"), std::string::npos);  // no shape numbers without a response
  EXPECT_NE(csv.find("no response"), std::string::npos);
}

TEST(MetricsReport, JsonUsesNullForMissingNumbersAndEscapesText) {
  const std::string json = FormatReport(TwoRuns(), ReportFormat::kJson);
  EXPECT_NE(json.find("\"settling_ms\": 120.0"), std::string::npos);
  EXPECT_NE(json.find("\"rise_ms\": null"), std::string::npos);
  EXPECT_NE(json.find("\"file\": \"b,\\\"odd\\\"\""), std::string::npos);
  EXPECT_EQ(json.front(), '[');
}

TEST(MetricsReport, TableAlignsEveryRowUnderItsHeader) {
  const std::string table = FormatReport(TwoRuns(), ReportFormat::kTable);
  const size_t header = table.find("verdict");
  const size_t firstRow = table.find('\n') + 1;
  // Equal offsets from the start of their lines mean that the columns before the verdict have the
  // same width in both.
  EXPECT_EQ(table.find("settled", firstRow) - firstRow, header);
}

}  // namespace
}  // namespace tools
