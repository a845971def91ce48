#pragma once
// The twelve leg joints the tuning dialogue offers, by their menu names
// ("RFLEG_J1" ... "LRLEG_J3"), with what a scripted session needs to know of
// each: the menu index to type, the joint index the robot uses, the whole
// degrees a target may take, and the default gain words of its servo loop.

#include <array>
#include <string>

namespace tools {

struct LegJoint {
  std::string name;  // menu name, e.g. "RFLEG_J1"
  int menuIndex = 0;
  int jointIndex = 0;
  int minDeg = 0;  // mechanical range, whole degrees
  int maxDeg = 0;
  std::array<int, 6> defaultGains{};  // P, I, D and their shifts
};

// Null when `name` is no menu name.
const LegJoint* FindLegJoint(const std::string& name);

// "RFLEG_J1, RFLEG_J2, ..." for error messages.
std::string LegJointNames();

// The joint whose robot joint index is `jointIndex`; null if it is no leg joint.
const LegJoint* LegJointOfIndex(int jointIndex);

}  // namespace tools
