#pragma once
// The gravity load on each joint of a leg, from the masses and lengths of its
// two segments and the angles of all three joints.
//
// Body frame: x forward, y to the left, z up; the body is held level (the
// robot on a stand) and the three joint axes meet the leg at the shoulder
// (first and second joint) and at the knee (third joint). With every angle 0
// the leg points forward, level. Angles in radians:
//   θ1  first joint, about the body's lateral axis: positive lifts the leg
//       (−90° hangs it straight down);
//   θ2  second joint, about the axis across the leg and the first joint's
//       axis: positive swings the leg outward, away from the body, on either
//       side (a left leg is the mirror image of a right one);
//   θ3  third joint (knee), parallel to the first joint's axis once the second
//       has turned: positive lifts the lower segment as θ1 lifts the leg.
// The segments' centres of mass lie on their axes, c1 from the shoulder and c2
// from the knee; l1 is the upper segment's length. Heights above the shoulder:
//   z_upper = c1·cos θ2·sin θ1
//   z_lower = (l1 + c2·cos θ3)·cos θ2·sin θ1 + c2·sin θ3·cos θ1
// and the load on joint i, the torque gravity exerts towards its negative
// angles, is ∂U/∂θi of U = g·(m1·z_upper + m2·z_lower). Holding the other two
// joints, each load is Gc·cos θi + Gs·sin θi, the form ServoModel takes:
//   joint 1: Gc = g·cos θ2·(m1·c1 + m2·l1 + m2·c2·cos θ3),  Gs = −g·m2·c2·sin θ3
//   joint 2: Gc = 0,  Gs = −g·sin θ1·(m1·c1 + m2·l1 + m2·c2·cos θ3)
//   joint 3: Gc = g·m2·c2·cos θ1,  Gs = −g·m2·c2·cos θ2·sin θ1
// Level (all 0) this gives the first joint g·(m1·c1 + m2·(l1 + c2)), the
// second none (its axis is vertical) and the knee g·m2·c2.

#include <array>

namespace robot {

inline constexpr double kStandardGravity = 9.80665;  // m/s²

struct LegSegment {
  double length = 0.0;  // m, from its proximal joint to its end
  double mass = 0.0;    // kg
  double centre = 0.0;  // m, from its proximal joint to its centre of mass
  bool operator==(const LegSegment&) const = default;
};

// One leg; the four are alike.
struct LegGeometry {
  LegSegment upper{0.065, 0.06, 0.0325};  // shoulder to knee
  LegSegment lower{0.07, 0.04, 0.035};    // knee to foot
  bool operator==(const LegGeometry&) const = default;
};

// τg(θ) = cosine·cos θ + sine·sin θ, N·m.
struct GravityLoad {
  double cosine = 0.0;
  double sine = 0.0;
};

inline constexpr int kJointsPerLeg = 3;
using LegAngles = std::array<double, kJointsPerLeg>;  // rad: first, second, third
using LegLoads = std::array<GravityLoad, kJointsPerLeg>;

// The loads at `angles`, each as a function of its own joint's angle.
LegLoads LegGravityLoads(const LegGeometry& leg, const LegAngles& angles);

// The torque of a load at an angle, N·m.
double LoadTorque(const GravityLoad& load, double angle);

}  // namespace robot
