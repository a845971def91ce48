#pragma once
// Every constant of the simulated joint servo, in one place. ServoModel
// (servo_model.h) states the equations that use them. The built-in robot
// description (robot_description.toml) holds the same values; a test keeps the
// two equal.
//
// Units: angles in radians, angular velocity in rad/s, torques in N·m at the
// joint (after the gearbox), inertia in kg·m², time in seconds, currents in A.
// "Duty" is the PWM duty ratio in [-1, 1].

#include <cstdint>
#include <numbers>

namespace robot {

constexpr double Degrees(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}

// The departures from an ideal joint, each of which can be switched off. With
// every one off the servo is the clean model: no noise, no play, one friction
// level, no current limit, and a gravity load of its own link alone.
struct ServoEffects {
  bool encoderNoise = true;  // dither on the encoder reading
  bool backlash = true;      // play in the gearbox between motor and link
  bool breakaway = true;     // static friction above the sliding (Coulomb) level
  bool currentLimit = true;  // the driver limits the motor current
  bool chainGravity = true;  // leg loads from the whole leg (the robot applies it)
  // The robot's departures, which it applies to its servos (robot_joints.h,
  // virtual_robot.h); a servo on its own never sees them.
  bool servoSpread = true;   // each servo of a seeded make of its own
  bool supplySag = true;     // the supply sags with the current all joints draw
  bool frameTiming = false;  // a command frame now and then late or dropped

  static constexpr ServoEffects None() {
    return {false, false, false, false, false, false, false, false};
  }
  bool operator==(const ServoEffects&) const = default;
};

struct ServoParameters {
  ServoEffects effects{};

  // ---- geared DC motor and link, referred to the joint ----
  double stallTorque = 0.6;          // N·m at duty 1 and standstill
  double noLoadSpeed = 8.0;          // rad/s at duty 1 and no load (sets back-EMF)
  double inertia = 2e-3;             // kg·m², link plus reflected rotor inertia
  double motorInertia = 1.8e-3;      // kg·m², the rotor-and-gear share of `inertia`
  double viscousFriction = 0.004;    // N·m·s/rad
  double coulombFriction = 0.015;    // N·m, sliding friction
  double breakawayFriction = 0.025;  // N·m, what a joint at rest needs to start
  double linkFriction = 0.01;        // N·m, the link bearings' share of coulombFriction
  double gravityTorque = 0.06;       // N·m, the link's own gravity load when level (per joint)

  // ---- gearbox ----
  double backlash = Degrees(0.4);  // rad, whole width of the play at the joint

  // ---- motor driver ----
  double stallCurrent = 1.2;  // A drawn at duty 1 and standstill
  double currentLimit = 1.3;  // A, the driver's limit on the motor current

  // ---- calibration: gain words to duty ----
  // duty = pScale·Kp·e + iScale·Ki·∫e dt − dScale·Kd·dθm/dt, with Kx = word·2^−shift.
  // Chosen so that the default gains of a leg's first and third joints
  // (16/4/1 with shifts 14/2/15) step 10° to 60° with under 5 % overshoot and
  // settle within 200 ms, whatever the seed; the second joint and the head
  // have calibrations of their own (joint_table.cc).
  double pScale = 40960.0;  // duty per rad per unit Kp
  double iScale = 32.0;     // duty per rad·s per unit Ki
  double dScale = 12288.0;  // duty per rad/s per unit Kd

  // ---- derivative filter ----
  // Short enough to keep the D term's phase lead at the loop's crossover,
  // long enough that the encoder's noise it lets through keeps a holding
  // joint's duty quiet (a mean |duty| well below a fifth).
  double derivativeFilterTime = 0.0035;  // s, first-order filter on dθm/dt

  // ---- timing ----
  int32_t ticksPerFrame = 8;    // control periods per 8 ms command/sensor frame
  double tickSeconds = 1e-3;    // control period (1 kHz)
  int32_t substepsPerTick = 2;  // physics steps per control period

  // ---- sensing ----
  int32_t encoderCountsPerTurn = 4096;  // 12-bit absolute encoder
  double encoderNoise = 0.6;            // counts, peak of the uniform dither
  // counts, where the encoder reads 0 against the link's true 0: a servo's own
  // (the robot's spread sets it), 0 in the description
  double encoderOffset = 0.0;

  bool operator==(const ServoParameters&) const = default;
};

}  // namespace robot
