// Crossings and peaks between frames, where the straight line is a few ms off.
#include "analysis/frame_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tools {
namespace {

std::vector<double> Samples(double (*f)(double), size_t count) {
  std::vector<double> y(count);
  for (size_t n = 0; n < count; ++n) y[n] = f(static_cast<double>(n));
  return y;
}

TEST(FrameInterpolation, ACubicIsReproducedExactlyBetweenItsSamples) {
  const auto cubic = [](double x) { return 0.5 * x * x * x - 2 * x * x + x + 3; };
  const std::vector<double> y = Samples(cubic, 8);
  for (double x : {0.0, 0.25, 1.5, 3.75, 6.9, 7.0}) {
    EXPECT_NEAR(InterpolateAt(y, 0, 7, x), cubic(x), 1e-9) << x;
  }
}

TEST(FrameInterpolation, ACrossingRightAfterAKinkUsesOnlySamplesFromTheKinkOn) {
  // Flat until index 2, then a parabola: the crossing of 0.5 is at 2 + sqrt(0.5).
  std::vector<double> y = {0, 0, 0, 1, 4, 9, 16};
  const double x = CrossingBetween(y, 2, y.size() - 1, 2, 0.5);
  EXPECT_NEAR(x, 2 + std::sqrt(0.5), 1e-9);
}

TEST(FrameInterpolation, APeakBetweenSamplesIsFoundAtTheParabolaVertex) {
  const std::vector<double> y = Samples([](double x) { return 5 - (x - 2.4) * (x - 2.4); }, 6);
  EXPECT_NEAR(PeakAround(y, 0, 5, 2), 5.0, 1e-12);
  EXPECT_DOUBLE_EQ(PeakAround(y, 0, 5, 0), y[0]);  // an end is taken as it is
}

}  // namespace
}  // namespace tools
