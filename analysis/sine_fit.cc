/*
 * Fits a constant, a cosine, a sine and a slope to evenly spaced samples by least squares, and
 * makes one frequency response point from two such fits. FitResponse takes the same frames of
 * reference and angle, fits each with FitSineAt and divides the phasors. Both fits count time from
 * the window's first frame, so its starting phase cancels in the ratio.
 */
#include "analysis/sine_fit.h"

#include <Eigen/Dense>
#include <cmath>
#include <numbers>

namespace tools {

SineFit FitSineAt(const std::vector<double>& values, double frameS, double frequencyHz) {
  const double omega = 2 * std::numbers::pi * frequencyHz;
  const double span = frameS * static_cast<double>(values.size());
  auto basis = [&](size_t k, double* b) {
    const double t = frameS * static_cast<double>(k);
    b[0] = 1.0;
    b[1] = std::cos(omega * t);
    b[2] = std::sin(omega * t);
    // The slope's column centred and scaled, as well conditioned as the others.
    b[3] = (t - span / 2) / span;
  };
  // The normal equations, 4 by 4: the fit costs two passes over the values,
  // in plain arithmetic (a test build leaves Eigen's small-matrix code slow).
  double gram[4][4] = {}, moment[4] = {};
  for (size_t k = 0; k < values.size(); ++k) {
    double b[4];
    basis(k, b);
    for (int i = 0; i < 4; ++i) {
      moment[i] += b[i] * values[k];
      for (int j = 0; j < 4; ++j) gram[i][j] += b[i] * b[j];
    }
  }
  Eigen::Matrix4d g;
  Eigen::Vector4d m;
  for (int i = 0; i < 4; ++i) {
    m(i) = moment[i];
    for (int j = 0; j < 4; ++j) g(i, j) = gram[i][j];
  }
  // The solution keeps the basis order: constant, cosine, sine, slope.
  const Eigen::Vector4d c = g.ldlt().solve(m);
  double squares = 0;
  for (size_t k = 0; k < values.size(); ++k) {
    double b[4];
    basis(k, b);
    const double residual = b[0] * c(0) + b[1] * c(1) + b[2] * c(2) + b[3] * c(3) - values[k];
    squares += residual * residual;
  }
  SineFit fit;
  fit.phasor = {c(1), -c(2)};
  fit.rmsResidual = std::sqrt(squares / static_cast<double>(values.size()));
  return fit;
}

FrequencyPoint FitResponse(const std::vector<ProbeFrame>& frames, size_t first, size_t count,
                           double frameS, double frequencyHz) {
  std::vector<double> reference, angle;
  // A window that runs past the recording is cut short, not refused.
  for (size_t k = first; k < first + count && k < frames.size(); ++k) {
    reference.push_back(frames[k].referenceDeg);
    angle.push_back(frames[k].angleDeg);
  }
  FrequencyPoint point;
  point.frequencyHz = frequencyHz;
  point.fromSineFit = true;
  // Four unknowns need a fifth value to leave a residual; a shorter window returns gain, phase and
  // coherence at 0.
  if (reference.size() < 5) return point;
  const SineFit in = FitSineAt(reference, frameS, frequencyHz);
  const SineFit out = FitSineAt(angle, frameS, frequencyHz);
  if (std::abs(in.phasor) == 0) return point;
  const std::complex<double> ratio = out.phasor / in.phasor;
  // The floor keeps the logarithm finite: an angle without the sine reads -240 dB.
  point.gainDb = 20 * std::log10(std::max(std::abs(ratio), 1e-12));
  // The phase wraps at half a turn: a lag of 200 degrees comes out as +160.
  point.phaseDeg = std::arg(ratio) * 180 / std::numbers::pi;
  const double sineRms = std::abs(out.phasor) / std::sqrt(2.0);
  point.residualPct = sineRms > 0 ? 100 * out.rmsResidual / sineRms : 100;
  // The share of the angle's power (about its centre) that the sine explains.
  const double power = sineRms * sineRms;
  const double rest = out.rmsResidual * out.rmsResidual;
  // A residual of half the sine's RMS gives 1 / (1 + 0.25) = 0.8.
  point.coherence = power + rest > 0 ? power / (power + rest) : 0;
  return point;
}

}  // namespace tools
