#pragma once
// Reading a sampled signal between its samples. A step response is smooth
// between 8 ms frames, so a cubic through four neighbouring frames places a
// crossing or a peak within a fraction of a millisecond, where a straight
// line between two frames is off by up to a few. The stencil never reaches
// outside [first, last], so a kink such as the instant of the step (the
// first usable sample) is never smoothed over.

#include <cstddef>
#include <vector>

namespace tools {

// The signal at fractional index x (first <= x <= last).
double InterpolateAt(const std::vector<double>& y, size_t first, size_t last, double x);

// Fractional index in [k, k+1] where the signal crosses `level`, given that
// y[k] and y[k+1] lie on opposite sides of it (or one is on it).
double CrossingBetween(const std::vector<double>& y, size_t first, size_t last, size_t k,
                       double level);

// Largest value of the signal around the sample k that is a local maximum:
// the vertex of the parabola through k-1, k, k+1 (y[k] at the ends).
double PeakAround(const std::vector<double>& y, size_t first, size_t last, size_t k);

}  // namespace tools
