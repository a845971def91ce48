#pragma once
// One simulated joint: a discrete PID servo loop driving a geared DC motor that
// moves a link with inertia, friction and a gravity load.
//
// Controller, run every control period T (1 ms, `ServoParameters::tickSeconds`),
// on the measured angle θm[k−1] of the period before (one period of delay):
//   Kp = P·2^−Sp, Ki = I·2^−Si, Kd = D·2^−Sd          (shifts limited to 0…31)
//   e[k]   = r − θm[k−1]                                [rad]
//   v[k]   = v[k−1] + a·((θm[k−1] − θm[k−2])/T − v[k−1]),  a = T/(Tf + T)
//   q[k]   = q[k−1] + cI·Ki·e[k]·T,  clamped to ±1, and held while the output
//            is saturated in the direction e[k] would push it (anti-windup)
//   u[k]   = clip(cP·Kp·e[k] + q[k] − cD·Kd·v[k], −1, 1)   [duty]
//   PWM    = round(u·32767), signed 16-bit
// cP, cI, cD are the calibration constants that map gain words to duty.
//
// Plant, integrated with N sub-steps of h = T/N per period (semi-implicit Euler:
// the velocity-proportional terms and Coulomb friction are implicit, so any gain
// and any step stay stable; the gravity term is taken at the start of the period):
//   J·dω/dt = τs·u − (τs/ω0 + b)·ω − τc·sgn(ω) − τg·cos θ
//   dθ/dt   = ω,  θ held inside [θmin, θmax] (a hard stop zeroes ω into the wall)
// with stall torque τs, no-load speed ω0 (back-EMF damping τs/ω0), inertia J
// (link and reflected rotor), viscous b and Coulomb τc friction; the link is
// horizontal at θ = 0, where gravity pulls hardest, towards negative angles. A
// joint at rest stays stuck while the net torque on it is below τc.
//
// Sensing: θm = round(θ / q)·q with q = 2π/4096 (12-bit encoder).
//
// Gains off, or motor power off: u = 0 and the loop's state is cleared, so the
// joint hangs on its friction and sags under gravity. Parameters are those of
// `ServoParameters`; everything is double precision, fixed step and fixed
// order, with no fused multiply-add and a cosine of our own (plain multiplies
// and adds, not the library's), so a run is reproducible bit for bit. There is
// no noise, so no random generator.
//
// No heap allocation: the model is plain data.

#include <cstdint>

#include "platform/robot/joint_gains.h"
#include "platform/robot/servo_parameters.h"

namespace robot {

// The joint's mechanical range, radians.
struct JointRange {
  double minAngle = -1.0;
  double maxAngle = 1.0;
};

// What the joint reports each frame.
struct ServoSample {
  int32_t measuredMicroRad = 0;
  int16_t pwm = 0;
  int32_t referenceMicroRad = 0;
};

class ServoModel {
 public:
  ServoModel();
  ServoModel(const ServoParameters& parameters, JointRange range, double startAngle);

  void SetGains(const JointGains& gains);
  // Switching on starts the loop afresh from the current measurement.
  void SwitchGain(bool on);
  // Clamped into the mechanical range.
  void SetReference(int32_t microRad);

  // One control period; `powered` is the motor power.
  void Tick(bool powered);
  // One frame: `ticksPerFrame` control periods.
  void RunFrame(bool powered);

  ServoSample Sample() const;
  double Angle() const { return angle_; }
  double Velocity() const { return velocity_; }
  double MeasuredAngle() const { return measured_; }
  double Duty() const { return duty_; }
  double Reference() const { return reference_; }
  bool GainOn() const { return gainOn_; }
  const JointGains& Gains() const { return gains_; }
  const JointRange& Range() const { return range_; }

 private:
  double ControlDuty();
  void ClearLoop();
  void Integrate(double duty);
  double Quantise(double angle) const;

  // Derived once from the parameters, so a period costs no division.
  struct Constants {
    double inversePeriod = 0.0;
    double filterGain = 0.0;
    double substep = 0.0;
    double substepOverInertia = 0.0;
    double implicitFactor = 0.0;
    double frictionStep = 0.0;
    double quantum = 0.0;
    double inverseQuantum = 0.0;
  };

  ServoParameters parameters_{};
  Constants constants_{};
  JointRange range_{};
  JointGains gains_{};
  double proportionalGain_ = 0.0;  // duty per rad
  double integralGain_ = 0.0;      // duty per rad, per period
  double derivativeGain_ = 0.0;    // duty per rad/s
  bool gainOn_ = false;

  double reference_ = 0.0;
  int32_t referenceMicroRad_ = 0;

  // plant
  double angle_ = 0.0;
  double velocity_ = 0.0;
  // loop
  double measured_ = 0.0;          // θm[k−1]
  double previousMeasured_ = 0.0;  // θm[k−2]
  double rate_ = 0.0;              // filtered dθm/dt
  double integral_ = 0.0;          // duty
  double duty_ = 0.0;
};

}  // namespace robot
