#include "analysis/chirp_response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <unsupported/Eigen/FFT>

namespace tools {
namespace {

using Spectrum = std::vector<std::complex<double>>;

size_t PaddedLength(size_t n) {
  size_t length = 1;
  while (length < n) length <<= 1;
  return length;
}

// The window: flat, its last kEndTaperS (at most a tenth of the record) a
// half cosine down to 0. The start needs none: a probe's record starts at
// rest at the held angle, the first value of each column, which is taken
// off before the transform.
std::vector<double> EndTaper(size_t n, double frameS) {
  const auto taper =
      std::max<size_t>(1, std::min(n / 10, static_cast<size_t>(std::lround(kEndTaperS / frameS))));
  std::vector<double> w(n, 1.0);
  for (size_t k = 0; k < taper; ++k) {
    const double share = static_cast<double>(k + 1) / static_cast<double>(taper + 1);
    w[n - 1 - k] = 0.5 * (1 - std::cos(std::numbers::pi * share));
  }
  return w;
}

Spectrum SpectrumOf(const std::vector<double>& values, const std::vector<double>& window,
                    size_t padded) {
  // The least-squares line through the column comes off first: a joint that
  // creeps (gravity against the I term) would put its ramp's 1/f spectrum
  // into the lowest points. The sweep itself has next to nothing of a line.
  const auto n = static_cast<double>(values.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t k = 0; k < values.size(); ++k) {
    const auto x = static_cast<double>(k);
    sx += x;
    sy += values[k];
    sxx += x * x;
    sxy += x * values[k];
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double offset = (sy - slope * sx) / n;
  std::vector<double> windowed(padded, 0.0);
  for (size_t k = 0; k < values.size(); ++k) {
    windowed[k] = (values[k] - offset - slope * static_cast<double>(k)) * window[k];
  }
  Eigen::FFT<double> fft;
  Spectrum spectrum;
  fft.fwd(spectrum, windowed);
  return spectrum;
}

FrequencyPoint PointAt(const Spectrum& x, const Spectrum& y, double binHz, double frequencyHz) {
  const double centre = frequencyHz / binHz;
  const double half = std::max(1.0, centre * kSmoothingShare);
  const auto last = static_cast<long>(x.size() / 2);
  const long from = std::max(1L, std::lround(centre - half));
  const long to = std::min(last, std::lround(centre + half));
  std::complex<double> sxy = 0;
  double sxx = 0, syy = 0;
  for (long k = from; k <= to; ++k) {
    const auto i = static_cast<size_t>(k);
    sxy += std::conj(x[i]) * y[i];
    sxx += std::norm(x[i]);
    syy += std::norm(y[i]);
  }
  FrequencyPoint point;
  point.frequencyHz = frequencyHz;
  point.residualPct = std::nan("");
  point.referencePower = sxx / static_cast<double>(to - from + 1);
  if (!(sxx > 0) || !(syy > 0)) return point;
  const std::complex<double> h = sxy / sxx;
  point.gainDb = 20 * std::log10(std::max(std::abs(h), 1e-12));
  point.phaseDeg = std::arg(h) * 180 / std::numbers::pi;
  point.coherence = std::norm(sxy) / (sxx * syy);
  return point;
}

}  // namespace

std::vector<FrequencyPoint> ChirpResponse(const std::vector<ProbeFrame>& frames, double frameS,
                                          double fromHz, double toHz) {
  std::vector<FrequencyPoint> points;
  if (frames.size() < 8 || !(fromHz > 0) || !(toHz > fromHz)) return points;
  std::vector<double> reference, angle;
  for (const ProbeFrame& f : frames) {
    reference.push_back(f.referenceDeg);
    angle.push_back(f.angleDeg);
  }
  const size_t padded = PaddedLength(frames.size());
  const std::vector<double> window = EndTaper(frames.size(), frameS);
  const Spectrum x = SpectrumOf(reference, window, padded);
  const Spectrum y = SpectrumOf(angle, window, padded);
  const double binHz = 1 / (frameS * static_cast<double>(padded));
  const double nyquist = 0.5 / frameS;
  const double ratio = std::pow(2.0, 1.0 / kPointsPerOctave);
  // The grid's last point is `toHz` itself, so the top of the sweep is shown.
  const int steps = static_cast<int>(std::floor(std::log(toHz / fromHz) / std::log(ratio) + 1e-9));
  for (int k = 0; k <= steps + 1; ++k) {
    const double f = k <= steps ? fromHz * std::pow(ratio, k) : toHz;
    if (k == steps + 1 && f <= fromHz * std::pow(ratio, steps) * (1 + 1e-9)) break;
    if (f >= nyquist) break;
    points.push_back(PointAt(x, y, binHz, f));
  }
  return points;
}

}  // namespace tools
