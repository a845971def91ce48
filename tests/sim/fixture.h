#pragma once
// A started virtual robot on the fake port, with a service manager and one
// module (the trainer) known by name.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "sim/virtual_robot.h"
#include "tests/sim/fake_port.h"
#include "wire/channel_messages.h"
#include "wire/robot_requests.h"

namespace robot::testing {

inline constexpr OID kRobot = 0x10;
inline constexpr OID kServiceManager = 0x20;
inline constexpr OID kTrainer = 0x30;
inline constexpr OID kStranger = 0x40;

// The tests of the robot's requests and channels compare what it sends with
// the joints' state, so its joints are the clean servos: a limp joint then
// holds still and reads the same from frame to frame. The effects have tests
// of their own, and the determinism test runs the default robot.
inline RobotDescription CleanRobot() {
  RobotDescription description = DefaultRobotDescription();
  SwitchEffectsOff(description);
  return description;
}

class RobotFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    port.objects["OServiceManager"] = kServiceManager;
    port.objects["OVirtualRobot"] = kRobot;
    robot = std::make_unique<VirtualRobot>([this] { return powerOn; }, CleanRobot());
    robot->Start(port, kRobot);
    // The two registrations wait for the service manager's answer.
    while (!port.pendingReplies.empty()) {
      const StatusReply ok{StatusReply::kType, 0};
      port.AnswerNext(0, &ok, sizeof(ok));
    }
  }

  // `size` bytes of `data` are copied; the request claims `declaredSize`.
  CommandRequest Command(int32_t code, const void* data, uint32_t size,
                         uint32_t declaredSize = UINT32_MAX) {
    CommandRequest request{};
    request.type = robot_wire::kCommandType;
    request.status = 1;
    request.command = code;
    request.replyOid = kNoObject;
    request.replySelector = kNoSelector;
    request.dataSize = declaredSize == UINT32_MAX ? size : declaredSize;
    if (size > 0) std::memcpy(request.data, data, size);
    return request;
  }
  CommandRequest Execute(int32_t code, const void* data, uint32_t size,
                         uint32_t declaredSize = UINT32_MAX) {
    const platform::CallToken call = ++nextCall;
    port.DeliverRecord(*robot, kTrainer, robot_wire::kExecuteCommandSelector,
                       Command(code, data, size, declaredSize), call);
    return port.ReplyTo<CommandRequest>(call);
  }
  OStatus SwitchGain(PrimitiveRef primitive, bool on) {
    return Execute(on ? robot_wire::kSwitchJointGainOn : robot_wire::kSwitchJointGainOff,
                   &primitive, sizeof(primitive))
        .status;
  }
  OStatus ApplyGains(PrimitiveRef primitive, JointGains gains) {
    const JointGainsData data{
        primitive, {gains.p, gains.i, gains.d, gains.pShift, gains.iShift, gains.dShift}};
    return Execute(robot_wire::kApplyJointGains, &data, sizeof(data)).status;
  }
  JointReading Read(PrimitiveRef primitive) {
    const CommandRequest reply =
        Execute(robot_wire::kReadJointState, &primitive, sizeof(primitive));
    JointReading reading{};
    std::memcpy(&reading, reply.data, sizeof(reading));
    return reading;
  }
  void RunFor(uint64_t micros) { port.Advance(micros); }

  FakePort port;
  bool powerOn = true;
  std::unique_ptr<VirtualRobot> robot;
  platform::CallToken nextCall = 0;
};

inline int32_t MicroRadOfDegrees(double degrees) {
  return static_cast<int32_t>(degrees * 3.141592653589793 / 180.0 * 1000000.0);
}

}  // namespace robot::testing
