// The loads of a test's joint: estimated from the duty of a joints run, taken
// from the journal for a body run, shown in a report only when a run of the
// body is in it, and a run the robot fell in flagged.

#include "analysis/test_loads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/analyzed_run.h"
#include "analysis/metrics_report.h"

namespace tools {
namespace {

// 256 frames at `pwm`, the angle moving `degreesPerFrame` each frame.
std::vector<StepFrame> Frames(int pwm, double degreesPerFrame) {
  std::vector<StepFrame> frames;
  for (int n = 0; n < 256; ++n) frames.push_back({10.0 + n * degreesPerFrame, 10.0, pwm});
  return frames;
}

struct DutyCase {
  const char* name;
  int pwm;
  double degreesPerFrame;
  double holdingNm;  // the built-in servo: 0.6 N·m stall, 8 rad/s no load, limit 1.3/1.2
};

class LoadsFromTheDuty : public ::testing::TestWithParam<DutyCase> {};

TEST_P(LoadsFromTheDuty, FollowTheMotorsTorqueAtTheJointsSpeed) {
  const TestLoads loads = LoadsFromDuty(Frames(GetParam().pwm, GetParam().degreesPerFrame));
  EXPECT_FALSE(loads.measured);
  EXPECT_EQ(loads.source, "duty");
  EXPECT_NEAR(loads.holdingNm, GetParam().holdingNm, 1e-3);
  EXPECT_NEAR(loads.peakNm, std::fabs(GetParam().holdingNm), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadsFromTheDuty,
    ::testing::Values(
        // standing still at half duty: half the stall torque
        DutyCase{"StillAtHalfDuty", 16384, 0.0, 0.300},
        DutyCase{"StillPullingBack", -8192, 0.0, -0.150},
        // turning at 2 rad/s (0.9167 deg a frame) the back-EMF takes a quarter off
        DutyCase{"TurningAtAQuarterOfNoLoadSpeed", 16384, 0.9167, 0.150},
        // reversing at full speed: the current limit, not twice the stall torque
        DutyCase{"ReversingAtFullSpeed", -32767, 3.6669, -0.650}),
    [](const ::testing::TestParamInfo<DutyCase>& c) { return std::string(c.param.name); });

JournalEntry BodyEntry(double tiltDeg) {
  JournalEntry entry;
  entry.context.joint = 5;
  entry.context.hasLoads = true;
  entry.context.holdingNm = 0.152;
  entry.context.peakNm = 0.4;
  entry.context.tiltDeg = tiltDeg;
  entry.origin.physics = "body";
  return entry;
}

TEST(TestLoads, ABodyRunTakesTheJournalsLoadsAndIsFlaggedWhenTheRobotFell) {
  const std::vector<StepFrame> frames = Frames(16384, 0.0);
  const JournalEntry standing = BodyEntry(3.0);
  const JournalEntry fallen = BodyEntry(80.0);
  const AnalyzedRun stood = AnalyzeJournalledRun("stood", frames, &standing);
  const AnalyzedRun fell = AnalyzeJournalledRun("fell", frames, &fallen);
  EXPECT_TRUE(stood.loads.measured);
  EXPECT_EQ(stood.loads.source, "body");
  EXPECT_DOUBLE_EQ(stood.loads.holdingNm, 0.152);
  EXPECT_EQ(stood.metrics.flags & kFlagFell, 0u);
  EXPECT_NE(fell.metrics.flags & kFlagFell, 0u);
  EXPECT_NE(FlagsText(fell.metrics.flags).find("fell"), std::string::npos);
}

TEST(TestLoads, AReportShowsTheLoadsOnlyWhenARunOfTheBodyIsInIt) {
  const std::vector<StepFrame> frames = Frames(16384, 0.0);
  const JournalEntry body = BodyEntry(3.0);
  const AnalyzedRun joints = AnalyzeJournalledRun("joints", frames, nullptr);
  const AnalyzedRun onBody = AnalyzeJournalledRun("body", frames, &body);
  const std::string alone = FormatReport({joints}, ReportFormat::kCsv);
  EXPECT_EQ(alone.find("holding_nm"), std::string::npos) << alone;
  const std::string both = FormatReport({joints, onBody}, ReportFormat::kCsv);
  const std::string header = both.substr(0, both.find('\n'));
  EXPECT_NE(header.find(",holding_nm,peak_nm,torque_from,verdict,flags"), std::string::npos)
      << header;
  EXPECT_NE(both.find(",0.300,0.300,duty,"), std::string::npos) << both;
  EXPECT_NE(both.find(",0.152,0.400,body,"), std::string::npos) << both;
  EXPECT_NE(FormatReport({joints, onBody}, ReportFormat::kTable).find("holding_nm"),
            std::string::npos);
}

}  // namespace
}  // namespace tools
