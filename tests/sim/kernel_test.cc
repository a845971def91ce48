// The virtual robot in the real kernel, its channels joined by the service
// manager to a module built on the system's own OSubject and OObserver: the
// two independent implementations of the channel protocol check each other.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/services/robot_service_names.h"
#include "host/services/service_manager.h"
#include "sim/virtual_robot.h"
#include "tests/host/kernel/kernel_harness.h"
#include "tests/sim/peer_protocol.h"

namespace platform_test {
namespace {

constexpr Selector kInit = 0, kLaunch = 1;

std::string ConnectionTable() {
  return std::string(robot_peer::kSubjectService) + " " + platform::kRobotCommandObserverService +
         "\n" + platform::kRobotSensorSubjectService + " " + robot_peer::kObserverService + "\n";
}

class RobotInKernel : public ::testing::Test {
 protected:
  static platform::SystemObjectList Objects(platform::ServiceManager*& manager,
                                            robot::VirtualRobot*& robot) {
    platform::SystemObjectList objects;
    auto serviceManager = std::make_unique<platform::ServiceManager>();
    manager = serviceManager.get();
    objects.push_back(std::move(serviceManager));
    auto virtualRobot = std::make_unique<robot::VirtualRobot>([] { return true; });
    robot = virtualRobot.get();
    objects.push_back(std::move(virtualRobot));
    return objects;
  }

  std::vector<probe::Report> ReportsOf(uint32_t op) const {
    std::vector<probe::Report> found;
    for (const auto& report : harness.probe().reports) {
      if (report.op == op) found.push_back(report);
    }
    return found;
  }

  // The ramp joint's references, frame by frame, from every sensor vector seen.
  std::vector<std::vector<int32_t>> SensorReferences() const {
    std::vector<std::vector<int32_t>> vectors;
    for (const auto& report : ReportsOf(robot_peer::kSensorVector)) {
      std::vector<int32_t> references(4);
      std::memcpy(references.data(), report.bytes, 16);
      vectors.push_back(references);
    }
    return vectors;
  }

  platform::ServiceManager* manager = nullptr;
  robot::VirtualRobot* robot = nullptr;
  mutable KernelHarness harness{ConnectionTable(), Objects(manager, robot)};
};

TEST_F(RobotInKernel, PlaysTheModulesVectorsInOrderWithoutAGapAndStreamsItsPrimitives) {
  const OID peer = harness.StartModule(KINETA_ROBOT_PEER_MODULE);
  ASSERT_NE(peer, kNoObject);
  ASSERT_EQ(harness.Lifecycle(peer, kInit), 0);
  ASSERT_EQ(ReportsOf(robot_peer::kOpened).size(), 1u);
  EXPECT_EQ(ReportsOf(robot_peer::kOpened)[0].value, robot_peer::kJoints);

  bool connected = false;
  manager->ConnectAll([&connected] { connected = true; });
  ASSERT_TRUE(harness.RunUntil([&connected] { return connected; }));
  EXPECT_EQ(manager->Connections().size(), 2u);
  EXPECT_TRUE(robot->CommandChannel().Attached());
  EXPECT_EQ(robot->SensorChannel().ObserverCount(), 1);

  ASSERT_EQ(harness.Lifecycle(peer, kLaunch), 0);
  constexpr int32_t kLast = robot_peer::kRampStart +
                            robot_peer::kRampStep * 16 * int32_t{robot_peer::kVectors - 1} -
                            robot_peer::kRampStep;
  auto rampPlayed = [this] {
    const auto vectors = SensorReferences();
    return !vectors.empty() && vectors.back()[3] == kLast;
  };
  ASSERT_TRUE(harness.RunUntil(rampPlayed, 10000));

  // Every vector went out, and both command regions kept coming back.
  EXPECT_EQ(ReportsOf(robot_peer::kSentVector).size(), robot_peer::kVectors);
  for (const auto& sent : ReportsOf(robot_peer::kSentVector)) EXPECT_EQ(sent.status, 0);
  EXPECT_TRUE(ReportsOf(robot_peer::kNoFreeRegion).empty());

  // Every sensor slot names the primitive the module opened for that joint.
  for (const auto& report : ReportsOf(robot_peer::kSensorVector)) {
    EXPECT_EQ(report.value, robot_peer::kJoints);
  }

  // The ramp advanced one step every frame, across every vector boundary and
  // past the hostile vector, which played nothing.
  std::vector<int32_t> frames;
  for (const auto& vector : SensorReferences()) {
    for (int32_t reference : vector) {
      // The last value is held once the ramp is over: only its first frame counts.
      if (reference < robot_peer::kRampStart || reference > kLast) continue;
      if (!frames.empty() && frames.back() == kLast) continue;
      frames.push_back(reference);
    }
  }
  ASSERT_GT(frames.size(), 100u);
  // The ramp's first frames may fall in a sensor vector the module was too
  // slow for, as any later vector may: at most one vector's 4 frames are hidden.
  const int32_t hiddenAtStart = frames.front() - robot_peer::kRampStart;
  EXPECT_TRUE(hiddenAtStart >= 0 && hiddenAtStart <= 4 * robot_peer::kRampStep &&
              hiddenAtStart % robot_peer::kRampStep == 0)
      << "the first frame seen is " << frames.front();
  for (size_t i = 1; i < frames.size(); ++i) {
    const int32_t step = frames[i] - frames[i - 1];
    // A sensor vector the module was too slow for may be skipped (whole
    // vectors of 4 frames); a repeated reference would be a gap.
    ASSERT_TRUE(step == robot_peer::kRampStep || (step - robot_peer::kRampStep) % 4000 == 0)
        << "frame " << i << ": " << frames[i - 1] << " then " << frames[i];
    ASSERT_GT(step, 0);
  }
}

}  // namespace
}  // namespace platform_test
