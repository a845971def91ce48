#pragma once
// The robot's 17 joints as the virtual robot knows them: the locator each is
// opened by, the primitive it answers with, its mechanical range and the
// default gains of its servo loop. The postures the tuning tool sends all lie
// inside these ranges.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/joint_gains.h"
#include "sim/servo_model.h"

namespace robot {

inline constexpr int32_t kJointCount = 17;

// How a joint's servo turns gain words into duty, where it differs from the
// shared servo (ServoParameters): the joints carry different motors and loads,
// so the maker calibrates each kind for the gains it ships.
struct LoopCalibration {
  double pScale;                // duty per rad per unit Kp
  double dScale;                // duty per rad/s per unit Kd
  double derivativeFilterTime;  // s
};

struct JointDefinition {
  std::string_view locator;
  JointRange range;  // radians
  JointGains defaultGains;
  double gravityTorque;  // N·m, the load of the joint's own link when level
  LoopCalibration calibration;
};

// The joint's calibration in its servo's parameters.
void ApplyCalibration(const LoopCalibration& calibration, ServoParameters& servo);

// Joint index to its definition, in the order the tuning tool opens them.
const std::array<JointDefinition, kJointCount>& JointTable();

// The legs, each as its first joint's index; its second and third follow.
inline constexpr std::array<int32_t, 4> kLegFirstJoints{3, 6, 9, 12};

// Primitives are numbered from here, one per joint, so that 0 (what an
// unanswered open reply holds) and -1 (none) are never valid.
inline constexpr int32_t kFirstPrimitive = 1000;

int32_t PrimitiveOf(int32_t jointIndex);
// The joint of a primitive, if it is one of ours.
std::optional<int32_t> JointOfPrimitive(int32_t primitive);
// The joint opened by `locator`, which must match one exactly.
std::optional<int32_t> JointOfLocator(std::string_view locator);

// Where a joint lies at power-up: hanging, as gravity leaves it, or against the
// range's lower stop.
double RestAngle(const JointRange& range);

}  // namespace robot
