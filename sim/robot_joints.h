#pragma once
// The 17 joint servos of a robot description, and the loads the legs put on
// them: each frame, every leg joint's gravity load is set anew from the
// posture of its whole leg (leg_statics.h), while the chain_gravity effect is
// on. Head and tail joints keep the load of their own link.

#include <array>
#include <cstdint>

#include "sim/robot_description.h"
#include "sim/seeded_draws.h"
#include "sim/servo_model.h"

namespace robot {

using JointServos = std::array<ServoModel, kJointCount>;

// The seed of a run when none is given.
inline constexpr uint64_t kDefaultNoiseSeed = 1;

// Each joint at rest (RestAngle), gains set to its defaults and off, its
// encoder noise drawn from a stream of its own for `seed`; with the
// servo_spread effect on, each servo of a make of its own, drawn for `seed`
// (SpreadServo), so a seed is one robot.
void BuildJoints(const RobotDescription& description, uint64_t seed, JointServos& joints);

// The servo `joint` of the robot of `seed`: `servo` with each part departing
// by a uniform draw within ± the spread's share (the sensor offset in counts).
ServoParameters SpreadServo(const ServoParameters& servo, const ServoSpread& spread, uint64_t seed,
                            size_t joint);

// The servo of `joint` as BuildJoints makes it for `seed`, and the seed of its
// encoder noise.
ServoParameters ServoOfJoint(const RobotDescription& description, uint64_t seed, size_t joint);
uint64_t NoiseSeedOf(uint64_t seed, size_t joint);

// The share of the nominal supply the robot's joints have this frame, from
// the current they drew in the frame before.
double SupplyShare(const SupplySag& supply, const JointServos& joints);

// One frame of every joint, the same bits as each joint's RunFrame in turn;
// the joints step side by side, which is faster.
void RunJointsFrame(JointServos& joints, bool powered);

// The leg joints' loads for the legs' present angles.
void UpdateLegLoads(const RobotDescription& description, JointServos& joints);

}  // namespace robot
