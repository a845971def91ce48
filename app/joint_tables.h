#pragma once
// The robot's joints as the tuning tool sees them: locators in opening order,
// the operator's menu, the two postures and the default servo gains. Every
// per-joint table is indexed by the joint index of `kJointLocators`.

#include <cstddef>
#include <cstdint>

namespace limb {

inline constexpr int kJointCount = 17;
inline constexpr int kCommandRegionCount = 2;
inline constexpr int kMenuJointCount = 12;
// Menu index + this offset = joint index: the three chain r1 joints come first.
inline constexpr int kMenuJointOffset = 3;

extern const char* const kJointLocators[kJointCount];
extern const char* const kMenuLines[kMenuJointCount];

// Postures in degrees.
extern const double kFirstPosture[kJointCount];
extern const double kSecondPosture[kJointCount];

// The six parameters of one joint's servo loop, in the order the robot API takes them.
struct GainRow {
  bool present;  // false: the joint's gains are never switched on or set
  uint16_t pgain;
  uint16_t igain;
  uint16_t dgain;
  uint16_t param4;
  uint16_t param5;
  uint16_t param6;
};

extern const GainRow kDefaultGains[kJointCount];

// The shifts the operator's own gains are applied with.
inline constexpr uint16_t kGainParam4 = 14;
inline constexpr uint16_t kGainParam5 = 2;
inline constexpr uint16_t kGainParam6 = 15;

}  // namespace limb
