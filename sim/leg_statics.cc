/*
 * Computes one leg's gravity torques: LegGravityLoads gives each joint a cosine and a sine
 * coefficient, which LoadTorque evaluates at that joint's angle.
 */
#include "sim/leg_statics.h"

#include "sim/fixed_trigonometry.h"

namespace robot {

LegLoads LegGravityLoads(const LegGeometry& leg, const LegAngles& angles) {
  const double g = kStandardGravity;
  const double cos1 = FixedCosine(angles[0]);
  const double sin1 = FixedSine(angles[0]);
  const double cos2 = FixedCosine(angles[1]);
  const double cos3 = FixedCosine(angles[2]);
  const double sin3 = FixedSine(angles[2]);
  const double lowerMoment = leg.lower.mass * leg.lower.centre;  // kg·m
  // The whole leg's first moment along the upper segment's axis.
  const double alongUpper =
      leg.upper.mass * leg.upper.centre + leg.lower.mass * leg.upper.length + lowerMoment * cos3;
  // No pair uses its own joint's angle, so it holds while that joint alone moves. The default leg,
  // level, has alongUpper 0.00195 + 0.0026 + 0.0014 = 0.00595 kg·m, about 0.058 N·m on the first
  // joint.
  LegLoads loads;
  loads[0] = {g * cos2 * alongUpper, -g * lowerMoment * sin3};
  loads[1] = {0.0, -g * sin1 * alongUpper};
  loads[2] = {g * lowerMoment * cos1, -g * lowerMoment * cos2 * sin1};
  return loads;
}

double LoadTorque(const GravityLoad& load, double angle) {
  const CosineSine trig = FixedCosineSine(angle);
  return load.cosine * trig.cosine + load.sine * trig.sine;
}

}  // namespace robot
