#pragma once
// Probe files with a known answer: a loop of known frequency response driven
// at the frame rate by the references the probe module writes, and its
// response written as the module writes its file.

#include <complex>
#include <random>
#include <string>
#include <vector>

namespace tools::testing {

inline constexpr double kFrameS = 0.008;

// A discrete second-order loop (the bilinear transform of
// ωn² / (s² + 2ζωn s + ωn²) at 8 ms, pre-warped at ωn so its resonance lies
// where asked) followed by a pure delay of `delayFrames` frames; with
// `naturalHz` 0 it is the pure delay alone.
class KnownLoop {
 public:
  KnownLoop(double naturalHz, double damping, int delayFrames);
  // The next angle for the reference in force at this frame.
  double Step(double reference);
  // The loop's exact response at `frequencyHz`.
  std::complex<double> Response(double frequencyHz) const;
  void Reset(double held);

 private:
  bool pureDelay_;
  double b_[3] = {1, 0, 0};
  double a_[3] = {1, 0, 0};
  std::vector<double> x_, y_, delayed_;
};

struct ProbeRows {
  std::vector<double> reference;
  std::vector<double> angle;
};

// Each frequency held for max(3 s, 8 periods), each starting at phase 0,
// about `held`.
std::vector<double> SineDwellReference(const std::vector<double>& frequenciesHz, double amplitude,
                                       double held);
// A linear chirp from `fromHz` to `toHz` over `durationS`.
std::vector<double> ChirpReference(double fromHz, double toHz, double durationS, double amplitude,
                                   double held);

// The loop's angle for each reference frame, started at rest at the first.
ProbeRows Drive(KnownLoop& loop, const std::vector<double>& reference);
// A relay about `held` of height `height` around the loop, `frames` long:
// the reference for each frame from the angle of the frame before.
ProbeRows Relay(KnownLoop& loop, double held, double height, size_t frames);

// Adds uniform noise of ± `noise` degrees and rounds to encoder counts.
void AddEncoderNoise(ProbeRows* rows, double noise, unsigned seed);

// The file's text: the header, then one "%.6f" row per frame (duty 0).
std::string ProbeFileText(const ProbeRows& rows);

}  // namespace tools::testing
