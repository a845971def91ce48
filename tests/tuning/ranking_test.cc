// How runs and gain sets are ranked: only a settled run has an objective
// value, so a run that did not settle, hunts or chatters ranks after every
// settled one however small its ITAE, and a set is as good as its worst run
// over all its targets and robots.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tuning/gain_evaluator.h"
#include "tuning/search_starts.h"
#include "tuning/sweep_rows.h"

namespace tools {
namespace {

SweepRow RowOf(const std::string& name, StepVerdict verdict, double itae, int p = 16) {
  SweepRow row;
  row.run.file = name;
  row.run.metrics.verdict = verdict;
  row.run.metrics.itaeMsS = itae;
  row.run.metrics.settlingMs = verdict == StepVerdict::kSettled ? 50 : -1;
  row.context.gains = {p, 4, 1, 14, 2, 15};
  return row;
}

TEST(Ranking, OnlyASettledRunHasAnObjectiveValue) {
  for (StepVerdict v : {StepVerdict::kNotSettled, StepVerdict::kHunting, StepVerdict::kChattering,
                        StepVerdict::kNoResponse}) {
    StepMetrics m;
    m.verdict = v;
    m.itaeMsS = 0.5;
    EXPECT_FALSE(ObjectiveValue(m, Objective::kItae).has_value()) << VerdictText(v);
  }
  StepMetrics settled;
  settled.verdict = StepVerdict::kSettled;
  settled.itaeMsS = 9.0;
  EXPECT_EQ(ObjectiveValue(settled, Objective::kItae), 9.0);
}

TEST(Ranking, ASweepPutsEveryUnsettledRunAfterTheSettledOnesWhateverItsItae) {
  std::vector<SweepRow> rows = {
      RowOf("hunting_small_itae", StepVerdict::kHunting, 0.1, 1),
      RowOf("settled_slow", StepVerdict::kSettled, 12.0, 2),
      RowOf("chattering_small_itae", StepVerdict::kChattering, 0.2, 3),
      RowOf("settled_quick", StepVerdict::kSettled, 4.0, 4),
      RowOf("not_settled_small_itae", StepVerdict::kNotSettled, 0.3, 5),
  };
  SortRows(&rows, Objective::kItae);
  std::vector<std::string> order;
  for (const SweepRow& r : rows) order.push_back(r.run.file);
  EXPECT_EQ(order, (std::vector<std::string>{"settled_quick", "settled_slow", "hunting_small_itae",
                                             "chattering_small_itae", "not_settled_small_itae"}));
  EXPECT_NE(RankingHeader(Objective::kItae).find("itae_ms_s"), std::string::npos);
}

// A pool and runner that never run a session: Score needs neither.
class SetScore : public ::testing::Test {
 protected:
  LegJoint joint_;
  SessionPool pool_{"kineta", 1, {0}};
  CaseRunner runner_{joint_, pool_};
};

TEST_F(SetScore, ASetIsScoredByItsWorstRunOverTargetsAndRobots) {
  // Two targets on three robots: runs in target order, each target's robots together.
  GainEvaluator evaluator(runner_, {10, 40}, Objective::kItae, StepLimits{}, "", 3);
  std::vector<SweepRow> runs;
  for (double itae : {3.0, 5.0, 4.0, 6.0, 8.5, 7.0}) {
    runs.push_back(RowOf("r", StepVerdict::kSettled, itae));
  }
  const Evaluation e = evaluator.Score({16, 4, 1}, runs);
  EXPECT_TRUE(e.met);
  EXPECT_DOUBLE_EQ(e.worst, 8.5);
  EXPECT_EQ(e.worstTarget, 1u);
  EXPECT_EQ(e.worstRobot, 1u);
  EXPECT_DOUBLE_EQ(e.Score(), 8.5);
}

TEST_F(SetScore, OneHuntingRunOnOneRobotFailsTheSetAndScoresItAboveAnySettledSet) {
  GainEvaluator evaluator(runner_, {10}, Objective::kItae, StepLimits{}, "", 3);
  const Evaluation slow = evaluator.Score(
      {8, 4, 1}, {RowOf("a", StepVerdict::kSettled, 40.0), RowOf("b", StepVerdict::kSettled, 45.0),
                  RowOf("c", StepVerdict::kSettled, 41.0)});
  const Evaluation hunting = evaluator.Score(
      {64, 4, 1}, {RowOf("a", StepVerdict::kSettled, 1.0), RowOf("b", StepVerdict::kHunting, 0.5),
                   RowOf("c", StepVerdict::kSettled, 1.0)});
  EXPECT_FALSE(hunting.met);
  EXPECT_EQ(hunting.worstRobot, 1u);
  EXPECT_NE(hunting.failures.find("10 deg, robot 2: hunting"), std::string::npos)
      << hunting.failures;
  EXPECT_LT(slow.Score(), hunting.Score());
}

Evaluation Settled(Gains gains, double worst) {
  Evaluation e;
  e.gains = gains;
  e.met = true;
  e.worst = worst;
  return e;
}

// A set with a run that did not settle: no objective, a shortfall above any limit's.
Evaluation Unsettled(Gains gains) {
  Evaluation e;
  e.gains = gains;
  e.shortfall = 1e6;
  return e;
}

std::vector<Gains> GainsOf(const std::vector<const Evaluation*>& starts) {
  std::vector<Gains> gains;
  for (const Evaluation* e : starts) gains.push_back(e->gains);
  return gains;
}

// One grid cell: a factor of 2 on word + 1 along every axis.
constexpr std::array<double, 3> kCell = {1.0, 1.0, 1.0};

TEST(SearchStarts, TheBestSampleSetsStartAndAnUnsettledOneNeverLeads) {
  const Evaluation hunting = Unsettled({200, 40, 0});  // its ITAE was the smallest
  const Evaluation best = Settled({16, 4, 1}, 5.0);
  const Evaluation second = Settled({64, 16, 8}, 6.0);
  const Evaluation third = Settled({2, 0, 30}, 9.0);
  const std::vector<const Evaluation*> starts =
      ChooseStarts({&hunting, &third, &second, &best}, kCell, 3);
  EXPECT_EQ(GainsOf(starts),
            (std::vector<Gains>{{16, 4, 1}, {64, 16, 8}, {2, 0, 30}, {200, 40, 0}}));
}

TEST(SearchStarts, ASetWithinAGridCellOfABetterStartWaitsUntilTheFarOnesAreTaken) {
  const Evaluation best = Settled({16, 4, 1}, 5.0);
  const Evaluation beside = Settled({20, 5, 1}, 5.5);  // within a cell of the best
  const Evaluation far = Settled({128, 32, 16}, 8.0);
  const std::vector<const Evaluation*> starts = ChooseStarts({&far, &beside, &best}, kCell, 3);
  EXPECT_EQ(GainsOf(starts), (std::vector<Gains>{{16, 4, 1}, {128, 32, 16}, {20, 5, 1}}));
  // With only two wanted, the near one is left out.
  EXPECT_EQ(ChooseStarts({&far, &beside, &best}, kCell, 2).size(), 2u);
}

}  // namespace
}  // namespace tools
