/*
 * Simulates one joint in fixed steps. Each Tick works out a duty from the last measurement, moves
 * the motor and link through the sub-steps with it, and only then measures again, so the
 * controller sees the plant one period late. The constructor turns the parameters into the
 * per-step factors that the stepping code reads. Without play the motor and link are one body;
 * with play the sub-steps switch between a joined and an apart form, and joined_, play_ and
 * motorVelocity_ carry the state from one form to the other.
 */
#include "platform/robot/servo_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/robot/fixed_trigonometry.h"

namespace robot {

namespace {

constexpr double kMicro = 1e6;
constexpr double kPwmFullScale = 32767.0;

// The limit must not be negative, because std::clamp needs a lower bound no greater than the upper
// one.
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

int32_t ToMicroRad(double radians) {
  return static_cast<int32_t>(std::lround(radians * kMicro));
}

}  // namespace

ServoModel::ServoModel() : ServoModel(ServoParameters{}, JointRange{}, 0.0) {}

// The tick length, sub-step count, inertia, no-load speed and encoder counts are all divisors
// here, so none may be zero.
ServoModel::ServoModel(const ServoParameters& parameters, JointRange range, double startAngle)
    : parameters_(parameters), range_(range) {
  const ServoParameters& p = parameters_;
  const double period = p.tickSeconds;
  const double h = period / static_cast<double>(p.substepsPerTick);
  constants_.inversePeriod = 1.0 / period;
  constants_.filterGain = period / (p.derivativeFilterTime + period);
  constants_.substep = h;
  constants_.substepOverInertia = h / p.inertia;
  // Solving for the new velocity, with damping acting on that velocity, gives the implicit factor.
  // With h = 0.0005, inertia 0.002 and damping 0.6/8 + 0.004 = 0.079 it is 1/1.01975, about 0.981.
  const double damping = p.stallTorque / p.noLoadSpeed + p.viscousFriction;
  constants_.implicitFactor = 1.0 / (1.0 + h * damping / p.inertia);
  constants_.frictionStep = h * p.coulombFriction / p.inertia * constants_.implicitFactor;
  constants_.quantum = 2.0 * std::numbers::pi / static_cast<double>(p.encoderCountsPerTurn);
  constants_.inverseQuantum = 1.0 / constants_.quantum;
  // Has to follow the lines above, since it reads the sub-step, implicit factor, friction step and
  // quantum.
  DeriveEffectConstants();
  SetGains(gains_);
  SetGravityLoad(p.gravityTorque, 0.0);
  SeedNoise(0);
  angle_ = std::clamp(startAngle, range_.minAngle, range_.maxAngle);
  // Measurement, previous measurement and reference start equal, so the first control period sees
  // neither an error nor a rate.
  measured_ = Quantise(angle_);
  previousMeasured_ = measured_;
  reference_ = measured_;
  referenceMicroRad_ = ToMicroRad(measured_);
}

void ServoModel::DeriveEffectConstants() {
  const ServoParameters& p = parameters_;
  const ServoEffects& on = p.effects;
  Constants& c = constants_;
  const double h = c.substep;
  const double backEmf = p.stallTorque / p.noLoadSpeed;
  c.noiseAmplitude = on.encoderNoise ? p.encoderNoise * c.quantum : 0.0;
  // With the effect off this equals frictionStep, so starting and sliding share one threshold.
  // Breakaway friction must not be below Coulomb friction, or subtracting the friction step could
  // reverse a slow motion.
  c.breakawayStep =
      on.breakaway ? h * p.breakawayFriction / p.inertia * c.implicitFactor : c.frictionStep;
  c.currentRatio = p.currentLimit / p.stallCurrent;
  c.inverseNoLoadSpeed = 1.0 / p.noLoadSpeed;
  // Leaves out back-EMF: once the current is limited, the motor torque no longer depends on speed
  // and only viscous damping remains.
  c.viscousFactor = 1.0 / (1.0 + h * p.viscousFriction / p.inertia);
  c.halfPlay = on.backlash ? p.backlash / 2.0 : 0.0;
  c.motorInertia = p.motorInertia;
  // Motor and link inertia are both divisors below, so motorInertia must lie strictly between zero
  // and the total inertia.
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
}

void ServoModel::SeedNoise(uint64_t seed) {
  noiseState_ = SpreadSeed(seed);
}

void ServoModel::SetGains(const JointGains& gains) {
  gains_ = gains;
  proportionalGain_ = parameters_.pScale * gains.EffectiveP();
  integralGain_ = parameters_.iScale * gains.EffectiveI() * parameters_.tickSeconds;
  derivativeGain_ = parameters_.dScale * gains.EffectiveD();
}

void ServoModel::SwitchGain(bool on) {
  // Only the change from off to on clears the loop; a repeated "on" keeps the integral that is
  // holding the joint up.
  if (on && !gainOn_) ClearLoop();
  gainOn_ = on;
}

void ServoModel::SetReference(int32_t microRad) {
  const double wanted = static_cast<double>(microRad) / kMicro;
  reference_ = std::clamp(wanted, range_.minAngle, range_.maxAngle);
  // An unclamped command is reported back exactly as given. With a maximum of 1.0 rad, a command
  // of 1500000 is reported as 1000000.
  referenceMicroRad_ = reference_ == wanted ? microRad : ToMicroRad(reference_);
}

void ServoModel::Tick(bool powered) {
  if (gainOn_ && powered) {
    duty_ = ControlDuty();
  } else {
    // Clearing on each unpowered period means that control resumes without old integral or rate,
    // even when power returns and SwitchGain is not called.
    ClearLoop();
    duty_ = 0.0;
  }
  if (constants_.halfPlay > 0.0) {
    IntegrateWithPlay(duty_);
  } else {
    Integrate(duty_);
  }
  previousMeasured_ = measured_;
  measured_ = Measure();
}

void ServoModel::RunFrame(bool powered) {
  for (int32_t tick = 0; tick < parameters_.ticksPerFrame; ++tick) Tick(powered);
}

ServoSample ServoModel::Sample() const {
  ServoSample sample;
  sample.measuredMicroRad = ToMicroRad(measured_);
  // ControlDuty clips to ±1, so the rounded value stays within ±32767 and fits the 16-bit field.
  sample.pwm = static_cast<int16_t>(std::lround(duty_ * kPwmFullScale));
  sample.referenceMicroRad = referenceMicroRad_;
  return sample;
}

double ServoModel::ControlDuty() {
  const double error = reference_ - measured_;
  const double rawRate = (measured_ - previousMeasured_) * constants_.inversePeriod;
  // The derivative uses the measurement and not the error, so a jump in the reference causes no
  // kick. With a 1 ms tick and a 4 ms filter the gain is 0.2: a raw rate stepping from 0 to 1
  // gives 0.2, then 0.36.
  rate_ = rate_ + constants_.filterGain * (rawRate - rate_);

  const double proportional = proportionalGain_ * error;
  const double derivative = derivativeGain_ * rate_;
  const double unclipped = proportional + integral_ - derivative;
  // At an unclipped duty of 1.3 a positive error leaves the integral frozen, while a negative
  // error may still change it and bring the output out of saturation.
  const bool pushesFurther =
      (unclipped >= 1.0 && error > 0.0) || (unclipped <= -1.0 && error < 0.0);
  if (!pushesFurther) integral_ = Clip(integral_ + integralGain_ * error, 1.0);
  return Clip(proportional + integral_ - derivative, 1.0);
}

void ServoModel::ClearLoop() {
  integral_ = 0.0;
  rate_ = 0.0;
  previousMeasured_ = measured_;
}

// Motor and link in one body of inertia J (no play, or the play closed).
void ServoModel::Integrate(double duty) {
  const int32_t substeps = parameters_.substepsPerTick;
  // Gravity changes slowly against the sub-step, so it is taken once per period.
  const double load = Gravity();
  for (int32_t step = 0; step < substeps; ++step) {
    velocity_ = JoinedVelocity(duty, load);
    angle_ += constants_.substep * velocity_;
    HoldInsideRange();
  }
}

void ServoModel::IntegrateWithPlay(double duty) {
  const int32_t substeps = parameters_.substepsPerTick;
  const double load = Gravity();
  for (int32_t step = 0; step < substeps; ++step) {
    // A refused StepJoined has changed nothing but joined_, so StepApart redoes the same sub-step
    // from the same state and time advances once.
    if (!joined_ || !StepJoined(duty, load)) StepApart(duty, load);
    HoldInsideRange();
    // Copied after the range check, so that if the play opens next, the motor side starts from the
    // speed the stop left.
    if (joined_) motorVelocity_ = velocity_;
  }
}

// One sub-step of the single body: drive and back-EMF, viscous and Coulomb
// friction, all implicit in the new velocity.
double ServoModel::JoinedVelocity(double duty, double load) const {
  const ServoParameters& p = parameters_;
  const Constants& c = constants_;
  // From rest at duty 1 with no load, the defaults give 0.25·0.6 = 0.15 rad/s, about 0.147 after
  // damping and 0.143 after friction.
  const double impulse = c.substepOverInertia * (p.stallTorque * duty - load);
  double freeVelocity = (velocity_ + impulse) * c.implicitFactor;
  if (p.effects.currentLimit) {
    const double current = duty - freeVelocity * c.inverseNoLoadSpeed;  // in stall currents
    if (std::fabs(current) > c.currentRatio) {
      const double torque = std::copysign(c.currentRatio, current) * p.stallTorque;
      freeVelocity = (velocity_ + c.substepOverInertia * (torque - load)) * c.viscousFactor;
    }
  }
  // The exact comparison with zero works because a stuck joint is given exactly 0.0 below, as it
  // is at a hard stop.
  const double holding = velocity_ == 0.0 ? c.breakawayStep : c.frictionStep;
  if (std::fabs(freeVelocity) <= holding) return 0.0;  // static friction holds
  return freeVelocity - std::copysign(c.frictionStep, freeVelocity);
}

// The play closed: motor and link move as one while the motor pushes the link;
// false when the link would pull away from it, which opens the play.
bool ServoModel::StepJoined(double duty, double load) {
  const Constants& c = constants_;
  const double velocity = JoinedVelocity(duty, load);
  // The contact torque on the link: (J − Jm)·dω/dt = contact − gravity.
  const double contact = c.linkInertiaOverStep * (velocity - velocity_) + load;
  // play_ grows when the motor outruns the link, so a positive value means the motor touches the
  // link from behind and can only push it forwards.
  const bool motorAhead = play_ > 0.0;
  if (motorAhead ? contact < 0.0 : contact > 0.0) {
    joined_ = false;
    return false;
  }
  velocity_ = velocity;
  angle_ += c.substep * velocity_;
  return true;
}

// The play open: the motor side turns on its own torque and friction, the link
// on gravity alone, until the gap closes on one side.
void ServoModel::StepApart(double duty, double load) {
  const ServoParameters& p = parameters_;
  const Constants& c = constants_;
  double motor =
      (motorVelocity_ + c.motorStepOverInertia * p.stallTorque * duty) * c.motorImplicitFactor;
  if (p.effects.currentLimit) {
    const double current = duty - motor * c.inverseNoLoadSpeed;
    if (std::fabs(current) > c.currentRatio) {
      const double torque = std::copysign(c.currentRatio, current) * p.stallTorque;
      motor = (motorVelocity_ + c.motorStepOverInertia * torque) * c.motorViscousFactor;
    }
  }
  const double holding = motorVelocity_ == 0.0 ? c.motorBreakawayStep : c.motorFrictionStep;
  motor = std::fabs(motor) <= holding ? 0.0 : motor - std::copysign(c.motorFrictionStep, motor);
  const double freeLink = velocity_ - c.linkStepOverInertia * load;
  const double link = std::fabs(freeLink) <= c.linkFrictionStep
                          ? 0.0
                          : freeLink - std::copysign(c.linkFrictionStep, freeLink);
  angle_ += c.substep * link;
  play_ += c.substep * (motor - link);
  motorVelocity_ = motor;
  velocity_ = link;
  // The sign kept in play_ tells StepJoined which side is touching. If the motor holds a quarter
  // of the inertia and turns at 4 rad/s against a resting link, both go on at 1 rad/s.
  if (std::fabs(play_) >= c.halfPlay) {
    // The gap closes: an inelastic contact that keeps the momentum of both.
    play_ = std::copysign(c.halfPlay, play_);
    velocity_ = (c.motorInertia * motor + c.linkInertia * link) / parameters_.inertia;
    motorVelocity_ = velocity_;
    joined_ = true;
  }
}

// A hard stop zeroes the velocity into the wall.
void ServoModel::HoldInsideRange() {
  if (angle_ <= range_.minAngle) {
    angle_ = range_.minAngle;
    // Velocity away from the wall is kept, so the joint can leave the stop.
    velocity_ = std::max(velocity_, 0.0);
  } else if (angle_ >= range_.maxAngle) {
    angle_ = range_.maxAngle;
    velocity_ = std::min(velocity_, 0.0);
  }
}

double ServoModel::Gravity() const {
  if (gravitySine_ == 0.0) return gravityCosine_ * FixedCosine(angle_);
  const CosineSine trig = FixedCosineSine(angle_);
  return gravityCosine_ * trig.cosine + gravitySine_ * trig.sine;
}

double ServoModel::Measure() {
  // Returns before drawing a number, so the generator's state does not advance while noise is off.
  if (constants_.noiseAmplitude == 0.0) return Quantise(angle_);
  const double noise = constants_.noiseAmplitude * (2.0 * NextUniform() - 1.0);
  return Quantise(angle_ + noise);
}

// xorshift64*, the top 53 bits as a double in [0, 1).
double ServoModel::NextUniform() {
  uint64_t x = noiseState_;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  noiseState_ = x;
  constexpr double kTwoToMinus53 = 1.0 / 9007199254740992.0;
  // Through a signed integer: 53 bits fit, and that conversion is the cheap one.
  const auto bits = static_cast<int64_t>((x * 2685821657736338717ull) >> 11);
  return static_cast<double>(bits) * kTwoToMinus53;
}

double ServoModel::Quantise(double angle) const {
  // Halves round upwards for both signs. With 4096 counts, 0.01 rad is 6.52 counts, which becomes
  // 7 counts or about 0.01074 rad.
  return std::floor(angle * constants_.inverseQuantum + 0.5) * constants_.quantum;
}

}  // namespace robot
