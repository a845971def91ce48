#pragma once
// The figures a tuner reads off a closed loop's frequency response:
// - the −3 dB bandwidth: the lowest frequency at which the gain falls to
//   −3 dB of the reference (0 dB is the angle following the reference
//   exactly), linear in dB between the measured points over log frequency;
// - the phase there, interpolated alike;
// - the resonance peak: the largest gain measured, in dB, and its frequency;
// - the phase crossover: the lowest frequency at which the lag reaches 180°,
//   where a relay test oscillates.
// A figure the measured range does not reach is marked so, not guessed.

#include <vector>

#include "analysis/sine_fit.h"

namespace tools {

struct FrequencySummary {
  bool hasBandwidth = false;
  double bandwidthHz = 0;
  double phaseAtBandwidthDeg = 0;
  bool hasPeak = false;
  double peakDb = 0;
  double peakHz = 0;
  bool hasPhaseCrossover = false;
  double phaseCrossoverHz = 0;
};

inline constexpr double kBandwidthDb = -3.0;

// Sorts `points` by frequency and unwraps their phases: the first within
// ±180°, each next within 180° of the one before.
void UnwrapPhases(std::vector<FrequencyPoint>* points);

// `points` sorted and unwrapped.
FrequencySummary Summarize(const std::vector<FrequencyPoint>& points);

}  // namespace tools
