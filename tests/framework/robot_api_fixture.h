#pragma once
// The fixture of the robot API tests: a fresh fake kernel, fresh module proxies
// and request IDs, and scripted replies of the virtual robot and the power
// manager built as raw bytes.

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/power_manager_proxy.h"
#include "framework/request_ids.h"
#include "framework/system_log.h"
#include "framework/virtual_robot_proxy.h"
#include "host/testing/fake_kernel.h"

class RobotApiTest : public ::testing::Test {
 public:
  void SetUp() override {
    fk.Reset();
    ResetSystemLogState();
    virtualRobotProxy = OVirtualRobotProxy{};
    powerManagerProxy = OPowerManagerProxy{};
    requestIDPool = RequestIDPool{};
  }

  OID AddVirtualRobot() { return robot = fk.AddObject("OVirtualRobot"); }
  OID AddPowerManager() { return power = fk.AddObject("OPowerManager"); }

  // An open reply: type 0x401, status, primitive.
  void AnswerOpen(OStatus status, PrimitiveRef primitive) {
    fk.ReplyWith(
        robot, 4,
        fake::Words({0x401, static_cast<uint32_t>(status), static_cast<uint32_t>(primitive)}));
  }

  // A 224-byte command reply with `status` and `data` at offset 32.
  void AnswerCommand(OStatus status, const fake::Bytes& data = {}) {
    fake::Bytes reply(224, 0);
    fake::PutU32(reply, 0, 0x403);
    fake::PutU32(reply, 4, static_cast<uint32_t>(status));
    std::copy(data.begin(), data.end(), reply.begin() + 32);
    fk.ReplyWith(robot, 9, reply);
  }

  fake::FakeKernel& fk = fake::FakeKernel::Get();
  OID robot = kNoObject;
  OID power = kNoObject;
};
