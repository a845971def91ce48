// The time origin of the metrics, checked against the simulated servo run at
// its own 1 ms control period: a recording of 8 ms frames must give the rise
// and settling that the millisecond trace shows, counted from the instant the
// reference changed.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/step_metrics.h"
#include "sim/joint_table.h"
#include "sim/servo_model.h"
#include "tests/support/case_names.h"

namespace tools {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr int32_t kMicro = 1000000;

int32_t MicroRad(double degrees) {
  return static_cast<int32_t>(std::lround(degrees * kPi / 180.0 * kMicro));
}

double Degrees(double radians) {
  return radians * 180.0 / kPi;
}

struct ModelRun {
  std::vector<StepFrame> frames;  // as the recorder writes them
  std::vector<double> trace;      // the true angle every 1 ms from the step, degrees
};

// Holds the joint at `from` for 1 s, then steps it to `to`; 16 frames before
// the step and 240 after. The servo is the clean one: encoder noise would hide
// the millisecond a time origin is checked to.
ModelRun StepTheModel(size_t jointIndex, robot::JointGains gains, double from, double to) {
  const robot::JointDefinition& definition = robot::JointTable()[jointIndex];
  robot::ServoParameters clean;
  robot::ApplyCalibration(definition.calibration, clean);
  clean.effects = robot::ServoEffects::None();
  robot::ServoModel joint(clean, definition.range, from * kPi / 180.0);
  joint.SetGains(gains);
  joint.SwitchGain(true);
  joint.SetReference(MicroRad(from));
  for (int frame = 0; frame < 125 - 16; ++frame) joint.RunFrame(true);
  ModelRun run;
  auto record = [&] {
    const robot::ServoSample s = joint.Sample();
    run.frames.push_back(
        {Degrees(s.measuredMicroRad / 1e6), Degrees(s.referenceMicroRad / 1e6), s.pwm});
  };
  for (int frame = 0; frame < 16; ++frame) {
    joint.RunFrame(true);
    record();
  }
  joint.SetReference(MicroRad(to));
  run.trace.push_back(Degrees(joint.Angle()));
  for (int frame = 0; frame < 240; ++frame) {
    for (int tick = 0; tick < robot::ServoParameters{}.ticksPerFrame; ++tick) {
      joint.Tick(true);
      run.trace.push_back(Degrees(joint.Angle()));
    }
    record();
  }
  return run;
}

// Rise and settling of the millisecond trace, against the band the analysis used.
struct TraceFigures {
  double riseMs, settlingMs;
};

TraceFigures FiguresOf(const std::vector<double>& trace, double finalDeg, double bandDeg) {
  const double start = trace.front();
  const double move = finalDeg - start;
  auto crossing = [&](double fraction) {
    for (size_t n = 1; n < trace.size(); ++n) {
      const double a = (trace[n - 1] - start) / move, b = (trace[n] - start) / move;
      if (b >= fraction) return static_cast<double>(n - 1) + (fraction - a) / (b - a);
    }
    return -1.0;
  };
  double lastOutside = 0;
  for (size_t n = 0; n < trace.size(); ++n) {
    if (std::fabs(trace[n] - finalDeg) > bandDeg) lastOutside = static_cast<double>(n);
  }
  return {crossing(0.9) - crossing(0.1), lastOutside};
}

struct ModelCase {
  const char* name;
  size_t joint;  // whose range and calibration
  robot::JointGains gains;
  double from, to;
};

void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.name;
}

class ModelTimeOrigin : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelTimeOrigin, FramesGiveTheTimesOfTheMillisecondTrace) {
  const ModelCase& c = GetParam();
  const ModelRun run = StepTheModel(c.joint, c.gains, c.from, c.to);
  const StepMetrics m = AnalyzeStep(run.frames);
  ASSERT_EQ(m.verdict, StepVerdict::kSettled) << VerdictText(m.verdict);
  const TraceFigures truth = FiguresOf(run.trace, m.finalDeg, m.bandDeg);
  // The encoder's 0.088 degree steps limit what frames can tell (and an
  // overshoot that peaks at the band's edge between two frames cannot be seen
  // in them); a time origin one frame off would be 8 ms out.
  EXPECT_NEAR(m.riseMs, truth.riseMs, 1.0);
  EXPECT_NEAR(m.settlingMs, truth.settlingMs, 2.0);
}

const ModelCase kModelCases[] = {
    {"second_joint_gains_up", 4, {10, 4, 1, 14, 2, 15}, 0, 10},
    {"default_gains_up_20", 3, {16, 4, 1, 14, 2, 15}, 0, 20},
    {"default_gains_down", 3, {16, 4, 1, 14, 2, 15}, 10, 0},
    {"four_times_p", 3, {64, 4, 1, 14, 2, 15}, 0, 10},
    {"small_step", 3, {16, 4, 1, 14, 2, 15}, 0, 3},
};
INSTANTIATE_TEST_SUITE_P(Steps, ModelTimeOrigin, ::testing::ValuesIn(kModelCases),
                         case_names::OwnName<ModelCase>);

}  // namespace
}  // namespace tools
