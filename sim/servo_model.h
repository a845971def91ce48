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
//   J·dω/dt = τm − b·ω − τc·sgn(ω) − τg(θ)
//   τm      = τs·(u − ω/ω0)                       motor torque, ∝ its current
//   τg(θ)   = Gc·cos θ + Gs·sin θ                 gravity load
//   dθ/dt   = ω,  θ held inside [θmin, θmax] (a hard stop zeroes ω into the wall)
// with stall torque τs, no-load speed ω0 (back-EMF damping τs/ω0), inertia J
// (link and reflected rotor), viscous b and Coulomb τc friction. The gravity
// load of a joint alone is Gc = τg (`gravityTorque`), Gs = 0: the link is
// horizontal at θ = 0, where gravity pulls hardest, towards negative angles;
// the robot sets Gc and Gs from the posture of the whole leg (leg_statics.h).
// A joint at rest stays stuck while the net torque on it is below τc.
//
// Sensing: θm = round((θ + o) / q)·q with q = 2π/4096 (12-bit encoder) and the
// encoder's offset o (`encoderOffset` counts, 0 but for a servo of the robot's
// spread).
//
// Supply: the duty applies a share s of the nominal supply (`SetSupply`, 1
// unless the robot's supply sags), τm = τs·(s·u − ω/ω0).
//
// Effects (`ServoEffects`; each off gives the clean model above exactly):
// - encoder noise: θm = round((θ + n)/q)·q, n uniform in ±a·q (a = `encoderNoise`
//   counts), drawn from the joint's own seeded generator (xorshift64*), so a
//   run with the same seed is the same run;
// - breakaway: a joint at rest starts only when the net torque exceeds τb
//   (`breakawayFriction`) > τc; once moving it slides against τc;
// - current limit: the current i = Is·(u − ω/ω0) (stall current Is at duty 1)
//   is held within ±Imax, so τm = τs·clip(u − ω/ω0, ±Imax/Is): reversing at
//   full speed gives Imax/Is of the stall torque, not twice it;
// - backlash: a play of width β between the motor side (inertia Jm, which the
//   motor torque and the friction act on) and the link (J − Jm, which gravity
//   acts on). Across the play the two move apart, each on its own torques,
//   the link's bearings keeping τl (`linkFriction`) of the Coulomb friction;
//   when the gap closes they join with their momentum kept (an inelastic
//   contact) and move as one of inertia J until the link would pull away from
//   the motor. The encoder reads the link.
//
// Gains off, or motor power off: u = 0 and the loop's state is cleared, so the
// joint hangs on its friction and sags under gravity. Parameters are those of
// `ServoParameters`; everything is double precision, fixed step and fixed
// order, with no fused multiply-add and a cosine and sine of our own (plain
// multiplies and adds, not the library's, fixed_trigonometry.h), so a run with
// the same seed is reproducible bit for bit.
//
// No heap allocation: the model is plain data. A frame runs on a copy of the
// joint's changing state, which the compiler keeps in registers, and with the
// effects that shape the loop fixed at compile time; `RunFrameOfAll` steps
// several joints period by period, so the processor overlaps their work.
// Either way each joint does the same operations in the same order.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "sim/joint_gains.h"
#include "sim/servo_parameters.h"

namespace robot {

// The joint's mechanical range, radians.
struct JointRange {
  double minAngle = -1.0;
  double maxAngle = 1.0;
  bool operator==(const JointRange&) const = default;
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

  // The gravity load τg(θ) = cosine·cos θ + sine·sin θ, N·m.
  void SetGravityLoad(double cosine, double sine);
  // The gravity load at the present angle, N·m (positive pulls towards negative angles).
  double GravityTorque() const;
  // Restarts the encoder noise generator; the same seed gives the same draws.
  void SeedNoise(uint64_t seed);
  // The share of the nominal supply voltage the driver has, in (0, 1].
  void SetSupply(double share) { supply_ = share; }
  double Supply() const { return supply_; }
  // The motor current at the end of the last period, A (its magnitude).
  double Current() const;

  // One control period; `powered` is the motor power.
  void Tick(bool powered);
  // One frame: `ticksPerFrame` control periods.
  void RunFrame(bool powered);
  // One frame of each of `count` joints, exactly as RunFrame on each in turn.
  static void RunFrameOfAll(ServoModel* joints, size_t count, bool powered);

  // ---- driving a body that another integrator moves (body_coupling.h) ----
  // One control period on an outside plant: the loop's duty from the last
  // measurement, then the motor torque at the joint for the plant's speed `ω`,
  // N·m: τm = τs·(s·u − ω/ω0), within the current limit. Friction, inertia and
  // gravity are the plant's; so is the play, which the plant does not have.
  double DriveTorque(bool powered, double velocity);
  // The plant's angle and speed at the end of the period, for the encoder.
  void FollowPlant(double angle, double velocity);
  // The torque of the last DriveTorque, N·m.
  double DrivenTorque() const { return drivenTorque_; }

  ServoSample Sample() const;
  double Angle() const { return state_.angle; }
  double Velocity() const { return state_.velocity; }
  // The motor side of the gearbox play: motor angle − link angle, rad.
  double Play() const { return state_.play; }
  double MeasuredAngle() const { return state_.measured; }
  double Duty() const { return state_.duty; }
  double Reference() const { return reference_; }
  bool GainOn() const { return gainOn_; }
  const JointGains& Gains() const { return gains_; }
  const JointRange& Range() const { return range_; }
  const ServoParameters& Parameters() const { return parameters_; }

 private:
  // What a control period changes.
  struct State {
    // plant
    double angle = 0.0;
    double velocity = 0.0;
    double play = 0.0;           // motor angle − link angle, within ±β/2
    double motorVelocity = 0.0;  // equals velocity while the play is closed
    bool joined = false;         // motor and link in contact, moving as one
    // The gravity load at `loadAngle`, kept while the joint stands still; a
    // new load or a new angle (NaN equals none) computes it afresh.
    double loadAngle = std::numeric_limits<double>::quiet_NaN();
    double load = 0.0;
    uint64_t noise = 0;
    // loop
    double measured = 0.0;          // θm[k−1]
    double previousMeasured = 0.0;  // θm[k−2]
    double rate = 0.0;              // filtered dθm/dt
    double integral = 0.0;          // duty
    double duty = 0.0;
    double drive = 0.0;  // the duty times the supply's share: what the motor sees
  };

  // The effects that change the steps of a period (they become template
  // arguments) and the period counts, as bits: joints with the same shape
  // can step together.
  uint64_t LoopShape() const;
  void RunTicks(bool powered, int32_t ticks);
  template <bool kPlay, bool kCurrentLimit, bool kNoise>
  void RunTicksWith(bool control, int32_t ticks);
  template <bool kPlay, bool kCurrentLimit, bool kNoise>
  static void RunFramesWith(ServoModel* joints, size_t count, bool powered);

  void DeriveEffectConstants();
  void StartPeriod(State& s, bool control) const;
  double ControlDuty(State& s) const;
  static void ClearLoop(State& s);
  double PeriodLoad(State& s) const;
  template <bool kPlay, bool kCurrentLimit>
  void Substep(State& s, double load) const;
  template <bool kCurrentLimit>
  double JoinedVelocity(const State& s, double duty, double load) const;
  template <bool kCurrentLimit>
  bool StepJoined(State& s, double duty, double load) const;
  template <bool kCurrentLimit>
  void StepApart(State& s, double duty, double load) const;
  void HoldInsideRange(State& s) const;
  template <bool kNoise>
  void EndPeriod(State& s) const;
  double Gravity(double angle) const;
  double Quantise(double angle) const;
  static double NextUniform(uint64_t& generator);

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
    double offset = 0.0;  // rad, the encoder's
    // effects
    double noiseAmplitude = 0.0;        // rad
    double breakawayStep = 0.0;         // like frictionStep, at τb
    double currentRatio = 0.0;          // Imax / Is
    double inverseNoLoadSpeed = 0.0;    // s/rad
    double halfPlay = 0.0;              // rad
    double viscousFactor = 0.0;         // 1/(1 + h·b/J)
    double motorStepOverInertia = 0.0;  // h/Jm
    double motorImplicitFactor = 0.0;   // 1/(1 + h·(τs/ω0 + b)/Jm)
    double motorViscousFactor = 0.0;    // 1/(1 + h·b/Jm)
    double motorFrictionStep = 0.0;     // h·τc/Jm, after the implicit factor
    double motorBreakawayStep = 0.0;
    double linkStepOverInertia = 0.0;  // h/(J − Jm)
    double linkFrictionStep = 0.0;     // h·τl/(J − Jm)
    double linkInertiaOverStep = 0.0;  // (J − Jm)/h
    double linkInertia = 0.0;
    double motorInertia = 0.0;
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

  double supply_ = 1.0;         // share of the nominal supply
  double gravityCosine_ = 0.0;  // N·m
  double gravitySine_ = 0.0;    // N·m
  double drivenTorque_ = 0.0;   // N·m, on an outside plant
  State state_{};
};

}  // namespace robot
