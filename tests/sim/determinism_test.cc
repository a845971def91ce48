// Two runs of the same session give the same sensor records, byte for byte.

#include <gtest/gtest.h>

#include <vector>

#include "tests/sim/channel_peers.h"
#include "tests/sim/fixture.h"

namespace robot::testing {
namespace {

// Boot, gains on with their defaults, a posture ramp for every joint, a step
// of one joint with changed gains, the legs relaxed, then power off; every
// sensor vector the observer receives is kept.
std::vector<Bytes> RecordSession() {
  FakePort port;
  port.objects["OServiceManager"] = kServiceManager;
  // The robot's callback reads this variable by reference, so it is declared before the robot and
  // outlives it. Setting it to false further down is what cuts the power.
  bool powerOn = true;
  VirtualRobot robot([&powerOn] { return powerOn; });
  robot.Start(port, kRobot);
  // Runs until the queue is empty rather than for a fixed count, as an answer may lead the robot
  // to send another request.
  while (!port.pendingReplies.empty()) {
    const StatusReply ok{StatusReply::kType, 0};
    port.AnswerNext(0, &ok, sizeof(ok));
  }
  auto execute = [&](int32_t code, const void* data, uint32_t size) {
    CommandRequest request{};
    request.type = robot_wire::kCommandType;
    request.command = code;
    request.dataSize = size;
    std::memcpy(request.data, data, size);
    port.DeliverRecord(robot, kTrainer, robot_wire::kExecuteCommandSelector, request, 1);
    // Each command uses call token 1, and FakePort refuses a second reply to the same token, so
    // the old reply is cleared away.
    port.replies.clear();
  };
  for (int32_t joint = 0; joint < 15; ++joint) {
    const PrimitiveRef primitive = PrimitiveOf(joint);
    execute(robot_wire::kSwitchJointGainOn, &primitive, sizeof(primitive));
  }

  CommandSender sender(port, robot, kTrainer);
  int vectors = 0;
  sender.next = [&vectors](CommandRegion& region) {
    // Ends the ramp after 30 vectors; the last one aims at 29 * 16000 = 464000.
    if (vectors == 30) return false;
    for (uint32_t joint = 0; joint < kJointCount; ++joint) {
      region.SetSlot(joint, static_cast<int32_t>(joint), 16, vectors * 16000, 1000);
    }
    ++vectors;
    return true;
  };
  sender.Attach(kServiceManager);
  SensorReceiver receiver(port, robot, kTrainer);
  EXPECT_EQ(receiver.Attach(), 0);
  receiver.Ready(ReadyOn);

  std::vector<Bytes> records;
  // Notifications() is indexed from the start on each pass, so `seen` carries over between runs
  // and keeps a vector from being recorded twice.
  size_t seen = 0;
  auto run = [&](int milliseconds) {
    for (int ms = 0; ms < milliseconds; ++ms) {
      port.Advance(1000);
      sender.AnswerReadies();
      const auto notifications = receiver.Notifications();
      for (; seen < notifications.size(); ++seen) {
        size_t available = 0;
        const auto* vector =
            reinterpret_cast<const uint8_t*>(receiver.Vector(notifications[seen], &available));
        // The bytes are copied out before the Ready call names the vector's handle again.
        records.emplace_back(vector, vector + available);
        receiver.Ready(ReadyOn, {notifications[seen].As<NotifyMessage>().items[0].handle});
      }
    }
  };
  run(4000);
  const JointGainsData gains{PrimitiveOf(4), {40, 2, 3, 14, 2, 15}};
  execute(robot_wire::kApplyJointGains, &gains, sizeof(gains));
  CommandRegion& step = sender.Region(0);
  // Region 0 was last filled by the ramp, so its old contents are cleared before the single step
  // for joint 4 goes in.
  step.Reset();
  step.SetSlot(0, 4, 4, -300000);
  sender.NotifyRegion(step);
  run(1500);
  // Joints 0 to 2 keep their gains; only 3 to 14 are relaxed.
  for (int32_t joint = 3; joint < 15; ++joint) {
    const PrimitiveRef primitive = PrimitiveOf(joint);
    execute(robot_wire::kSwitchJointGainOff, &primitive, sizeof(primitive));
  }
  run(1000);
  powerOn = false;
  run(1000);
  return records;
}

TEST(RobotDeterminism, TwoRunsOfTheSameSessionGiveIdenticalSensorRecords) {
  const std::vector<Bytes> first = RecordSession();
  const std::vector<Bytes> second = RecordSession();
  // Two empty recordings would be equal as well, so the session must first prove that it produced
  // sensor vectors.
  ASSERT_GT(first.size(), 200u);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "vector " << i;
}

}  // namespace
}  // namespace robot::testing
