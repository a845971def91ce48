// The robot description reader takes a file the operator names. Whatever it
// reads must either be refused with one line that names the file, or give a
// robot the servo model can run: every range ordered, every mass, length and
// inertia positive, the motor's share of the inertia below the whole.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/robot_description_reader.h"

namespace {

bool Runnable(const robot::RobotDescription& description) {
  for (const robot::LegSegment& segment : {description.leg.upper, description.leg.lower}) {
    if (!(segment.mass > 0.0 && segment.length > 0.0 && segment.centre <= segment.length)) {
      return false;
    }
  }
  for (const robot::JointDescription& joint : description.joints) {
    const robot::ServoParameters& servo = joint.servo;
    if (!(joint.range.minAngle < joint.range.maxAngle)) return false;
    if (!(servo.derivativeFilterTime > 0.0 && servo.pScale <= 1e9 && servo.dScale <= 1e9)) {
      return false;
    }
    if (!(servo.stallTorque > 0.0 && servo.noLoadSpeed > 0.0 && servo.inertia > 0.0 &&
          servo.motorInertia > 0.0 && servo.motorInertia < servo.inertia &&
          servo.stallCurrent > 0.0 && servo.currentLimit > 0.0 && servo.substepsPerTick >= 1 &&
          servo.encoderCountsPerTurn >= 2 && std::isfinite(servo.backlash))) {
      return false;
    }
  }
  // The robot's own parts keep each servo's parts positive and the supply above nothing.
  const robot::ServoSpread& spread = description.spread;
  if (!(spread.torqueConstant < 1.0 && spread.friction < 1.0 && spread.backlash < 1.0 &&
        spread.sensorOffset >= 0.0 && description.supply.lowest > 0.0 &&
        description.timing.lateShare + description.timing.droppedShare <= 1.0)) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  robot::RobotDescription description = robot::DefaultRobotDescription();
  std::string error;
  if (robot::ReadRobotDescription(text, "fuzz.toml", description, error)) {
    if (!Runnable(description)) std::abort();
    return 0;
  }
  if (error.rfind("fuzz.toml:", 0) != 0 || error.find('\n') != std::string::npos) std::abort();
  if (!(description == robot::DefaultRobotDescription())) std::abort();
  return 0;
}
