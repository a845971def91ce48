#include "analysis/frame_interpolation.h"

#include <algorithm>
#include <cmath>

namespace tools {
namespace {

// First index of the four-point stencil for the interval [k, k+1].
size_t StencilStart(size_t first, size_t last, size_t k) {
  if (last - first < 3) return first;
  const size_t wanted = k > first ? k - 1 : first;
  return std::min(wanted, last - 3);
}

constexpr int kBisectionSteps = 50;

}  // namespace

double InterpolateAt(const std::vector<double>& y, size_t first, size_t last, double x) {
  const size_t k = std::min(static_cast<size_t>(std::floor(x)), last > first ? last - 1 : first);
  if (last - first < 1) return y[first];
  if (last - first < 3) {  // too few samples for a cubic: a straight line
    const double f = x - static_cast<double>(k);
    return y[k] + f * (y[k + 1] - y[k]);
  }
  // Lagrange cubic through the stencil's four samples.
  const size_t s = StencilStart(first, last, k);
  double value = 0;
  for (size_t i = s; i < s + 4; ++i) {
    double weight = 1;
    for (size_t j = s; j < s + 4; ++j) {
      if (j != i) {
        weight *= (x - static_cast<double>(j)) / (static_cast<double>(i) - static_cast<double>(j));
      }
    }
    value += weight * y[i];
  }
  return value;
}

double CrossingBetween(const std::vector<double>& y, size_t first, size_t last, size_t k,
                       double level) {
  double lo = static_cast<double>(k);
  double hi = lo + 1;
  const double below = y[k] - level;
  if (below == 0) return lo;
  if (y[k + 1] - level == 0) return hi;
  // The cubic may wiggle, but it meets both samples, so bisection on the sign
  // change finds a crossing inside the interval.
  for (int n = 0; n < kBisectionSteps; ++n) {
    const double mid = 0.5 * (lo + hi);
    const double v = InterpolateAt(y, first, last, mid) - level;
    if ((v < 0) == (below < 0)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return 0.5 * (lo + hi);
}

double PeakAround(const std::vector<double>& y, size_t first, size_t last, size_t k) {
  if (k <= first || k >= last) return y[k];
  const double curvature = y[k - 1] - 2 * y[k] + y[k + 1];
  if (curvature >= 0) return y[k];
  const double slope = 0.5 * (y[k + 1] - y[k - 1]);
  return y[k] - slope * slope / (2 * curvature);
}

}  // namespace tools
