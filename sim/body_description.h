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
  // Every leg's shape when the robot stands, in the leg statics' convention
  // (0 points the leg forward, level; -90 degrees hangs it straight down), rad.
  LegAngles standPose{Degrees(-120.0), Degrees(0.0), Degrees(60.0)};
  // The joint angles the robot's own tools command a front and a rear leg to
  // for that shape, rad. A tool's angles are those of the robot it was written
  // for, whose zeros need not be the leg statics' and differ between the front
  // and the rear pair; the body places each leg joint's zero so that these
  // angles stand it in standPose. The defaults are the tuning module's
  // standing posture.
  LegAngles frontStandAngles{Degrees(59.0), Degrees(0.0), Degrees(30.0)};
  LegAngles rearStandAngles{Degrees(-119.0), Degrees(4.0), Degrees(122.0)};
  const LegAngles& StandAnglesOf(bool frontLeg) const {
    return frontLeg ? frontStandAngles : rearStandAngles;
  }
  bool operator==(const BodyDescription&) const = default;
};

}  // namespace robot
