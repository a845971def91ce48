// servo_step_table [--step DEG] [--clean] [--joint INDEX] P/I/D[:NOTE] ...: steps
// the simulated servo (sim/, with the parameters it has there; --clean: with
// every effect off) from 0 (a leg held level), once per gain triple (shifts
// 14/2/15), and prints the manual's Markdown table of what the millisecond
// trace shows: overshoot, rise to 90 %, settled within 2 % of the step around
// the target, error after 1 s. The rows after --joint INDEX use that joint's
// range and calibration (default 3, a leg's first joint).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/joint_table.h"
#include "sim/servo_model.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kHoldFrames = 125;   // 1 s at the start angle before the step
constexpr int kTraceTicks = 2000;  // 2 s after it
constexpr int kErrorAfterTicks = 1000;

struct Row {
  robot::JointGains gains;
  std::string note;
  size_t joint = 3;
};

struct Figures {
  double overshootPct, riseMs, settledMs, errorDeg;  // settledMs < 0: never
};

int32_t MicroRad(double degrees) {
  return static_cast<int32_t>(std::lround(degrees * kPi / 180.0 * 1e6));
}

Figures StepOnce(const Row& row, double stepDeg, bool clean) {
  const robot::JointDefinition& definition = robot::JointTable()[row.joint];
  robot::ServoParameters parameters;
  robot::ApplyCalibration(definition.calibration, parameters);
  if (clean) parameters.effects = robot::ServoEffects::None();
  robot::ServoModel joint(parameters, definition.range, 0.0);
  joint.SetGains(row.gains);
  joint.SwitchGain(true);
  joint.SetReference(0);
  for (int n = 0; n < kHoldFrames; ++n) joint.RunFrame(true);
  const double start = joint.Angle() * 180.0 / kPi;
  joint.SetReference(MicroRad(stepDeg));
  const double target = joint.Reference() * 180.0 / kPi;
  const double move = target - start;
  Figures f{0, -1, -1, 0};
  double lastOutside = 0;
  for (int tick = 1; tick <= kTraceTicks; ++tick) {
    joint.Tick(true);
    const double angle = joint.Angle() * 180.0 / kPi;
    const double progress = (angle - start) / move;
    if (f.riseMs < 0 && progress >= 0.9) f.riseMs = tick;
    f.overshootPct = std::max(f.overshootPct, (progress - 1.0) * 100.0);
    if (std::fabs(angle - target) > 0.02 * std::fabs(move)) lastOutside = tick;
    if (tick == kErrorAfterTicks) f.errorDeg = std::fabs(target - angle);
  }
  f.settledMs = lastOutside < kTraceTicks ? lastOutside : -1;
  return f;
}

bool ParseRow(const char* text, Row* row) {
  unsigned p = 0, i = 0, d = 0;
  int used = 0;
  if (std::sscanf(text, "%u/%u/%u%n", &p, &i, &d, &used) != 3 || p > 65535 || i > 65535 ||
      d > 65535) {
    return false;
  }
  row->gains = {
      static_cast<uint16_t>(p), static_cast<uint16_t>(i), static_cast<uint16_t>(d), 14, 2, 15};
  if (text[used] == ':') row->note = text + used + 1;
  return text[used] == '\0' || text[used] == ':';
}

std::string Cell(const char* format, double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  double stepDeg = 10.0;
  bool clean = false;
  size_t jointIndex = 3;
  std::vector<Row> rows;
  for (int n = 1; n < argc; ++n) {
    const std::string arg = argv[n];
    if (arg == "--step" && n + 1 < argc) {
      stepDeg = std::strtod(argv[++n], nullptr);
      continue;
    }
    if (arg == "--clean") {
      clean = true;
      continue;
    }
    if (arg == "--joint" && n + 1 < argc) {
      jointIndex = std::strtoul(argv[++n], nullptr, 10);
      if (jointIndex < robot::kJointCount) continue;
    }
    Row row;
    row.joint = jointIndex;
    if (jointIndex >= robot::kJointCount || !ParseRow(argv[n], &row)) {
      std::fprintf(stderr,
                   "usage: servo_step_table [--step DEG] [--clean] [--joint INDEX] "
                   "P/I/D[:NOTE] ...\n");
      return 2;
    }
    rows.push_back(row);
  }
  std::printf(
      "| gains P/I/D (shifts 14/2/15) | overshoot | rise to 90 %% | settled within 2 %% | "
      "error after 1 s |\n|---|---|---|---|---|\n");
  for (const Row& row : rows) {
    const Figures f = StepOnce(row, stepDeg, clean);
    std::printf("| %u/%u/%u%s | %s | %s | %s | %s |\n", row.gains.p, row.gains.i, row.gains.d,
                row.note.empty() ? "" : (" (" + row.note + ")").c_str(),
                Cell("%.1f %%", f.overshootPct).c_str(),
                f.riseMs < 0 ? "—" : Cell("%.0f ms", f.riseMs).c_str(),
                f.settledMs < 0 ? "—" : Cell("%.0f ms", f.settledMs).c_str(),
                Cell("%.3f°", f.errorDeg).c_str());
  }
  return 0;
}
