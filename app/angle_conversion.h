#pragma once
// Degrees (double, inside the tuning tool) and micro-radians (signed 32-bit, in
// command frames and joint readings). The order of the operations is fixed, so
// every build rounds the same way: the data files must be reproducible.

#include <cstdint>
#include <limits>

namespace limb {

inline constexpr double kPi = 3.141592653589793;

// Rounds toward zero. A target beyond the 32-bit frame range saturates at its
// limits instead of overflowing; the robot clamps to the joint's range anyway.
inline int32_t FrameValueOf(double degrees) {
  const double microRadians = degrees * kPi / 180.0 * 1000000.0;
  if (microRadians >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (microRadians <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(microRadians);
}

inline double DegreesOf(int32_t microRadians) {
  return static_cast<double>(microRadians) / 1000000.0 * 180.0 / kPi;
}

}  // namespace limb
