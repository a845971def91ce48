#include "platform/robot/servo_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace robot {

namespace {

constexpr double kMicro = 1e6;
constexpr double kPwmFullScale = 32767.0;

double Clip(double value, double limit) {
  return std::clamp(value, -limit, limit);
}

// cos(x) from a fixed sequence of plain multiplies and adds, so that it gives
// the same bits on every machine (a library cos may pick a fused multiply-add
// variant at run time). Even Taylor series to x^16 on [0, π/2], reached by
// symmetry; error below 1e-12, ample for a gravity load.
double Cosine(double x) {
  constexpr double kPi = std::numbers::pi;
  // (-1)^k / (2k)!, k = 0 ... 8
  constexpr double kTaylor[] = {1.0,
                                -1.0 / 2.0,
                                1.0 / 24.0,
                                -1.0 / 720.0,
                                1.0 / 40320.0,
                                -1.0 / 3628800.0,
                                1.0 / 479001600.0,
                                -1.0 / 87178291200.0,
                                1.0 / 20922789888000.0};
  double a = std::fabs(x);
  if (a > kPi) {
    a = std::fmod(a, 2.0 * kPi);
    if (a > kPi) a = 2.0 * kPi - a;
  }
  double sign = 1.0;
  if (a > kPi / 2.0) {
    a = kPi - a;
    sign = -1.0;
  }
  const double a2 = a * a;
  double sum = kTaylor[8];
  for (int k = 7; k >= 0; --k) sum = sum * a2 + kTaylor[k];
  return sign * sum;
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
  constants_.filterGain = period / (p.derivativeFilterTime + period);
  constants_.substep = h;
  constants_.substepOverInertia = h / p.inertia;
  const double damping = p.stallTorque / p.noLoadSpeed + p.viscousFriction;
  constants_.implicitFactor = 1.0 / (1.0 + h * damping / p.inertia);
  constants_.frictionStep = h * p.coulombFriction / p.inertia * constants_.implicitFactor;
  constants_.quantum = 2.0 * std::numbers::pi / static_cast<double>(p.encoderCountsPerTurn);
  constants_.inverseQuantum = 1.0 / constants_.quantum;
  SetGains(gains_);
  angle_ = std::clamp(startAngle, range_.minAngle, range_.maxAngle);
  measured_ = Quantise(angle_);
  previousMeasured_ = measured_;
  reference_ = measured_;
  referenceMicroRad_ = ToMicroRad(measured_);
}

void ServoModel::SetGains(const JointGains& gains) {
  gains_ = gains;
  proportionalGain_ = parameters_.pScale * gains.EffectiveP();
  integralGain_ = parameters_.iScale * gains.EffectiveI() * parameters_.tickSeconds;
  derivativeGain_ = parameters_.dScale * gains.EffectiveD();
}

void ServoModel::SwitchGain(bool on) {
  if (on && !gainOn_) ClearLoop();
  gainOn_ = on;
}

void ServoModel::SetReference(int32_t microRad) {
  const double wanted = static_cast<double>(microRad) / kMicro;
  reference_ = std::clamp(wanted, range_.minAngle, range_.maxAngle);
  referenceMicroRad_ = reference_ == wanted ? microRad : ToMicroRad(reference_);
}

void ServoModel::Tick(bool powered) {
  if (gainOn_ && powered) {
    duty_ = ControlDuty();
  } else {
    ClearLoop();
    duty_ = 0.0;
  }
  Integrate(duty_);
  previousMeasured_ = measured_;
  measured_ = Quantise(angle_);
}

void ServoModel::RunFrame(bool powered) {
  for (int32_t tick = 0; tick < parameters_.ticksPerFrame; ++tick) Tick(powered);
}

ServoSample ServoModel::Sample() const {
  ServoSample sample;
  sample.measuredMicroRad = ToMicroRad(measured_);
  sample.pwm = static_cast<int16_t>(std::lround(duty_ * kPwmFullScale));
  sample.referenceMicroRad = referenceMicroRad_;
  return sample;
}

double ServoModel::ControlDuty() {
  const double error = reference_ - measured_;
  const double rawRate = (measured_ - previousMeasured_) * constants_.inversePeriod;
  rate_ = rate_ + constants_.filterGain * (rawRate - rate_);

  const double proportional = proportionalGain_ * error;
  const double derivative = derivativeGain_ * rate_;
  const double unclipped = proportional + integral_ - derivative;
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

void ServoModel::Integrate(double duty) {
  const ServoParameters& p = parameters_;
  const Constants& c = constants_;
  // Gravity changes slowly against the sub-step, so it is taken once per period.
  const double drive = p.stallTorque * duty - p.gravityTorque * Cosine(angle_);
  const double impulse = c.substepOverInertia * drive;
  for (int32_t step = 0; step < p.substepsPerTick; ++step) {
    const double freeVelocity = (velocity_ + impulse) * c.implicitFactor;
    if (std::fabs(freeVelocity) <= c.frictionStep) {
      velocity_ = 0.0;  // static friction holds
    } else {
      velocity_ = freeVelocity - std::copysign(c.frictionStep, freeVelocity);
    }
    angle_ += c.substep * velocity_;
    if (angle_ <= range_.minAngle) {
      angle_ = range_.minAngle;
      velocity_ = std::max(velocity_, 0.0);
    } else if (angle_ >= range_.maxAngle) {
      angle_ = range_.maxAngle;
      velocity_ = std::min(velocity_, 0.0);
    }
  }
}

double ServoModel::Quantise(double angle) const {
  return std::floor(angle * constants_.inverseQuantum + 0.5) * constants_.quantum;
}

}  // namespace robot
