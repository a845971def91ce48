// A step test in real time, answered ahead of the prompts: the test starts
// while the robot still plays the second posture's last frames, so the
// recording may open on them and on the hold before the step. The analysis
// must still read the step the test made.

#include <gtest/gtest.h>

#include <string>

#include "analysis/step_metrics.h"
#include "analysis/step_record.h"
#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/session.h"

namespace e2e {
namespace {

TEST(RealTimeStep, AnsweredWhileThePostureStillPlaysIsReadFromTheHoldToTheTarget) {
  ScratchFolder folder;
  const RunResult result = RunScripted(RunArguments(folder, false), folder.Path(),
                                       Answers({"y", "0", "16", "4", "1", "30", "rt", "n"}));
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);

  tools::StepRecord record;
  std::string error;
  ASSERT_TRUE(tools::LoadStepRecord(folder.DataFile("rt"), &record, &error)) << error;
  const tools::StepMetrics m = tools::AnalyzeStep(record.frames);
  const auto& first = record.frames.front();
  SCOPED_TRACE("first frame " + std::to_string(first.measured) + " " +
               std::to_string(first.reference) + " " + std::to_string(first.pwm));
  EXPECT_TRUE(tools::HasShape(m.verdict)) << tools::VerdictText(m.verdict);
  EXPECT_EQ(m.flags & tools::kFlagStepBeforeRecording, 0u);
  EXPECT_NEAR(m.targetDeg, 30.0, 1e-3);
  // Read from the hold, the joint's angle when the test was asked for: the
  // posture's 61.5 deg give or take its sag, not the limp frames before it.
  const size_t zero = static_cast<size_t>(m.onsetMs / tools::kFrameMs);
  EXPECT_NEAR(m.startDeg, record.frames[zero].reference, 1.0);
  EXPECT_NEAR(m.stepDeg, -31.5, 2.0);
}

}  // namespace
}  // namespace e2e
