#pragma once
// The command requests of the robot API, carried out on the joints: gain on,
// gain off, the six gain parameters, and reading a joint's current value.
// Every refusal is a non-zero status and changes nothing.

#include <array>

#include "framework/robot_requests.h"
#include "platform/robot/joint_table.h"
#include "platform/robot/servo_model.h"

namespace robot {

class JointCommands {
 public:
  explicit JointCommands(std::array<ServoModel, kJointCount>& joints) : joints_(joints) {}

  // `request` is a received record; only its first `dataSize` data bytes are
  // read, and only when they lie inside the record. The reply echoes the
  // request's code, reply entry and request ID.
  CommandRequest Execute(const CommandRequest& request) const;

 private:
  [[nodiscard]] OStatus Run(const CommandRequest& request, CommandRequest& reply) const;
  ServoModel* JointFor(const CommandRequest& request) const;

  std::array<ServoModel, kJointCount>& joints_;
};

// The reading a joint reports: measured angle, PWM duty, reference angle.
JointReading ReadingOf(const ServoModel& joint);

}  // namespace robot
