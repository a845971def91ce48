// metric_resolution_table: how closely each metric read from 8 ms frames of
// the encoder comes to the same figure of the true angle traced every 1 ms,
// over steps of the simulated servo (sim/, with every effect it has there:
// encoder counts and dither, play, friction) for a spread of gains, step sizes
// and noise seeds. Prints the manual's Markdown table: for each metric and each
// way of reading it between frames, the mean and the largest error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/frame_interpolation.h"
#include "analysis/step_metrics.h"
#include "sim/joint_table.h"
#include "sim/servo_model.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kHoldFrames = 125 - 16;  // 1 s at the start angle, the last 16 frames recorded
constexpr int kRecordedBefore = 16;
constexpr int kRecordedAfter = 240;

double Degrees(double radians) {
  return radians * 180.0 / kPi;
}

// Rounds to the nearest microradian: 30° becomes 523599.
int32_t MicroRad(double degrees) {
  return static_cast<int32_t>(std::lround(degrees * kPi / 180.0 * 1e6));
}

struct ModelRun {
  std::vector<tools::StepFrame> frames;  // as the recorder writes them
  std::vector<double> trace;             // the true angle every 1 ms from t = 0, degrees
};

// Holds a fresh servo at `from`, records 16 frames there, then switches the reference to `to` and
// records 240 more. The seed is set before the first frame, so the hold belongs to the seeded run
// too.
ModelRun StepTheModel(const robot::JointGains& gains, double from, double to, uint64_t seed) {
  const robot::JointRange range = robot::JointTable()[3].range;
  robot::ServoModel joint(robot::ServoParameters{}, range, from * kPi / 180.0);
  joint.SeedNoise(seed);
  joint.SetGains(gains);
  joint.SwitchGain(true);
  joint.SetReference(MicroRad(from));
  for (int frame = 0; frame < kHoldFrames; ++frame) joint.RunFrame(true);
  ModelRun run;
  auto record = [&] {
    const robot::ServoSample s = joint.Sample();
    run.frames.push_back(
        {Degrees(s.measuredMicroRad / 1e6), Degrees(s.referenceMicroRad / 1e6), s.pwm});
  };
  for (int frame = 0; frame < kRecordedBefore; ++frame) {
    joint.RunFrame(true);
    record();
  }
  joint.SetReference(MicroRad(to));
  // Taken before the first tick, so entry n of the trace is the angle n ms after the reference
  // changed. The frames, by contrast, begin 16 frames earlier.
  run.trace.push_back(Degrees(joint.Angle()));
  for (int frame = 0; frame < kRecordedAfter; ++frame) {
    // Runs the frame tick by tick, as the trace needs the angle between frames; the frame itself
    // is recorded after its last tick.
    for (int tick = 0; tick < robot::ServoParameters{}.ticksPerFrame; ++tick) {
      joint.Tick(true);
      run.trace.push_back(Degrees(joint.Angle()));
    }
    record();
  }
  return run;
}

// The figures of the 1 ms trace, against the final value and band the frames gave.
struct Truth {
  // The errors are divided by the commanded step before they are summed, which leaves iaeMs in
  // milliseconds and itaeMsS in milliseconds times seconds.
  double riseMs, overshootPct, settlingMs, iaeMs, itaeMsS;
};

Truth TruthOf(const std::vector<double>& trace, const tools::StepMetrics& m) {
  const double start = trace.front();
  const size_t last = trace.size();
  double final = 0;
  // The trace must hold at least 128 entries, or the index wraps. Rise and overshoot are measured
  // against this mean, settling against m.finalDeg.
  for (size_t n = last - 128; n < last; ++n) final += trace[n];
  final /= 128;
  const double move = final - start;
  // Progress runs from 0 at the start to 1 at the final value, whichever way the step goes. At the
  // first b to reach the fraction, a is still below it, so b - a is positive: 0.08 at 4 ms and
  // 0.12 at 5 ms put 0.1 at 4.5 ms.
  auto crossing = [&](double fraction) {
    for (size_t n = 1; n < trace.size(); ++n) {
      const double a = (trace[n - 1] - start) / move, b = (trace[n] - start) / move;
      if (b >= fraction) return static_cast<double>(n - 1) + (fraction - a) / (b - a);
    }
    return -1.0;
  };
  Truth t{crossing(0.9) - crossing(0.1), 0, 0, 0, 0};
  double peak = 0;
  for (size_t n = 0; n < trace.size(); ++n) {
    peak = std::max(peak, (trace[n] - start) / move);
    // Overwritten by each sample outside the band, so the last one stands.
    if (std::fabs(trace[n] - m.finalDeg) > m.bandDeg) t.settlingMs = static_cast<double>(n);
    const double e = std::fabs(m.targetDeg - trace[n]) / std::fabs(m.targetDeg - start);
    // Trapezoid rule: the two ends count half. With samples 1 ms apart the sum needs no further
    // scaling.
    const double weight = n == 0 || n + 1 == trace.size() ? 0.5 : 1.0;
    t.iaeMs += weight * e;
    t.itaeMsS += weight * e * static_cast<double>(n) / 1000.0;
  }
  t.overshootPct = std::max(0.0, (peak - 1) * 100);
  return t;
}

// The other readings between frames: straight lines and the largest sample.
double LinearRiseMs(const tools::StepMetrics& m, const std::vector<tools::StepFrame>& frames) {
  // Back from time to frame index: 128 ms at 8 ms a frame is frame 16.
  const size_t zero = static_cast<size_t>(m.onsetMs / tools::kFrameMs);
  const double move = m.finalDeg - m.startDeg;
  auto crossing = [&](double fraction) {
    for (size_t n = zero + 1; n < frames.size(); ++n) {
      const double a = (frames[n - 1].measured - m.startDeg) / move;
      const double b = (frames[n].measured - m.startDeg) / move;
      if (b >= fraction) return static_cast<double>(n - 1) + (fraction - a) / (b - a);
    }
    return -1.0;
  };
  // The crossings are fractional frame indices: 17.5 and 24.25 are 6.75 frames apart, 54 ms.
  return (crossing(0.9) - crossing(0.1)) * tools::kFrameMs;
}

double VertexOvershootPct(const tools::StepMetrics& m,
                          const std::vector<tools::StepFrame>& frames) {
  const size_t zero = static_cast<size_t>(m.onsetMs / tools::kFrameMs);
  std::vector<double> progress;
  for (const tools::StepFrame& f : frames) {
    // Dividing by the move makes a downward step's peak a maximum too, which the search and
    // PeakAround rely on.
    progress.push_back((f.measured - m.startDeg) / (m.finalDeg - m.startDeg));
  }
  const auto top = std::max_element(progress.begin() + static_cast<long>(zero), progress.end());
  // Samples 1.02, 1.04 and 1.03 have their vertex at about 1.0404, an overshoot of 4.04 points
  // where the largest sample gives 4.
  const double vertex = tools::PeakAround(progress, zero, progress.size() - 1,
                                          static_cast<size_t>(top - progress.begin()));
  return std::max(0.0, (vertex - 1) * 100);
}

double SampledOvershootPct(const tools::StepMetrics& m,
                           const std::vector<tools::StepFrame>& frames) {
  const size_t zero = static_cast<size_t>(m.onsetMs / tools::kFrameMs);
  const double move = m.finalDeg - m.startDeg;
  double peak = 0;
  for (size_t n = zero; n < frames.size(); ++n) {
    peak = std::max(peak, (frames[n].measured - m.startDeg) / move);
  }
  return std::max(0.0, (peak - 1) * 100);
}

// The error of one way of reading one metric, for each step size.
struct Errors {
  const char* metric;
  const char* method;
  const char* unit;
  // One slot for each step size; kSteps in main must not grow beyond four.
  double sum[4] = {}, largest[4] = {};
  int count[4] = {};
  void Add(size_t size, double error) {
    // Absolute values, so opposite errors do not cancel: -2 and 3 average 2.5.
    sum[size] += std::fabs(error);
    largest[size] = std::max(largest[size], std::fabs(error));
    ++count[size];
  }
};

}  // namespace

int main() {
  const robot::JointGains kGains[] = {{16, 4, 1, 14, 2, 15}, {10, 4, 1, 14, 2, 15},
                                      {32, 4, 2, 14, 2, 15}, {64, 4, 4, 14, 2, 15},
                                      {16, 4, 0, 14, 2, 15}, {8, 4, 1, 14, 2, 15}};
  const double kSteps[] = {3, 10, 30, 60};
  // The rows are filled by position below, so their order must match the Add calls.
  Errors errors[] = {{"rise", "cubic crossings (the code)", "ms"},
                     {"rise", "straight lines between frames", "ms"},
                     {"overshoot", "parabola through the peak's frames (the code)", "points"},
                     {"overshoot", "largest sample", "points"},
                     {"settling", "cubic crossing of the band (the code)", "ms"},
                     {"IAE", "trapezoids over frames (the code)", "%"},
                     {"ITAE", "trapezoids over frames (the code)", "%"}};
  int runs = 0;
  for (const robot::JointGains& gains : kGains) {
    for (size_t size = 0; size < std::size(kSteps); ++size) {
      for (uint64_t seed = 1; seed <= 5; ++seed) {
        const ModelRun run = StepTheModel(gains, 0, kSteps[size], seed);
        const tools::StepMetrics m = tools::AnalyzeStep(run.frames);
        // A run that did not settle is left out of every row, so the step sizes can end up with
        // different counts.
        if (m.verdict != tools::StepVerdict::kSettled) continue;
        ++runs;
        const Truth t = TruthOf(run.trace, m);
        errors[0].Add(size, m.riseMs - t.riseMs);
        errors[1].Add(size, LinearRiseMs(m, run.frames) - t.riseMs);
        errors[2].Add(size, VertexOvershootPct(m, run.frames) - t.overshootPct);
        errors[3].Add(size, SampledOvershootPct(m, run.frames) - t.overshootPct);
        errors[4].Add(size, m.settlingMs - t.settlingMs);
        // The integrals are compared as a share of the true value: 52 ms against 50 ms is 4 %.
        errors[5].Add(size, (m.iaeMs - t.iaeMs) / t.iaeMs * 100);
        errors[6].Add(size, (m.itaeMsS - t.itaeMsS) / t.itaeMsS * 100);
      }
    }
  }
  std::printf("| metric | read between frames by |");
  for (double step : kSteps) std::printf(" %.0f° steps |", step);
  std::printf("\n|---|---|");
  for (size_t n = 0; n < std::size(kSteps); ++n) std::printf("---|");
  std::printf("\n");
  for (const Errors& e : errors) {
    std::printf("| %s | %s |", e.metric, e.method);
    for (size_t n = 0; n < std::size(kSteps); ++n) {
      // No settled run of this size: a dash instead of a division by zero.
      if (e.count[n] == 0) {
        std::printf(" — |");
      } else {
        std::printf(" %.2f (%.2f) %s |", e.sum[n] / e.count[n], e.largest[n], e.unit);
      }
    }
    std::printf("\n");
  }
  // The 6 and the 5 are fixed text and must follow kGains and the seed loop.
  std::printf("\nMean error (largest) over %d settled steps: 6 gain sets, 5 noise seeds each.\n",
              runs);
  return 0;
}
