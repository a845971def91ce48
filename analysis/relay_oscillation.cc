/*
 * Measures the steady oscillation of a relay test from the recorded reference and angle. The
 * upward switches of the reference cut the record into cycles, the start-up cycles are dropped,
 * and the rest give the mean period, amplitude and ultimate gain. A second pass over the switches
 * in both directions then averages how late each came after the angle's crossing.
 */
#include "analysis/relay_oscillation.h"

#include <algorithm>
#include <numbers>
#include <vector>

namespace tools {
namespace {

// Frames at which the reference switches up to centre + d.
std::vector<size_t> UpwardSwitches(const ProbeRecord& record, double centre) {
  std::vector<size_t> switches;
  const std::vector<ProbeFrame>& f = record.frames;
  for (size_t k = 1; k < f.size(); ++k) {
    // The lower test includes the centre, so a first rise from the held angle counts too. Frame k
    // is the first one at the upper level.
    if (f[k - 1].referenceDeg <= centre && f[k].referenceDeg > centre) switches.push_back(k);
  }
  return switches;
}

// The frame `to` is left out, as it opens the next cycle; `from` must be a valid frame.
double PeakToPeak(const std::vector<ProbeFrame>& frames, size_t from, size_t to) {
  double low = frames[from].angleDeg, high = low;
  for (size_t k = from; k < to; ++k) {
    low = std::min(low, frames[k].angleDeg);
    high = std::max(high, frames[k].angleDeg);
  }
  return high - low;
}

// Frames from the angle's last crossing of the centre before the switch at
// `turn` (interpolated between rows) to the switch; the switch's direction
// says which crossing called for it. Negative when none is found.
double SwitchDelay(const std::vector<ProbeFrame>& f, size_t from, size_t turn, double centre) {
  // The reference goes up because the angle fell below the centre, so an upward switch looks for a
  // downward crossing, and the reverse.
  const bool up = f[turn].referenceDeg > centre;
  for (size_t k = turn; k > from && k > 0; --k) {
    const double before = f[k - 1].angleDeg - centre;
    const double after = f[k].angleDeg - centre;
    const bool crossed = up ? (before >= 0 && after < 0) : (before <= 0 && after > 0);
    if (!crossed) continue;
    // With 0.3 deg before and -0.1 after, share is 0.75; for k - 1 = 40 and a turn at 43 the delay
    // is 43 - 40.75 = 2.25 frames. The signs differ, so the divisor is never zero.
    const double share = before / (before - after);
    return static_cast<double>(turn) - (static_cast<double>(k - 1) + share);
  }
  return -1;
}

// The mean delay over every switch (up and down) after the start-up.
double MeanSwitchDelay(const ProbeRecord& record, double centre, size_t fromFrame) {
  const std::vector<ProbeFrame>& f = record.frames;
  size_t previous = fromFrame;
  double sum = 0;
  int count = 0;
  for (size_t k = fromFrame + 1; k < f.size(); ++k) {
    if (f[k].referenceDeg == f[k - 1].referenceDeg) continue;
    const double delay = SwitchDelay(f, previous, k, centre);
    // Moved on even if no crossing is found, so each search stays within the stretch since the
    // last switch.
    previous = k;
    if (delay < 0) continue;
    sum += delay;
    ++count;
  }
  // Zero also stands for no crossing found at all.
  return count > 0 ? sum / count : 0;
}

}  // namespace

bool MeasureRelayOscillation(const ProbeRecord& record, const ProbeShape& shape,
                             RelayOscillation* relay, std::string* error) {
  *relay = RelayOscillation{};
  relay->heightDeg = shape.amplitudeDeg;
  const std::vector<size_t> switches = UpwardSwitches(record, shape.centreDeg);
  // Converted to int before subtracting, so few switches give a negative count, not a huge
  // unsigned one. Two cycles need five upward switches.
  const int cycles = static_cast<int>(switches.size()) - 1 - kRelayStartCycles;
  if (cycles < 2) {
    *error = "the relay switched " + std::to_string(switches.size()) +
             " times up: too few cycles to measure after the first " +
             std::to_string(kRelayStartCycles) + " (a longer test, or more P)";
    return false;
  }
  const size_t first = kRelayStartCycles;
  double sumPeakToPeak = 0;
  for (size_t c = first; c + 1 < switches.size(); ++c) {
    sumPeakToPeak += PeakToPeak(record.frames, switches[c], switches[c + 1]);
  }
  relay->cycles = cycles;
  // Switches at 10, 35, 60, 85 and 110 leave two cycles from 60 to 110: 25 frames each, or 0.2 s
  // at 0.008 s a frame.
  relay->periodS = static_cast<double>(switches.back() - switches[first]) * record.frameS / cycles;
  relay->amplitudeDeg = sumPeakToPeak / cycles / 2;
  // Tested before the division below; written as a negation, it refuses NaN as well.
  if (!(relay->amplitudeDeg > 0)) {
    *error = "the angle does not move under the relay";
    return false;
  }
  relay->ultimateGain = 4 * relay->heightDeg / (std::numbers::pi * relay->amplitudeDeg);
  relay->switchDelayFrames = MeanSwitchDelay(record, shape.centreDeg, switches[first]);
  return true;
}

}  // namespace tools
