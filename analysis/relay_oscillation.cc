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
    if (f[k - 1].referenceDeg <= centre && f[k].referenceDeg > centre) switches.push_back(k);
  }
  return switches;
}

double PeakToPeak(const std::vector<ProbeFrame>& frames, size_t from, size_t to) {
  double low = frames[from].angleDeg, high = low;
  for (size_t k = from; k < to; ++k) {
    low = std::min(low, frames[k].angleDeg);
    high = std::max(high, frames[k].angleDeg);
  }
  return high - low;
}

}  // namespace

bool MeasureRelayOscillation(const ProbeRecord& record, const ProbeShape& shape,
                             RelayOscillation* relay, std::string* error) {
  *relay = RelayOscillation{};
  relay->heightDeg = shape.amplitudeDeg;
  const std::vector<size_t> switches = UpwardSwitches(record, shape.centreDeg);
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
  relay->periodS = static_cast<double>(switches.back() - switches[first]) * record.frameS / cycles;
  relay->amplitudeDeg = sumPeakToPeak / cycles / 2;
  if (!(relay->amplitudeDeg > 0)) {
    *error = "the angle does not move under the relay";
    return false;
  }
  relay->ultimateGain = 4 * relay->heightDeg / (std::numbers::pi * relay->amplitudeDeg);
  return true;
}

}  // namespace tools
