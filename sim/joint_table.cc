#include "sim/joint_table.h"

#include <algorithm>
#include <numbers>

namespace robot {

namespace {

constexpr JointRange kHeadTilt{Degrees(-80.0), Degrees(45.0)};
constexpr JointRange kHeadPan{Degrees(-90.0), Degrees(90.0)};
constexpr JointRange kHeadNod{Degrees(-20.0), Degrees(50.0)};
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

// Loads of their own: the head on its tilt and nod joints, the tail on its
// tilt joint; pan joints turn about an upright axis and carry none. Leg joints
// take theirs from the whole leg (leg_statics.h) unless that effect is off.
constexpr double kHeadTiltLoad = 0.08;  // N·m
constexpr double kHeadNodLoad = 0.04;   // N·m
constexpr double kLegLoad = 0.06;       // N·m
constexpr double kTailTiltLoad = 0.01;  // N·m
constexpr double kPanLoad = 0.0;

// The leg's first and third joints use the shared servo's calibration; its
// second joint, with less load and lower default words, and the head, which
// holds still rather than steps, have their own. The head's slow derivative
// keeps encoder noise out of its duty.
constexpr LoopCalibration kShared{ServoParameters{}.pScale, ServoParameters{}.dScale,
                                  ServoParameters{}.derivativeFilterTime};
constexpr LoopCalibration kLegSecondCalibration{65536.0, 12288.0, 0.0035};
constexpr LoopCalibration kHeadLoaded{16384.0, 1024.0, 0.016};
constexpr LoopCalibration kHeadPanCalibration{32768.0, 1024.0, 0.016};

const std::array<JointDefinition, kJointCount> kJoints{{
    {"PRM:/r1/c1-Joint2:11", kHeadTilt, kHeadTiltGains, kHeadTiltLoad, kHeadLoaded},
    {"PRM:/r1/c1/c2-Joint2:12", kHeadPan, kHeadPanGains, kPanLoad, kHeadPanCalibration},
    {"PRM:/r1/c1/c2/c3-Joint2:13", kHeadNod, kHeadNodGains, kHeadNodLoad, kHeadLoaded},
    {"PRM:/r4/c1-Joint2:41", kLegFirst, kLegFirstGains, kLegLoad, kShared},
    {"PRM:/r4/c1/c2-Joint2:42", kLegSecond, kLegSecondGains, kLegLoad, kLegSecondCalibration},
    {"PRM:/r4/c1/c2/c3-Joint2:43", kLegThird, kLegThirdGains, kLegLoad, kShared},
    {"PRM:/r2/c1-Joint2:21", kLegFirst, kLegFirstGains, kLegLoad, kShared},
    {"PRM:/r2/c1/c2-Joint2:22", kLegSecond, kLegSecondGains, kLegLoad, kLegSecondCalibration},
    {"PRM:/r2/c1/c2/c3-Joint2:23", kLegThird, kLegThirdGains, kLegLoad, kShared},
    {"PRM:/r5/c1-Joint2:51", kLegFirst, kLegFirstGains, kLegLoad, kShared},
    {"PRM:/r5/c1/c2-Joint2:52", kLegSecond, kLegSecondGains, kLegLoad, kLegSecondCalibration},
    {"PRM:/r5/c1/c2/c3-Joint2:53", kLegThird, kLegThirdGains, kLegLoad, kShared},
    {"PRM:/r3/c1-Joint2:31", kLegFirst, kLegFirstGains, kLegLoad, kShared},
    {"PRM:/r3/c1/c2-Joint2:32", kLegSecond, kLegSecondGains, kLegLoad, kLegSecondCalibration},
    {"PRM:/r3/c1/c2/c3-Joint2:33", kLegThird, kLegThirdGains, kLegLoad, kShared},
    {"PRM:/r6/c1-Joint2:61", kTailTilt, kTailGains, kTailTiltLoad, kShared},
    {"PRM:/r6/c2-Joint2:62", kTailPan, kTailGains, kPanLoad, kShared},
}};

}  // namespace

const std::array<JointDefinition, kJointCount>& JointTable() {
  return kJoints;
}

void ApplyCalibration(const LoopCalibration& calibration, ServoParameters& servo) {
  servo.pScale = calibration.pScale;
  servo.dScale = calibration.dScale;
  servo.derivativeFilterTime = calibration.derivativeFilterTime;
}

int32_t PrimitiveOf(int32_t jointIndex) {
  return kFirstPrimitive + jointIndex;
}

std::optional<int32_t> JointOfPrimitive(int32_t primitive) {
  if (primitive < kFirstPrimitive || primitive >= kFirstPrimitive + kJointCount) {
    return std::nullopt;
  }
  return primitive - kFirstPrimitive;
}

std::optional<int32_t> JointOfLocator(std::string_view locator) {
  for (int32_t joint = 0; joint < kJointCount; ++joint) {
    if (kJoints[static_cast<size_t>(joint)].locator == locator) return joint;
  }
  return std::nullopt;
}

double RestAngle(const JointRange& range) {
  return std::clamp(-std::numbers::pi / 2.0, range.minAngle, range.maxAngle);
}

}  // namespace robot
