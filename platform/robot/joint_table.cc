/*
 * Holds the fixed description of the joints in one constant array and converts between a joint's
 * index, its primitive number and its locator text. An entry's position in the array is its joint
 * index, so reordering the entries renumbers the joints and their primitives.
 */
#include "platform/robot/joint_table.h"

#include <algorithm>
#include <numbers>

namespace robot {

namespace {

// The limits below are written in degrees but stored in radians: Degrees(90.0) is about 1.571.
constexpr double Degrees(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}

constexpr JointRange kHeadTilt{Degrees(-80.0), Degrees(45.0)};
constexpr JointRange kHeadPan{Degrees(-90.0), Degrees(90.0)};
constexpr JointRange kHeadNod{Degrees(-20.0), Degrees(50.0)};
// Each of the three leg ranges serves four table entries, so a change here affects that joint on
// all four legs.
constexpr JointRange kLegFirst{Degrees(-130.0), Degrees(130.0)};
constexpr JointRange kLegSecond{Degrees(-15.0), Degrees(100.0)};
constexpr JointRange kLegThird{Degrees(-30.0), Degrees(130.0)};
constexpr JointRange kTailTilt{Degrees(-25.0), Degrees(25.0)};
constexpr JointRange kTailPan{Degrees(-45.0), Degrees(45.0)};

constexpr JointGains kHeadTiltGains{10, 4, 2, 14, 2, 15};
constexpr JointGains kHeadPanGains{8, 2, 4, 14, 2, 15};
constexpr JointGains kHeadNodGains{10, 8, 12, 14, 2, 15};
constexpr JointGains kLegFirstGains{16, 4, 1, 14, 2, 15};
constexpr JointGains kLegSecondGains{10, 4, 1, 14, 2, 15};
constexpr JointGains kLegThirdGains{16, 4, 1, 14, 2, 15};
constexpr JointGains kTailGains{};  // the tool never sets them

const std::array<JointDefinition, kJointCount> kJoints{{
    {"PRM:/r1/c1-Joint2:11", kHeadTilt, kHeadTiltGains},
    {"PRM:/r1/c1/c2-Joint2:12", kHeadPan, kHeadPanGains},
    {"PRM:/r1/c1/c2/c3-Joint2:13", kHeadNod, kHeadNodGains},
    {"PRM:/r4/c1-Joint2:41", kLegFirst, kLegFirstGains},
    {"PRM:/r4/c1/c2-Joint2:42", kLegSecond, kLegSecondGains},
    {"PRM:/r4/c1/c2/c3-Joint2:43", kLegThird, kLegThirdGains},
    {"PRM:/r2/c1-Joint2:21", kLegFirst, kLegFirstGains},
    {"PRM:/r2/c1/c2-Joint2:22", kLegSecond, kLegSecondGains},
    {"PRM:/r2/c1/c2/c3-Joint2:23", kLegThird, kLegThirdGains},
    {"PRM:/r5/c1-Joint2:51", kLegFirst, kLegFirstGains},
    {"PRM:/r5/c1/c2-Joint2:52", kLegSecond, kLegSecondGains},
    {"PRM:/r5/c1/c2/c3-Joint2:53", kLegThird, kLegThirdGains},
    {"PRM:/r3/c1-Joint2:31", kLegFirst, kLegFirstGains},
    {"PRM:/r3/c1/c2-Joint2:32", kLegSecond, kLegSecondGains},
    {"PRM:/r3/c1/c2/c3-Joint2:33", kLegThird, kLegThirdGains},
    {"PRM:/r6/c1-Joint2:61", kTailTilt, kTailGains},
    {"PRM:/r6/c2-Joint2:62", kTailPan, kTailGains},
}};

}  // namespace

const std::array<JointDefinition, kJointCount>& JointTable() {
  return kJoints;
}

int32_t PrimitiveOf(int32_t jointIndex) {
  return kFirstPrimitive + jointIndex;
}

// The upper bound is exclusive: kFirstPrimitive + kJointCount already gives an empty result, so a
// returned index always lies inside the table.
std::optional<int32_t> JointOfPrimitive(int32_t primitive) {
  if (primitive < kFirstPrimitive || primitive >= kFirstPrimitive + kJointCount) {
    return std::nullopt;
  }
  return primitive - kFirstPrimitive;
}

// Compares the whole text, so a leading part such as "PRM:/r1/c1" finds nothing.
std::optional<int32_t> JointOfLocator(std::string_view locator) {
  for (int32_t joint = 0; joint < kJointCount; ++joint) {
    if (kJoints[static_cast<size_t>(joint)].locator == locator) return joint;
  }
  return std::nullopt;
}

// Gives -90 degrees, or the nearest limit where the range excludes it: the first leg joint (-130
// to 130) rests at -90, the head tilt (-80 to 45) at -80 and the tail tilt (-25 to 25) at -25.
double RestAngle(const JointRange& range) {
  return std::clamp(-std::numbers::pi / 2.0, range.minAngle, range.maxAngle);
}

}  // namespace robot
