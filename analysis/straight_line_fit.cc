/*
 * Centres the indices and the samples on their means, so the slope is a ratio of two sums and the
 * line passes through both means.
 */
#include "analysis/straight_line_fit.h"

#include <cmath>

namespace tools {

LineFit FitLine(const std::vector<double>& y, size_t first, size_t end) {
  LineFit fit;
  const double count = static_cast<double>(end - first);
  if (end - first < 2) {
    fit.intercept = end > first ? y[first] : 0;
    return fit;
  }
  // Mean of the indices counted from first: 5 samples give 2.
  const double meanX = (count - 1) / 2;
  double meanY = 0;
  for (size_t n = first; n < end; ++n) meanY += y[n];
  meanY /= count;
  double sxy = 0;
  double sxx = 0;
  for (size_t n = first; n < end; ++n) {
    const double dx = static_cast<double>(n - first) - meanX;
    sxy += dx * (y[n] - meanY);
    sxx += dx * dx;
  }
  fit.slope = sxy / sxx;
  fit.intercept = meanY - fit.slope * meanX;
  // Two samples lie exactly on their line and count - 2 would be 0, so sigma stays 0.
  if (end - first > 2) {
    double squares = 0;
    for (size_t n = first; n < end; ++n) {
      const double r = y[n] - fit.At(n, first);
      squares += r * r;
    }
    fit.residualSigma = std::sqrt(squares / (count - 2));
  }
  return fit;
}

}  // namespace tools
