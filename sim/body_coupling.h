#pragma once
// Our servos on MuJoCo's body. Each physics step, every joint's servo takes
// the angle the body reached at the end of the step before (through its
// encoder), runs one period of its loop and gives the torque of its motor for
// the joint's present speed; the body applies the 17 torques and steps. The
// servo's control period is the body's step (kBodyStepSeconds), so a frame of
// 8 ms is four periods; its loop, drive, back-EMF, current limit, encoder,
// noise, spread and supply sag are the joint model's. The body has the
// inertia, gravity, floor and friction, and no gearbox play or breakaway.

#include <cstdint>
#include <string>

#include "sim/robot_body.h"
#include "sim/robot_joints.h"

namespace robot {

// The servos of a body run of `seed`: those BuildJoints makes, each at its
// stand angle, stepping with the body; the body takes their makes.
void BuildBodyJoints(const RobotDescription& description, uint64_t seed, RobotBody& body,
                     JointServos& joints);

// One 8 ms frame. False when the body comes apart; `fault` then says how.
[[nodiscard]] bool RunBodyFrame(RobotBody& body, JointServos& joints, bool powered,
                                std::string& fault);

}  // namespace robot
