#pragma once
// The command requests of the robot API, carried out on the joints: gain on,
// gain off, the six gain parameters, and reading a joint's current value.
// Every refusal is a non-zero status and changes nothing.

#include <array>

#include "sim/joint_table.h"
#include "sim/servo_model.h"
#include "wire/robot_requests.h"

namespace robot {

class JointCommands {
 public:
  explicit JointCommands(std::array<ServoModel, kJointCount>& joints) : joints_(joints) {}

  // `request` is a received record; only its first `dataSize` data bytes are
  // read, and only when they lie inside the record. The reply echoes the
  // request's code, reply entry and request ID.
  CommandRequest Execute(const CommandRequest& request);

  // Counts the gain commands carried out: the tuning tool applies gains before
  // each test, which tells a new test from the step it keeps re-sending.
  uint32_t GainsApplied() const { return gainsApplied_; }
  // The joint index of the last gain command carried out, -1 before the first:
  // a module that sends no step (the probe) is labelled by it.
  int32_t LastGainsJoint() const { return lastGainsJoint_; }

 private:
  [[nodiscard]] OStatus Run(const CommandRequest& request, CommandRequest& reply);
  ServoModel* JointFor(const CommandRequest& request);

  std::array<ServoModel, kJointCount>& joints_;
  uint32_t gainsApplied_ = 0;
  int32_t lastGainsJoint_ = -1;
};

// The reading a joint reports: measured angle, PWM duty, reference angle.
JointReading ReadingOf(const ServoModel& joint);

}  // namespace robot
