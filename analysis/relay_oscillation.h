#pragma once
// The limit cycle of a relay test. The module switches the reference to the
// held angle + d while the angle is below the held angle and to − d while it
// is above, so the closed servo loop oscillates at the frequency where its
// phase lag is 180°. With the relay's describing function 4d/(πa), the
// outer loop's ultimate gain is
//   Ku = 4d / (π·a),
// a being the angle's amplitude about its centre, and the oscillation's
// period is the ultimate period Tu. Both are read over the cycles after the
// first two (the start-up), between upward switches of the reference: Tu as
// their mean length, a as half the mean peak-to-peak angle in each.

#include <string>

#include "analysis/probe_record.h"
#include "analysis/probe_test_shape.h"

namespace tools {

struct RelayOscillation {
  double heightDeg = 0;     // d
  double periodS = 0;       // Tu
  double amplitudeDeg = 0;  // a
  double ultimateGain = 0;  // Ku
  int cycles = 0;           // cycles measured
  // How long after the angle crossed the held angle the reference turned,
  // in frames, averaged over the measured switches: the module decides on
  // each angle only as the sensor vectors bring it. The oscillation is where
  // the servo's lag and this delay's together make 180°, so the servo's own
  // lag at 1/Tu is 180° − 360°·delay/Tu.
  double switchDelayFrames = 0;
  double ServoLagDeg(double frameS) const {
    return 180 - 360 * switchDelayFrames * frameS / periodS;
  }
};

// When the relay's delay takes more than this of the 180°, the oscillation
// says more of the delay than of the servo, and a report says so.
inline constexpr double kDelayDominatesDeg = 60;

// Cycles skipped before measuring, while the loop finds its limit cycle.
inline constexpr int kRelayStartCycles = 2;

// False with a reason when fewer than two cycles follow the start-up.
[[nodiscard]] bool MeasureRelayOscillation(const ProbeRecord& record, const ProbeShape& shape,
                                           RelayOscillation* relay, std::string* error);

}  // namespace tools
