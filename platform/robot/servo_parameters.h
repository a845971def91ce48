#pragma once
// Every constant of the simulated joint servo, in one place. ServoModel
// (servo_model.h) states the equations that use them.
//
// Units: angles in radians, angular velocity in rad/s, torques in N·m at the
// joint (after the gearbox), inertia in kg·m², time in seconds. "Duty" is the
// PWM duty ratio in [-1, 1].

#include <cstdint>

namespace robot {

struct ServoParameters {
  // ---- geared DC motor and link, referred to the joint ----
  double stallTorque = 0.6;        // N·m at duty 1 and standstill
  double noLoadSpeed = 8.0;        // rad/s at duty 1 and no load (sets back-EMF)
  double inertia = 2e-3;           // kg·m², link plus reflected rotor inertia
  double viscousFriction = 0.004;  // N·m·s/rad
  double coulombFriction = 0.015;  // N·m, also the breakaway torque
  double gravityTorque = 0.06;     // N·m, largest gravity load (link horizontal)

  // ---- calibration: gain words to duty ----
  // duty = pScale·Kp·e + iScale·Ki·∫e dt − dScale·Kd·dθm/dt, with Kx = word·2^−shift.
  // Powers of two, so the duty per radian of a gain word is word·2^(15−shift)
  // and so on; tuned so that the default leg gains (16/4/1 and 10/4/1 with
  // shifts 14/2/15) give a step with a few percent of overshoot.
  double pScale = 32768.0;  // duty per rad per unit Kp
  double iScale = 32.0;     // duty per rad·s per unit Ki
  double dScale = 8192.0;   // duty per rad/s per unit Kd

  // ---- derivative filter ----
  double derivativeFilterTime = 0.004;  // s, first-order filter on dθm/dt

  // ---- timing ----
  int32_t ticksPerFrame = 8;    // control periods per 8 ms command/sensor frame
  double tickSeconds = 1e-3;    // control period (1 kHz)
  int32_t substepsPerTick = 2;  // physics steps per control period

  // ---- sensing ----
  int32_t encoderCountsPerTurn = 4096;  // 12-bit absolute encoder
};

}  // namespace robot
