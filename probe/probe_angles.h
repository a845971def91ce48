#pragma once
// Degrees (double, inside the probe) and micro-radians (signed 32-bit, in
// command frames and joint readings), converted in the tuning tool's fixed
// order of operations, so a frame value is the same in every build.

#include <cstdint>
#include <limits>

namespace probe {

inline constexpr double kPi = 3.141592653589793;

// Rounds toward zero; saturates at the 32-bit limits.
inline int32_t FrameValueOf(double degrees) {
  const double microRadians = degrees * kPi / 180.0 * 1000000.0;
  if (!(microRadians < static_cast<double>(std::numeric_limits<int32_t>::max()))) {
    return microRadians != microRadians ? 0 : std::numeric_limits<int32_t>::max();
  }
  if (microRadians <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(microRadians);
}

inline double DegreesOf(int32_t microRadians) {
  return static_cast<double>(microRadians) / 1000000.0 * 180.0 / kPi;
}

}  // namespace probe
