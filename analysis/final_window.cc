#include "analysis/final_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/step_metrics.h"
#include "analysis/straight_line_fit.h"

namespace tools {
namespace {

// Below this a sign change of the duty is the D term on sensor noise around
// zero, not the servo pushing one way and then the other.
constexpr double kReversalDutyShare = 0.05;
constexpr double kFullScaleShare = 0.99;
constexpr double kHalfCycleCorrelation = -0.3;
constexpr double kWholeCycleCorrelation = 0.5;
constexpr size_t kLongestPeriodFrames = 24;

// Autocorrelation of `r` at `lag`, each lag's products averaged over their
// own count so a long lag is not shrunk towards zero.
double Correlation(const std::vector<double>& r, size_t lag, double variance) {
  double sum = 0;
  for (size_t n = 0; n + lag < r.size(); ++n) sum += r[n] * r[n + lag];
  return sum / static_cast<double>(r.size() - lag) / variance;
}

// The lag at which the correlation returns after a half cycle; 0 if it never does.
size_t PeriodOf(const std::vector<double>& r) {
  double variance = 0;
  for (double v : r) variance += v * v;
  variance /= static_cast<double>(r.size());
  if (variance <= 0) return 0;
  bool halfCycle = false;
  for (size_t lag = 1; lag <= kLongestPeriodFrames && lag + 8 <= r.size(); ++lag) {
    const double rho = Correlation(r, lag, variance);
    if (rho < kHalfCycleCorrelation) halfCycle = true;
    if (halfCycle && rho > kWholeCycleCorrelation) return lag;
  }
  return 0;
}

void ReadAngle(const std::vector<double>& y, FinalWindow* w) {
  const LineFit trend = FitLine(y, w->first, y.size());
  std::vector<double> residual;
  for (size_t n = w->first; n < y.size(); ++n) residual.push_back(y[n] - trend.At(n, w->first));
  const auto [lo, hi] = std::minmax_element(residual.begin(), residual.end());
  w->swingDeg = *hi - *lo;
  w->periodFrames = PeriodOf(residual);
  w->periodic = w->periodFrames > 0;
}

void ReadDuty(const std::vector<StepFrame>& frames, double frameMs, FinalWindow* w) {
  const double reversalDuty = kReversalDutyShare * kPwmFullScale;
  double sum = 0;
  size_t pinned = 0;
  int reversals = 0;
  for (size_t n = w->first; n < frames.size(); ++n) {
    const int duty = frames[n].pwm;
    sum += std::abs(duty);
    if (std::abs(duty) >= kFullScaleShare * kPwmFullScale) ++pinned;
    if (n == w->first) continue;
    const int before = frames[n - 1].pwm;
    const bool changedSign = (duty > 0 && before < 0) || (duty < 0 && before > 0);
    if (changedSign && std::max(std::abs(duty), std::abs(before)) >= reversalDuty) ++reversals;
  }
  const double count = static_cast<double>(frames.size() - w->first);
  w->meanDutyShare = sum / count / kPwmFullScale;
  w->fullScaleShare = static_cast<double>(pinned) / count;
  w->reversalsPerSecond = reversals / (count * frameMs / 1000.0);
}

}  // namespace

FinalWindow ReadFinalWindow(const std::vector<StepFrame>& frames, const std::vector<double>& y,
                            size_t firstAllowed, double frameMs) {
  FinalWindow w;
  const size_t tail = y.size() > kFinalWindowFrames ? y.size() - kFinalWindowFrames : 0;
  w.first = std::max(firstAllowed, tail);
  if (y.size() - w.first < 2) return w;
  ReadAngle(y, &w);
  ReadDuty(frames, frameMs, &w);
  return w;
}

}  // namespace tools
