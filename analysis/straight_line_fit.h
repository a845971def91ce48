#pragma once
// Least-squares straight line through a run of samples, over the sample index:
// what the rest before a step and the final window are read against, so that
// a steady creep is told apart from noise and from an oscillation about it.

#include <cstddef>
#include <vector>

namespace tools {

struct LineFit {
  double slope = 0;          // per sample
  double intercept = 0;      // value at index `first`
  double residualSigma = 0;  // standard deviation of the residuals (n - 2 degrees of freedom)
  double At(size_t n, size_t first) const {
    return intercept + slope * static_cast<double>(n - first);
  }
};

// Fits y[first, end); at least two samples.
LineFit FitLine(const std::vector<double>& y, size_t first, size_t end);

}  // namespace tools
