/*
 * Simulates a position servo: a PID loop on a quantised encoder reading sets a motor duty, which
 * drives a joint with friction, gravity, hard stops and, if switched on, gear play, a current
 * limit and encoder noise. The constructor turns the parameters into per-step constants. Each
 * control period then runs StartPeriod, a number of Substep calls and EndPeriod, all on the same
 * State. RunTicks does this for one servo and RunFrameOfAll for many side by side. With an outside
 * plant, DriveTorque and FollowPlant take the place of the sub-steps, in that order, once per
 * period.
 */
#include "sim/servo_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "sim/fixed_trigonometry.h"

namespace robot {

namespace {

constexpr double kMicro = 1e6;
constexpr double kPwmFullScale = 32767.0;

double Clip(double value, double limit) {
  return std::clamp(value, -limit, limit);
}

// splitmix64: spreads any seed, 0 included, over the generator's state.
uint64_t SpreadSeed(uint64_t seed) {
  uint64_t z = seed + 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  return z != 0 ? z : 1;  // xorshift never leaves 0
}

// `yes` where `condition` holds, else `no`, picked by a mask rather than a
// jump: friction holding or not follows the noisy measurement, which no
// branch predictor guesses well. Both values keep their bits.
double Pick(bool condition, double yes, double no) {
  // The mask is all ones when the condition holds and 0 when it does not.
  const uint64_t mask = 0 - static_cast<uint64_t>(condition);
  return std::bit_cast<double>((std::bit_cast<uint64_t>(yes) & mask) |
                               (std::bit_cast<uint64_t>(no) & ~mask));
}

int32_t ToMicroRad(double radians) {
  return static_cast<int32_t>(std::lround(radians * kMicro));
}

}  // namespace

ServoModel::ServoModel() : ServoModel(ServoParameters{}, JointRange{}, 0.0) {}

ServoModel::ServoModel(const ServoParameters& parameters, JointRange range, double startAngle)
    : parameters_(parameters), range_(range) {
  const ServoParameters& p = parameters_;
  const double period = p.tickSeconds;
  const double h = period / static_cast<double>(p.substepsPerTick);
  constants_.inversePeriod = 1.0 / period;
  // Share of each new rate the low-pass takes in: a period of 8 ms with a filter time of 24 ms
  // gives 0.25, and a filter time of 0 gives 1, which is no filtering.
  constants_.filterGain = period / (p.derivativeFilterTime + period);
  constants_.substep = h;
  constants_.substepOverInertia = h / p.inertia;
  // Torque falls in a straight line from stall to zero at no-load speed, so the back-EMF acts like
  // additional viscous friction.
  const double damping = p.stallTorque / p.noLoadSpeed + p.viscousFriction;
  // Damping is taken at the new velocity, v' = (v + h·T/J) / (1 + h·B/J). The factor stays between
  // 0 and 1 for any positive damping, so a long sub-step cannot make the speed blow up.
  constants_.implicitFactor = 1.0 / (1.0 + h * damping / p.inertia);
  // The most speed that Coulomb friction can take away in one sub-step, scaled like the free
  // velocity it is compared with.
  constants_.frictionStep = h * p.coulombFriction / p.inertia * constants_.implicitFactor;
  // Radians per encoder count; 4096 counts per turn, for example, would give about 0.00153.
  constants_.quantum = 2.0 * std::numbers::pi / static_cast<double>(p.encoderCountsPerTurn);
  constants_.inverseQuantum = 1.0 / constants_.quantum;
  constants_.offset = p.encoderOffset * constants_.quantum;
  // Needs the sub-step, implicit factor and friction step set above.
  DeriveEffectConstants();
  SetGains(gains_);
  SetGravityLoad(p.gravityTorque, 0.0);
  SeedNoise(0);
  State& s = state_;
  s.angle = std::clamp(startAngle, range_.minAngle, range_.maxAngle);
  s.measured = Quantise(s.angle + constants_.offset);
  s.previousMeasured = s.measured;
  // The reference starts at the reading itself, encoder offset included, so the first error is
  // zero and the servo does not jump.
  reference_ = s.measured;
  referenceMicroRad_ = ToMicroRad(s.measured);
}

void ServoModel::DeriveEffectConstants() {
  const ServoParameters& p = parameters_;
  const ServoEffects& on = p.effects;
  Constants& c = constants_;
  const double h = c.substep;
  const double backEmf = p.stallTorque / p.noLoadSpeed;
  // An effect that is off becomes a neutral constant: no noise, breakaway equal to sliding
  // friction, no play. LoopShape reads the noise and play constants to choose the loop.
  c.noiseAmplitude = on.encoderNoise ? p.encoderNoise * c.quantum : 0.0;
  c.breakawayStep =
      on.breakaway ? h * p.breakawayFriction / p.inertia * c.implicitFactor : c.frictionStep;
  // The limit as a share of the stall current: 1.5 A against a stall current of 2 A gives 0.75.
  c.currentRatio = p.currentLimit / p.stallCurrent;
  c.inverseNoLoadSpeed = 1.0 / p.noLoadSpeed;
  // For a motor at its current limit: the torque is then fixed, so only viscous friction still
  // damps and the back-EMF drops out.
  c.viscousFactor = 1.0 / (1.0 + h * p.viscousFriction / p.inertia);
  c.halfPlay = on.backlash ? p.backlash / 2.0 : 0.0;
  c.motorInertia = p.motorInertia;
  // What is left of the joint's inertia once the motor's part is taken out. It is a divisor below,
  // so with play on the joint's inertia must be larger than the motor's.
  c.linkInertia = p.inertia - p.motorInertia;
  c.motorStepOverInertia = h / p.motorInertia;
  c.motorImplicitFactor = 1.0 / (1.0 + h * (backEmf + p.viscousFriction) / p.motorInertia);
  c.motorViscousFactor = 1.0 / (1.0 + h * p.viscousFriction / p.motorInertia);
  // Apart, the link's bearings keep their share of the friction.
  const double motorFriction = p.coulombFriction - p.linkFriction;
  const double motorBreakaway =
      (on.breakaway ? p.breakawayFriction : p.coulombFriction) - p.linkFriction;
  c.motorFrictionStep = h * motorFriction / p.motorInertia * c.motorImplicitFactor;
  c.motorBreakawayStep = h * motorBreakaway / p.motorInertia * c.motorImplicitFactor;
  c.linkStepOverInertia = h / c.linkInertia;
  c.linkFrictionStep = h * p.linkFriction / c.linkInertia;
  c.linkInertiaOverStep = c.linkInertia / h;
}

void ServoModel::SetGravityLoad(double cosine, double sine) {
  gravityCosine_ = cosine;
  gravitySine_ = sine;
  // NaN equals no angle, so the next PeriodLoad works the load out again even if the joint has not
  // moved.
  state_.loadAngle = std::numeric_limits<double>::quiet_NaN();
}

double ServoModel::GravityTorque() const {
  return Gravity(state_.angle);
}

void ServoModel::SeedNoise(uint64_t seed) {
  state_.noise = SpreadSeed(seed);
}

double ServoModel::Current() const {
  const ServoParameters& p = parameters_;
  // The motor side turns at the link's speed but across the play.
  const double speed = constants_.halfPlay > 0.0 ? state_.motorVelocity : state_.velocity;
  // Current as a share of the stall current: full drive at standstill gives 1, and full drive at
  // no-load speed gives 0.
  const double share = state_.drive - speed * constants_.inverseNoLoadSpeed;
  const double limited = p.effects.currentLimit ? Clip(share, constants_.currentRatio) : share;
  return std::fabs(limited) * p.stallCurrent;
}

void ServoModel::SetGains(const JointGains& gains) {
  gains_ = gains;
  proportionalGain_ = parameters_.pScale * gains.EffectiveP();
  // The period is already multiplied in, so ControlDuty adds gain times error once per period.
  integralGain_ = parameters_.iScale * gains.EffectiveI() * parameters_.tickSeconds;
  derivativeGain_ = parameters_.dScale * gains.EffectiveD();
}

void ServoModel::SwitchGain(bool on) {
  // Cleared only on the change from off to on, so switching on a servo that is already on keeps
  // its integral.
  if (on && !gainOn_) ClearLoop(state_);
  gainOn_ = on;
}

void ServoModel::SetReference(int32_t microRad) {
  const double wanted = static_cast<double>(microRad) / kMicro;
  reference_ = std::clamp(wanted, range_.minAngle, range_.maxAngle);
  // A reference inside the range is reported back exactly as given; only a clamped one is
  // converted again.
  referenceMicroRad_ = reference_ == wanted ? microRad : ToMicroRad(reference_);
}

ServoSample ServoModel::Sample() const {
  ServoSample sample;
  sample.measuredMicroRad = ToMicroRad(state_.measured);
  // The duty lies within ±1, so the result fits 16 bits. It is the commanded duty, before the
  // supply share is applied.
  sample.pwm = static_cast<int16_t>(std::lround(state_.duty * kPwmFullScale));
  sample.referenceMicroRad = referenceMicroRad_;
  return sample;
}

// ---- the loop of control periods ----

// The steps of a period go inline into the loops that run them, so the
// state they pass along stays in registers.
#define KINETA_STEP_INLINE [[gnu::always_inline]] inline

namespace {

constexpr uint64_t kPlayBit = 1;
constexpr uint64_t kCurrentLimitBit = 2;
constexpr uint64_t kNoiseBit = 4;
constexpr uint64_t kEffectBits = kPlayBit | kCurrentLimitBit | kNoiseBit;

}  // namespace

uint64_t ServoModel::LoopShape() const {
  uint64_t shape = 0;
  if (constants_.halfPlay > 0.0) shape |= kPlayBit;
  if (parameters_.effects.currentLimit) shape |= kCurrentLimitBit;
  if (constants_.noiseAmplitude != 0.0) shape |= kNoiseBit;
  // Effects sit in the low bits, ticks from bit 8 and sub-steps from bit 40. Play and noise with 8
  // ticks, for example, give 5 + 8·256 = 2053 below bit 40.
  shape |= static_cast<uint64_t>(static_cast<uint32_t>(parameters_.ticksPerFrame)) << 8;
  shape |= static_cast<uint64_t>(static_cast<uint32_t>(parameters_.substepsPerTick)) << 40;
  return shape;
}

void ServoModel::Tick(bool powered) {
  RunTicks(powered, 1);
}

void ServoModel::RunFrame(bool powered) {
  RunTicks(powered, parameters_.ticksPerFrame);
}

void ServoModel::RunTicks(bool powered, int32_t ticks) {
  // The gains and the power hold for the whole call.
  const bool control = gainOn_ && powered;
  // The effects are turned into template arguments once here, so the loops inside need not test
  // them at each sub-step.
  switch (LoopShape() & kEffectBits) {
    case 0:
      return RunTicksWith<false, false, false>(control, ticks);
    case kPlayBit:
      return RunTicksWith<true, false, false>(control, ticks);
    case kCurrentLimitBit:
      return RunTicksWith<false, true, false>(control, ticks);
    case kPlayBit | kCurrentLimitBit:
      return RunTicksWith<true, true, false>(control, ticks);
    case kNoiseBit:
      return RunTicksWith<false, false, true>(control, ticks);
    case kNoiseBit | kPlayBit:
      return RunTicksWith<true, false, true>(control, ticks);
    case kNoiseBit | kCurrentLimitBit:
      return RunTicksWith<false, true, true>(control, ticks);
    default:
      return RunTicksWith<true, true, true>(control, ticks);
  }
}

template <bool kPlay, bool kCurrentLimit, bool kNoise>
void ServoModel::RunTicksWith(bool control, int32_t ticks) {
  const int32_t substeps = parameters_.substepsPerTick;
  // The loop works on a copy, and state_ is written back only after the last period.
  State s = state_;
  for (int32_t tick = 0; tick < ticks; ++tick) {
    StartPeriod(s, control);
    // Gravity changes slowly against the sub-step, so it is taken once per period.
    const double load = PeriodLoad(s);
    for (int32_t step = 0; step < substeps; ++step) Substep<kPlay, kCurrentLimit>(s, load);
    EndPeriod<kNoise>(s);
  }
  state_ = s;
}

void ServoModel::RunFrameOfAll(ServoModel* joints, size_t count, bool powered) {
  if (count == 0) return;
  const uint64_t shape = joints[0].LoopShape();
  for (size_t joint = 1; joint < count; ++joint) {
    // Joints can run in step only if they share effects, ticks and sub-steps. One that differs
    // sends all of them through RunFrame one by one, with the same result.
    if (joints[joint].LoopShape() != shape) {
      for (size_t each = 0; each < count; ++each) joints[each].RunFrame(powered);
      return;
    }
  }
  switch (shape & kEffectBits) {
    case 0:
      return RunFramesWith<false, false, false>(joints, count, powered);
    case kPlayBit:
      return RunFramesWith<true, false, false>(joints, count, powered);
    case kCurrentLimitBit:
      return RunFramesWith<false, true, false>(joints, count, powered);
    case kPlayBit | kCurrentLimitBit:
      return RunFramesWith<true, true, false>(joints, count, powered);
    case kNoiseBit:
      return RunFramesWith<false, false, true>(joints, count, powered);
    case kNoiseBit | kPlayBit:
      return RunFramesWith<true, false, true>(joints, count, powered);
    case kNoiseBit | kCurrentLimitBit:
      return RunFramesWith<false, true, true>(joints, count, powered);
    default:
      return RunFramesWith<true, true, true>(joints, count, powered);
  }
}

// Each step of a period for every joint before the next step: the joints'
// chains of dependent operations are independent, so they run side by side.
template <bool kPlay, bool kCurrentLimit, bool kNoise>
void ServoModel::RunFramesWith(ServoModel* joints, size_t count, bool powered) {
  // Equal shapes were checked by the caller, so the first joint's counts hold for all of them.
  const int32_t ticks = joints[0].parameters_.ticksPerFrame;
  const int32_t substeps = joints[0].parameters_.substepsPerTick;
  for (int32_t tick = 0; tick < ticks; ++tick) {
    for (size_t j = 0; j < count; ++j) {
      ServoModel& joint = joints[j];
      joint.StartPeriod(joint.state_, joint.gainOn_ && powered);
      // Called for its effect on the state: the load it leaves there is what the sub-steps below
      // read.
      joint.PeriodLoad(joint.state_);
    }
    for (int32_t step = 0; step < substeps; ++step) {
      for (size_t j = 0; j < count; ++j) {
        ServoModel& joint = joints[j];
        joint.Substep<kPlay, kCurrentLimit>(joint.state_, joint.state_.load);
      }
    }
    for (size_t j = 0; j < count; ++j) joints[j].EndPeriod<kNoise>(joints[j].state_);
  }
}

KINETA_STEP_INLINE void ServoModel::StartPeriod(State& s, bool control) const {
  if (control) {
    s.duty = ControlDuty(s);
  } else {
    // Without control the loop is cleared every period. The drive is 0, but the back-EMF still
    // brakes a turning motor.
    ClearLoop(s);
    s.duty = 0.0;
  }
  // The duty scaled by the supply the servo has now; it holds for all sub-steps of the period.
  s.drive = s.duty * supply_;  // exactly the duty at full supply
}

KINETA_STEP_INLINE double ServoModel::ControlDuty(State& s) const {
  const double error = reference_ - s.measured;
  // The derivative follows the measurement and not the error, so a jump in the reference gives no
  // kick.
  const double rawRate = (s.measured - s.previousMeasured) * constants_.inversePeriod;
  s.rate = s.rate + constants_.filterGain * (rawRate - s.rate);

  const double proportional = proportionalGain_ * error;
  const double derivative = derivativeGain_ * s.rate;
  const double unclipped = proportional + s.integral - derivative;
  // Keeps the integral from winding up while the duty is at its limit. With a proportional part of
  // 0.9, an integral of 0.2 and a positive error, the sum is 1.1, so the integral stays at 0.2 and
  // the duty is clipped to 1. An error of the other sign may still change it.
  const bool pushesFurther =
      ((unclipped >= 1.0) & (error > 0.0)) | ((unclipped <= -1.0) & (error < 0.0));
  s.integral = Pick(pushesFurther, s.integral, Clip(s.integral + integralGain_ * error, 1.0));
  return Clip(proportional + s.integral - derivative, 1.0);
}

KINETA_STEP_INLINE void ServoModel::ClearLoop(State& s) {
  s.integral = 0.0;
  s.rate = 0.0;
  // Makes the next rate start from the present reading instead of a difference from before the
  // loop was cleared.
  s.previousMeasured = s.measured;
}

KINETA_STEP_INLINE double ServoModel::PeriodLoad(State& s) const {
  // A joint that friction or a stop holds still keeps its angle, so its load need not be worked
  // out again.
  if (s.angle != s.loadAngle) {
    s.load = Gravity(s.angle);
    s.loadAngle = s.angle;
  }
  return s.load;
}

template <bool kPlay, bool kCurrentLimit>
KINETA_STEP_INLINE void ServoModel::Substep(State& s, double load) const {
  if constexpr (kPlay) {
    // When StepJoined returns false it has changed neither angle nor velocity, so StepApart takes
    // the whole sub-step from the same start.
    if (!s.joined || !StepJoined<kCurrentLimit>(s, s.drive, load)) {
      StepApart<kCurrentLimit>(s, s.drive, load);
    }
    HoldInsideRange(s);
    // Copied after the stops are applied, since a stop may have zeroed the velocity that motor and
    // link share.
    if (s.joined) s.motorVelocity = s.velocity;
  } else {
    // Motor and link in one body of inertia J.
    s.velocity = JoinedVelocity<kCurrentLimit>(s, s.drive, load);
    s.angle += constants_.substep * s.velocity;
    HoldInsideRange(s);
  }
}

// One sub-step of the single body: drive and back-EMF, viscous and Coulomb
// friction, all implicit in the new velocity.
template <bool kCurrentLimit>
KINETA_STEP_INLINE double ServoModel::JoinedVelocity(const State& s, double duty,
                                                     double load) const {
  const ServoParameters& p = parameters_;
  const Constants& c = constants_;
  const double impulse = c.substepOverInertia * (p.stallTorque * duty - load);
  double freeVelocity = (s.velocity + impulse) * c.implicitFactor;
  if constexpr (kCurrentLimit) {
    const double current = duty - freeVelocity * c.inverseNoLoadSpeed;  // in stall currents
    // The current is judged at the speed the motor would reach without a limit. If it is too high,
    // the step is done again from the old velocity with the torque fixed at the limit.
    if (std::fabs(current) > c.currentRatio) {
      const double torque = std::copysign(c.currentRatio, current) * p.stallTorque;
      freeVelocity = (s.velocity + c.substepOverInertia * (torque - load)) * c.viscousFactor;
    }
  }
  // A body at rest has to beat breakaway friction, a moving one only sliding friction. With steps
  // of 0.02 and 0.01, a free velocity of 0.015 gives 0 from rest but 0.005 in motion. Friction can
  // stop the body but not reverse it.
  const double holding = Pick(s.velocity == 0.0, c.breakawayStep, c.frictionStep);
  const double sliding = freeVelocity - std::copysign(c.frictionStep, freeVelocity);
  return Pick(std::fabs(freeVelocity) <= holding, 0.0, sliding);  // static friction holds
}

// The play closed: motor and link move as one while the motor pushes the link;
// false when the link would pull away from it, which opens the play.
template <bool kCurrentLimit>
KINETA_STEP_INLINE bool ServoModel::StepJoined(State& s, double duty, double load) const {
  const Constants& c = constants_;
  const double velocity = JoinedVelocity<kCurrentLimit>(s, duty, load);
  // The contact torque on the link: (J − Jm)·dω/dt = contact − gravity.
  const double contact = c.linkInertiaOverStep * (velocity - s.velocity) + load;
  // The sign of the play tells which side touches. A motor ahead of the link can only push it
  // forward, so a negative contact torque means they part.
  const bool motorAhead = s.play > 0.0;
  if (motorAhead ? contact < 0.0 : contact > 0.0) {
    s.joined = false;
    return false;
  }
  s.velocity = velocity;
  s.angle += c.substep * s.velocity;
  return true;
}

// The play open: the motor side turns on its own torque and friction, the link
// on gravity alone, until the gap closes on one side.
template <bool kCurrentLimit>
KINETA_STEP_INLINE void ServoModel::StepApart(State& s, double duty, double load) const {
  const ServoParameters& p = parameters_;
  const Constants& c = constants_;
  double motor =
      (s.motorVelocity + c.motorStepOverInertia * p.stallTorque * duty) * c.motorImplicitFactor;
  if constexpr (kCurrentLimit) {
    const double current = duty - motor * c.inverseNoLoadSpeed;
    if (std::fabs(current) > c.currentRatio) {
      const double torque = std::copysign(c.currentRatio, current) * p.stallTorque;
      motor = (s.motorVelocity + c.motorStepOverInertia * torque) * c.motorViscousFactor;
    }
  }
  const double holding = Pick(s.motorVelocity == 0.0, c.motorBreakawayStep, c.motorFrictionStep);
  const double motorSliding = motor - std::copysign(c.motorFrictionStep, motor);
  motor = Pick(std::fabs(motor) <= holding, 0.0, motorSliding);
  // The motor does not act on the link here: only gravity and the friction of the link's own
  // bearings change its speed.
  const double freeLink = s.velocity - c.linkStepOverInertia * load;
  const double linkSliding = freeLink - std::copysign(c.linkFrictionStep, freeLink);
  const double link = Pick(std::fabs(freeLink) <= c.linkFrictionStep, 0.0, linkSliding);
  s.angle += c.substep * link;
  // The play is the motor's lead over the link, so it grows with the difference of their speeds.
  s.play += c.substep * (motor - link);
  s.motorVelocity = motor;
  s.velocity = link;
  if (std::fabs(s.play) >= c.halfPlay) {
    // The gap closes: an inelastic contact that keeps the momentum of both.
    s.play = std::copysign(c.halfPlay, s.play);
    // With inertias of 1 for the motor and 3 for the link, a motor at speed 4 meeting a link at
    // rest leaves both at 4 / 4 = 1.
    s.velocity = (c.motorInertia * motor + c.linkInertia * link) / parameters_.inertia;
    s.motorVelocity = s.velocity;
    s.joined = true;
  }
}

// A hard stop zeroes the velocity into the wall.
KINETA_STEP_INLINE void ServoModel::HoldInsideRange(State& s) const {
  if (s.angle <= range_.minAngle) {
    s.angle = range_.minAngle;
    // Only the speed into the wall is removed; a velocity leading away from the stop is kept, so
    // the joint can leave it.
    s.velocity = std::max(s.velocity, 0.0);
  } else if (s.angle >= range_.maxAngle) {
    s.angle = range_.maxAngle;
    s.velocity = std::min(s.velocity, 0.0);
  }
}

template <bool kNoise>
KINETA_STEP_INLINE void ServoModel::EndPeriod(State& s) const {
  // Saved before the new reading replaces it, because ControlDuty takes the rate from the
  // difference of the two.
  s.previousMeasured = s.measured;
  if constexpr (kNoise) {
    // One draw per period, spread evenly from minus to plus the amplitude and added before
    // rounding to counts.
    const double noise = constants_.noiseAmplitude * (2.0 * NextUniform(s.noise) - 1.0);
    s.measured = Quantise(s.angle + constants_.offset + noise);
  } else {
    s.measured = Quantise(s.angle + constants_.offset);
  }
}

KINETA_STEP_INLINE double ServoModel::Gravity(double angle) const {
  // Without a sine part the cosine alone is enough, which is how the constructor sets the load.
  if (gravitySine_ == 0.0) return gravityCosine_ * FixedCosine(angle);
  const CosineSine trig = FixedCosineSine(angle);
  return gravityCosine_ * trig.cosine + gravitySine_ * trig.sine;
}

// xorshift64*, the top 53 bits as a double in [0, 1).
KINETA_STEP_INLINE double ServoModel::NextUniform(uint64_t& generator) {
  // The state must not be 0, or every later draw would be 0 too; SpreadSeed sees to that.
  uint64_t x = generator;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  generator = x;
  constexpr double kTwoToMinus53 = 1.0 / 9007199254740992.0;
  // Through a signed integer: 53 bits fit, and that conversion is the cheap one.
  const auto bits = static_cast<int64_t>((x * 2685821657736338717ull) >> 11);
  return static_cast<double>(bits) * kTwoToMinus53;
}

KINETA_STEP_INLINE double ServoModel::Quantise(double angle) const {
  // Rounds to the nearest count, with halves going up: 2.4 counts become 2, and 2.5 become 3.
  return std::floor(angle * constants_.inverseQuantum + 0.5) * constants_.quantum;
}

#undef KINETA_STEP_INLINE

// ---- an outside plant ----

double ServoModel::DriveTorque(bool powered, double velocity) {
  State& s = state_;
  // Runs the control loop for one period, so a second call before FollowPlant would add to the
  // integral and filter the rate twice.
  StartPeriod(s, gainOn_ && powered);
  s.velocity = velocity;
  s.motorVelocity = velocity;
  // Motor torque only, with friction and gravity left out. A drive of 0.5 at a tenth of the
  // no-load speed gives 0.4 of the stall torque.
  const double share = s.drive - velocity * constants_.inverseNoLoadSpeed;
  const double limited =
      parameters_.effects.currentLimit ? Clip(share, constants_.currentRatio) : share;
  drivenTorque_ = parameters_.stallTorque * limited;
  return drivenTorque_;
}

void ServoModel::FollowPlant(double angle, double velocity) {
  // Angle and velocity are taken as given, without the hard stops; EndPeriod then makes the
  // reading that the next DriveTorque works from.
  state_.angle = angle;
  state_.velocity = velocity;
  state_.motorVelocity = velocity;
  if (constants_.noiseAmplitude != 0.0) {
    EndPeriod<true>(state_);
  } else {
    EndPeriod<false>(state_);
  }
}

}  // namespace robot
