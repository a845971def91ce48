#pragma once
// The six gain parameters of one joint's servo loop, as the gain command carries
// them: three gain words and the shift amount of each. The effective gain of a
// word is word·2^−shift, exact in floating point; shifts beyond 31 count as 31.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace robot {

struct JointGains {
  uint16_t p = 0;
  uint16_t i = 0;
  uint16_t d = 0;
  uint16_t pShift = 0;
  uint16_t iShift = 0;
  uint16_t dShift = 0;

  static constexpr uint16_t kMaxShift = 31;

  bool operator==(const JointGains&) const = default;

  static double Effective(uint16_t word, uint16_t shift) {
    const int exponent = -static_cast<int>(std::min<uint16_t>(shift, kMaxShift));
    return std::ldexp(static_cast<double>(word), exponent);
  }
  double EffectiveP() const { return Effective(p, pShift); }
  double EffectiveI() const { return Effective(i, iShift); }
  double EffectiveD() const { return Effective(d, dShift); }
};

}  // namespace robot
