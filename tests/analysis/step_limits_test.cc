// A tuned step meets its limits only when it settled and every limit holds;
// the shortfall of a miss grows with how far it misses.
#include "analysis/step_limits.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

StepMetrics Settled() {
  StepMetrics m;
  m.verdict = StepVerdict::kSettled;
  m.overshootPct = 4;
  m.settlingMs = 120;
  m.sseDeg = -0.05;
  m.saturatedPct = 10;
  return m;
}

TEST(StepLimits, EveryLimitIsCheckedAgainstItsOwnMetric) {
  struct Case {
    const char* name;
    StepLimits limits;
    bool met;
    const char* failure;
  };
  const Case cases[] = {
      {"none", {}, true, ""},
      {"all just met", {4.0, 120.0, 0.05, 10.0}, true, ""},
      {"overshoot", {3.0, {}, {}, {}}, false, "overshoot 4 % > 3"},
      {"settling", {{}, 100.0, {}, {}}, false, "settling 120 ms > 100"},
      {"sse is a magnitude", {{}, {}, 0.04, {}}, false, "sse 0.05 deg > 0.04"},
      {"saturation", {{}, {}, {}, 5.0}, false, "saturated 10 % > 5"},
  };
  for (const Case& c : cases) {
    const LimitCheck check = CheckLimits(Settled(), c.limits);
    EXPECT_EQ(check.met, c.met) << c.name;
    EXPECT_EQ(check.failures, c.failure) << c.name;
    EXPECT_EQ(check.shortfall == 0, c.met) << c.name;
  }
}

TEST(StepLimits, ARunThatDidNotSettleFailsWhateverItsNumbers) {
  for (StepVerdict v : {StepVerdict::kNotSettled, StepVerdict::kNoResponse, StepVerdict::kNoStep}) {
    StepMetrics m = Settled();
    m.verdict = v;
    const LimitCheck check = CheckLimits(m, {});
    EXPECT_FALSE(check.met) << VerdictText(v);
    EXPECT_EQ(check.failures, VerdictText(v));
  }
}

TEST(StepLimits, AWiderMissHasALargerShortfall) {
  const StepLimits limits{{}, 100.0, {}, {}};
  StepMetrics near = Settled();
  near.settlingMs = 110;
  StepMetrics far = Settled();
  far.settlingMs = 400;
  EXPECT_LT(CheckLimits(near, limits).shortfall, CheckLimits(far, limits).shortfall);
}

// The closest set a search reports when none meets the limits must be one that
// settles: a hunting run has no settling time to compare, so it cannot count
// as nearer than a settled run that is merely slow or overshoots.
TEST(StepLimits, ARunThatDidNotSettleIsFartherThanAnySettledMiss) {
  const StepLimits limits{1.0, 10.0, 0.0, 0.0};
  StepMetrics wild = Settled();
  wild.overshootPct = 900;
  wild.settlingMs = 2048;
  wild.sseDeg = 200;
  wild.saturatedPct = 100;
  StepMetrics hunting = Settled();
  hunting.verdict = StepVerdict::kHunting;
  EXPECT_LT(CheckLimits(wild, limits).shortfall, CheckLimits(hunting, limits).shortfall);
}

}  // namespace
}  // namespace tools
