#pragma once
// The robot's body as an MJCF model, generated from its description: a torso
// box, a head and a tail on their joints, four legs of two segments each with a
// ball for a foot, a floor, and one motor actuator per joint (the servos' torque
// goes in there). MuJoCo loads it (robot_body.h); `kineta robot --mjcf` prints
// it for other tools.
//
// The legs' shapes follow the leg statics' conventions (leg_statics.h): the
// first joint lifts a leg about the body's lateral axis, the second swings it
// outward, the knee lifts the lower segment. Their angles, though, are the ones
// the robot's tools command, whose zeros differ between the front and the rear
// pair: each leg is written standing, in the stand pose's shape, and each of
// its joints' ref is the angle a tool commands there (front_stand_angles,
// rear_stand_angles), so those angles stand the robot and a joint's angle
// less its ref is the turn away from the stance. Each segment's mass sits at
// its described centre. Each joint carries
// its servo's rotor as armature, its viscous friction as damping and its
// sliding friction as friction loss; the motor drive, back-EMF and current
// limit stay in the servo model, which computes the actuator's torque.
//
// Fixed step of kBodyStepSeconds, Euler (damping implicit). For `body` the torso
// has a free joint and starts with the feet on the floor in the stand pose; for
// `rig` it is fixed kRigLift above that, the feet in the air.

#include <string>

#include "sim/physics.h"
#include "sim/robot_description.h"

namespace robot {

// 2 ms: the four foot contacts stay still and the robot stands at it (the
// stand test shows it), and it halves the cost of 1 ms.
inline constexpr double kBodyStepSeconds = 0.002;
inline constexpr double kRigLift = 0.1;  // m, the rig's torso above its standing height

// `physics` is kBody or kRig.
std::string BodyModelText(const RobotDescription& description, Physics physics);

// The torso's centre above the floor when the robot stands in its stand pose
// with every foot touching the floor, m.
double StandHeight(const RobotDescription& description);

// Why the body of `description` cannot stand, as "KEY: reason", or "" when it can:
// a stand pose outside a joint's range, feet that do not reach below the
// torso, a centre of mass beyond the feet, or legs too weak to carry the weight.
std::string WhyBodyCannotStand(const RobotDescription& description);

}  // namespace robot
