/*
 * Carries out one command request on the joint it names and builds the reply. Execute copies the
 * request's routing fields and takes the status from Run, which finds the joint through JointFor
 * and may fill in the reply's data. The joints are changed in place.
 */
#include "sim/joint_commands.h"

#include <cstring>

#include "sim/robot_status.h"

namespace robot {

namespace {

template <typename Record>
bool ReadData(const CommandRequest& request, Record* record) {
  // Data longer than the record is accepted up to the limit, and only its leading bytes are used.
  if (request.dataSize < sizeof(Record) || request.dataSize > robot_wire::kMaxCommandData) {
    return false;
  }
  std::memcpy(record, request.data, sizeof(Record));
  return true;
}

JointGains GainsOf(const JointGainsData& data) {
  return JointGains{data.parameters[0], data.parameters[1], data.parameters[2],
                    data.parameters[3], data.parameters[4], data.parameters[5]};
}

}  // namespace

JointReading ReadingOf(const ServoModel& joint) {
  const ServoSample sample = joint.Sample();
  JointReading reading{};
  reading.angle = sample.measuredMicroRad;
  reading.value = sample.pwm;
  reading.secondAngle = sample.referenceMicroRad;
  return reading;
}

CommandRequest JointCommands::Execute(const CommandRequest& request) {
  CommandRequest reply{};
  reply.type = robot_wire::kCommandType;
  reply.command = request.command;
  reply.replyOid = request.replyOid;
  reply.replySelector = request.replySelector;
  reply.requestID = request.requestID;
  // Stays 0 unless Run writes a reading, so a failed command returns no data.
  reply.dataSize = 0;
  reply.status = Run(request, reply);
  return reply;
}

OStatus JointCommands::Run(const CommandRequest& request, CommandRequest& reply) {
  if (request.type != robot_wire::kCommandType) return kRobotBadRecord;
  // A null joint is judged in each case, so an unknown command is reported as such even when its
  // data names no joint.
  ServoModel* joint = JointFor(request);
  switch (request.command) {
    case robot_wire::kSwitchJointGainOn:
    case robot_wire::kSwitchJointGainOff:
      if (joint == nullptr) return kRobotUnknownPrimitive;
      joint->SwitchGain(request.command == robot_wire::kSwitchJointGainOn);
      return kRobotOK;
    case robot_wire::kApplyJointGains: {
      JointGainsData data{};
      // Tested before the joint, so data too short for the gains gives kRobotBadCommandData rather
      // than an unknown primitive.
      if (!ReadData(request, &data)) return kRobotBadCommandData;
      if (joint == nullptr) return kRobotUnknownPrimitive;
      joint->SetGains(GainsOf(data));
      ++gainsApplied_;
      // The distance from the array's start is the joint index: a pointer to joints_[3] gives 3.
      lastGainsJoint_ = static_cast<int32_t>(joint - joints_.data());
      return kRobotOK;
    }
    case robot_wire::kReadJointState: {
      if (joint == nullptr) return kRobotUnknownPrimitive;
      const JointReading reading = ReadingOf(*joint);
      std::memcpy(reply.data, &reading, sizeof(reading));
      reply.dataSize = sizeof(reading);
      return kRobotOK;
    }
    default:
      return kRobotUnknownCommand;
  }
}

ServoModel* JointCommands::JointFor(const CommandRequest& request) {
  PrimitiveRef primitive = kNoPrimitive;
  // Reads the start of the same data that the command's own record is read from, so that record
  // has to begin with the primitive.
  if (!ReadData(request, &primitive)) return nullptr;
  const std::optional<int32_t> joint = JointOfPrimitive(primitive);
  if (!joint) return nullptr;
  return &joints_[static_cast<size_t>(*joint)];
}

}  // namespace robot
