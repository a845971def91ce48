#pragma once
// The robot's joints as the probe sees them: locators in opening order, the
// names the operator types, the posture the probe holds the robot in, the
// default servo gains and the mechanical ranges of the robot as built. Every
// per-joint table is indexed by the joint index of `kJointLocators`.
//
// A copy of the tuning tool's own tables, not shared with it: each module is
// a program of its own, and the two must not depend on each other.

#include <cstdint>

namespace probe {

inline constexpr int kJointCount = 17;
inline constexpr int kCommandRegionCount = 2;

extern const char* const kJointLocators[kJointCount];
extern const char* const kJointNames[kJointCount];

// The standing posture, degrees: every joint is probed about the angle it
// holds there.
extern const double kStandPosture[kJointCount];

// The six parameters of one joint's servo loop, in the order the robot API
// takes them.
struct GainRow {
  bool switchedOn;  // false: the posture leaves the joint limp (the tail)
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

// Lower and upper stop of each joint, degrees, as the robot is built. A robot
// with narrower stops is caught while the test runs: it plays a clamped
// reference, which the probe sees in the reference the robot reports.
struct JointRange {
  double minDeg;
  double maxDeg;
};
extern const JointRange kJointRanges[kJointCount];

// The joint index of `name`, or -1.
int JointIndexOf(const char* name);

}  // namespace probe
