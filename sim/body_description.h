#pragma once
// What the full-body physics needs beyond the joints and the legs: the torso,
// head and tail the legs carry, the feet's grip on the floor and the pose the
// robot stands in. The legs' segments (LegGeometry) and the joints' ranges are
// the description's own, shared with the joint servo model, so one file drives
// both.
//
// Body frame: x forward, y to the left, z up. The torso is a box; the four
// shoulders sit at its corners, half-way up its sides; the head's first joint
// at the middle of its front face, the tail's at its back face.

#include "sim/leg_statics.h"
#include "sim/servo_parameters.h"

namespace robot {

struct BodyDescription {
  double torsoMass = 1.2;     // kg
  double torsoLength = 0.2;   // m, front to back, shoulder to hip
  double torsoWidth = 0.1;    // m, left shoulder to right shoulder
  double torsoHeight = 0.05;  // m
  double headMass = 0.15;     // kg, at the end of a neck of headReach
  double headReach = 0.05;    // m, from the head's first joint to its centre of mass
  double tailMass = 0.02;     // kg
  double tailReach = 0.04;    // m, from the tail's first joint to its centre of mass
  double footRadius = 0.008;  // m, the ball at the end of each lower segment
  double footFriction = 0.8;  // sliding friction coefficient of a foot on the floor
  // Every leg's first, second and third joint when the robot stands, rad.
  LegAngles standPose{Degrees(-120.0), Degrees(0.0), Degrees(60.0)};
  bool operator==(const BodyDescription&) const = default;
};

}  // namespace robot
