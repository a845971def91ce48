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

int32_t ToMicroRad(double radians) {
  return static_cast<int32_t>(std::lround(radians * kMicro));
}

}  // namespace

ServoModel::ServoModel(const ServoParameters& parameters, JointRange range, double startAngle)
    : parameters_(parameters), range_(range) {
  angle_ = std::clamp(startAngle, range_.minAngle, range_.maxAngle);
  measured_ = Quantise(angle_);
  previousMeasured_ = measured_;
  reference_ = measured_;
  referenceMicroRad_ = ToMicroRad(measured_);
}

void ServoModel::SetGains(const JointGains& gains) {
  gains_ = gains;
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
  const double period = parameters_.tickSeconds;
  const double error = reference_ - measured_;

  const double rawRate = (measured_ - previousMeasured_) / period;
  const double filterGain = period / (parameters_.derivativeFilterTime + period);
  rate_ = rate_ + filterGain * (rawRate - rate_);

  const double proportional = parameters_.pScale * gains_.EffectiveP() * error;
  const double derivative = parameters_.dScale * gains_.EffectiveD() * rate_;
  const double unclipped = proportional + integral_ - derivative;
  const bool pushesFurther =
      (unclipped >= 1.0 && error > 0.0) || (unclipped <= -1.0 && error < 0.0);
  if (!pushesFurther) {
    integral_ = Clip(integral_ + parameters_.iScale * gains_.EffectiveI() * error * period, 1.0);
  }
  return Clip(proportional + integral_ - derivative, 1.0);
}

void ServoModel::ClearLoop() {
  integral_ = 0.0;
  rate_ = 0.0;
  previousMeasured_ = measured_;
}

void ServoModel::Integrate(double duty) {
  const ServoParameters& p = parameters_;
  const double h = p.tickSeconds / static_cast<double>(p.substepsPerTick);
  const double damping = p.stallTorque / p.noLoadSpeed + p.viscousFriction;
  const double implicitFactor = 1.0 / (1.0 + h * damping / p.inertia);
  const double frictionStep = h * p.coulombFriction / p.inertia * implicitFactor;
  // Gravity changes slowly against the sub-step, so it is taken once per period.
  const double drive = p.stallTorque * duty - p.gravityTorque * std::cos(angle_);
  for (int32_t step = 0; step < p.substepsPerTick; ++step) {
    const double freeVelocity = (velocity_ + h * drive / p.inertia) * implicitFactor;
    if (std::fabs(freeVelocity) <= frictionStep) {
      velocity_ = 0.0;  // static friction holds
    } else {
      velocity_ = freeVelocity - std::copysign(frictionStep, freeVelocity);
    }
    angle_ += h * velocity_;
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
  const double quantum =
      2.0 * std::numbers::pi / static_cast<double>(parameters_.encoderCountsPerTurn);
  return std::floor(angle / quantum + 0.5) * quantum;
}

}  // namespace robot
