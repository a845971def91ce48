// The relay test's figures: the oscillation of a known loop against its own
// phase crossover, and the gain words the two rules give for a worked case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "analysis/probe_analysis.h"
#include "analysis/probe_report.h"
#include "tests/analysis/probe_signals.h"

namespace tools {
namespace {

using testing::KnownLoop;

ProbeRecord RecordOf(const testing::ProbeRows& rows) {
  ProbeRecord record;
  std::string error;
  EXPECT_TRUE(ParseProbeRecord(testing::ProbeFileText(rows), &record, &error)) << error;
  return record;
}

// The loop with the relay's own decision delay of a frame: where its phase
// lag is 180° is where a relay around it oscillates.
double RelayCrossoverHz(const KnownLoop& loop) {
  double low = 0.5, high = 30;
  for (int n = 0; n < 60; ++n) {
    const double mid = (low + high) / 2;
    const std::complex<double> h =
        loop.Response(mid) * std::polar(1.0, -2 * std::numbers::pi * mid * testing::kFrameS);
    (std::arg(h) < 0 && std::arg(h) > -std::numbers::pi + 1e-9 ? low : high) = mid;
  }
  return low;
}

TEST(RelayOscillationTest, AKnownLoopOscillatesAtItsPhaseCrossoverWithTheUltimateGain) {
  struct Case {
    double naturalHz, damping;
    int delayFrames;
  };
  for (const Case c : {Case{6, 0.35, 2}, Case{4, 0.7, 1}, Case{3, 0.5, 3}}) {
    KnownLoop loop(c.naturalHz, c.damping, c.delayFrames);
    const ProbeRecord record = RecordOf(testing::Relay(loop, 20, 3, 1500));
    ProbeAnalysis a;
    std::string error;
    ASSERT_TRUE(AnalyzeProbe(record, {}, &a, &error)) << error;
    ASSERT_EQ(a.shape.kind, ProbeKind::kRelay);
    ASSERT_TRUE(a.hasRelay);
    EXPECT_NEAR(a.relay.heightDeg, 3, 1e-6);
    const double crossover = RelayCrossoverHz(loop);
    EXPECT_NEAR(1 / a.relay.periodS, crossover, 0.1 * crossover) << c.naturalHz;
    // The describing function: the loop's gain there is 1/Ku.
    const double gain = std::abs(loop.Response(crossover));
    EXPECT_NEAR(a.relay.ultimateGain * gain, 1, 0.15) << c.naturalHz;
    EXPECT_TRUE(a.suggestions.empty());  // no gains known, no words
  }
}

TEST(RelayOscillationTest, TooFewCyclesAreRefusedWithTheReason) {
  KnownLoop loop(3, 0.5, 3);
  ProbeAnalysis a;
  std::string error;
  EXPECT_FALSE(AnalyzeProbe(RecordOf(testing::Relay(loop, 20, 3, 60)), {}, &a, &error));
  EXPECT_NE(error.find("too few cycles"), std::string::npos) << error;
}

// A leg joint's calibration (40960, 32, 12288 at shifts 14, 2, 15: a word of
// 1 is 2.5 duty/rad of P, 8 duty/(rad·s) of I, 0.375 duty·s/rad of D), a
// test at P 16 that oscillated with Ku = 1 and Tu = 0.2 s: Pu = 32, so
// Kc = 80 duty/rad.
TEST(SuggestedGainsTest, TheRulesWordsForAWorkedCase) {
  RelayOscillation relay;
  relay.ultimateGain = 1;
  relay.periodS = 0.2;
  const ServoScale leg{40960, 32, 12288, {14, 2, 15}};
  const std::vector<SuggestedGains> g = SuggestGains(relay, 16, leg);
  ASSERT_EQ(g.size(), 2u);
  // Ziegler–Nichols: Kp 48, Ti 0.1 s, Td 0.025 s: P 19.2, I 480/8 = 60, D 1.2/0.375 = 3.2.
  EXPECT_EQ(g[0].rule, "Ziegler-Nichols");
  EXPECT_DOUBLE_EQ(g[0].kp, 48);
  EXPECT_EQ(g[0].words, (std::array<int, 3>{19, 60, 3}));
  // Tyreus–Luyben: Kp 36.36, Ti 0.44 s, Td 0.0317 s: P 14.5, I 82.6/8 = 10.3, D 1.154/0.375 = 3.08.
  EXPECT_EQ(g[1].rule, "Tyreus-Luyben");
  EXPECT_EQ(g[1].words, (std::array<int, 3>{15, 10, 3}));
  EXPECT_FALSE(g[0].held || g[1].held);
}

TEST(SuggestedGainsTest, AWordBeyondSixteenBitsIsHeldAndSaysSo) {
  RelayOscillation relay;
  relay.ultimateGain = 5000;
  relay.periodS = 0.001;
  const std::vector<SuggestedGains> g = SuggestGains(relay, 64, {40960, 32, 12288, {14, 2, 15}});
  EXPECT_EQ(g[0].words[0], 65535);
  EXPECT_EQ(g[0].words[1], 65535);
  EXPECT_TRUE(g[0].held);
}

}  // namespace
}  // namespace tools

namespace tools {
namespace {

// Every CSV row has the header's columns, whatever is known of the run: a
// row one field short shifts every column after the gap in a spreadsheet.
TEST(ProbeReportTest, EveryCsvRowHasItsHeadersColumns) {
  KnownLoop loop(6, 0.35, 2);
  ProbeContext known;
  known.joint = "RFLEG_J1";
  known.hasGains = true;
  known.gains = {16, 0, 0};
  known.hasScale = true;
  known.scale = {40960, 32, 12288, {14, 2, 15}};
  std::vector<ProbeAnalysis> runs;
  for (const ProbeContext& context : {ProbeContext{}, known}) {
    for (const testing::ProbeRows& rows :
         {testing::Relay(loop, 20, 3, 600),
          testing::Drive(loop, testing::SineDwellReference({1, 4}, 5, 20))}) {
      ProbeAnalysis a;
      std::string error;
      ASSERT_TRUE(AnalyzeProbe(RecordOf(rows), context, &a, &error)) << error;
      runs.push_back(a);
    }
  }
  std::istringstream csv(FormatProbeReport(runs, ReportFormat::kCsv));
  std::string line;
  size_t columns = 0, rows = 0;
  while (std::getline(csv, line)) {
    const size_t fields = static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1;
    if (line.empty()) {
      columns = 0;  // the next table's header follows
    } else if (columns == 0) {
      columns = fields;
    } else {
      EXPECT_EQ(fields, columns) << line;
      ++rows;
    }
  }
  EXPECT_EQ(rows, 2u * 2 + 1 + 2);  // four sine points; relay rows: one unknown, two rules
}

}  // namespace
}  // namespace tools
