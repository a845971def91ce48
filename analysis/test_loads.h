#pragma once
// The loads of a test's joint a tuner reads beside its step figures: the
// torque that holds it at its target and the largest torque of the test, N·m.
// A body or rig run has them from the body, in its journal line; for a run of
// the joints physics they are estimated from the data file's duty, with the
// built-in servo's motor (ServoParameters): τ = τs·(u − ω/ω0) within the
// current limit, ω from the measured angle's change frame to frame, the
// holding torque the mean over the last 64 frames. The estimate leaves out the
// supply's sag and each servo's spread.

#include <string>
#include <vector>

#include "analysis/run_journal.h"
#include "analysis/step_record.h"

namespace tools {

// Beyond this the robot has fallen, not leaned.
inline constexpr double kFallTiltDeg = 45.0;

struct TestLoads {
  bool measured = false;  // from the body; else estimated from the duty
  double holdingNm = 0;
  double peakNm = 0;
  std::string source;  // "body", "rig" or "duty"
};

// The loads of a run: the journal's when it has them, else from the duty.
TestLoads LoadsOfRun(const std::vector<StepFrame>& frames, const JournalEntry* entry);

TestLoads LoadsFromDuty(const std::vector<StepFrame>& frames);

}  // namespace tools
