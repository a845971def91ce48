/*
 * Drives the logger, the power manager and the object manager through a FakePort in place of a
 * running kernel. A test delivers a request record under a chosen sender and selector, gets a call
 * number back, and reads the reply kept under that number as a StatusReply. Effects other than the
 * reply are read from the port itself, such as its captured out and err text or its list of
 * shutdowns. The fixtures start a fresh service on a fresh port, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/services/object_manager.h"
#include "host/services/power_manager.h"
#include "host/services/system_logger.h"
#include "tests/host/services/fake_port.h"
#include "wire/log_record.h"
#include "wire/robot_requests.h"
#include "wire/status_reply.h"

namespace {

using services_test::FakePort;
using services_test::RecordOf;

constexpr OID kModule = 0x1234;

// The record starts zeroed, so a text shorter than the field ends in a zero byte, while one that
// fills it has no terminator. The claimed id goes only into the record; the real sender is given
// separately to Deliver.
LogRecord LogOf(int32_t level, const std::string& text, OID claimed = kModule) {
  LogRecord record{};
  record.type = LogRecord::kType;
  record.oid = claimed;
  record.level = level;
  std::memcpy(record.text, text.data(), std::min(text.size(), sizeof(record.text)));
  return record;
}

class SystemLoggerTest : public ::testing::Test {
 protected:
  SystemLoggerTest() { sut.Start(port, 0x20); }

  // A smaller size hands over a truncated record. The reply is read straight away, so this helper
  // suits only requests that are answered before Deliver returns.
  StatusReply Log(const LogRecord& record, size_t size = sizeof(LogRecord)) {
    const auto call = port.Deliver(sut, kModule, LogRecord::kLoggerSelector, &record, size);
    return RecordOf<StatusReply>(port.ReplyTo(call));
  }

  FakePort port;
  platform::SystemLogger sut;
};

TEST_F(SystemLoggerTest, EachLevelGoesToItsStreamInItsForm) {
  struct Case {
    int32_t level;
    const char* text;
    std::string out;
    std::string err;
  };
  // Level -2 prints the text as it is and -1 adds a line feed, both on out. Levels 1 and -7 go to
  // err behind the sender's id in eight hex digits and the level, so being negative is not enough
  // to select out.
  const Case cases[] = {
      {-2, "jointIndex > ", "jointIndex > ", ""},
      {-1, "a line", "a line\n", ""},
      {1, "Op : Call() error 101", "", "[oid:00001234,prio:1] Op : Call() error 101\n"},
      {-7, "odd", "", "[oid:00001234,prio:-7] odd\n"},
  };
  for (const Case& c : cases) {
    port.out.clear();
    port.err.clear();
    const auto reply = Log(LogOf(c.level, c.text));
    EXPECT_EQ(reply.type, StatusReply::kType);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(port.out, c.out) << c.level;
    EXPECT_EQ(port.err, c.err) << c.level;
  }
}

TEST_F(SystemLoggerTest, WhileTheTerminalIsBehindTheLineIsWrittenAndItsAnswerWaits) {
  port.consoleBehind = true;
  const auto call = port.Deliver(sut, kModule, LogRecord::kLoggerSelector, LogOf(-1, "a line"));
  EXPECT_EQ(port.out, "a line\n");
  EXPECT_TRUE(port.ReplyTo(call).empty());
  ASSERT_EQ(port.consoleWaiters.size(), 1u);
  // Running the stored callback plays the part of the terminal catching up; only then is there a
  // reply to read.
  port.consoleWaiters[0]();
  EXPECT_EQ(RecordOf<StatusReply>(port.ReplyTo(call)).status, 0);
}

TEST_F(SystemLoggerTest, LogLineNamesTheRealSenderNotTheClaimedOne) {
  (void)Log(LogOf(1, "hello", 0xdeadbeef));
  EXPECT_EQ(port.err, "[oid:00001234,prio:1] hello\n");
}

TEST_F(SystemLoggerTest, UnterminatedTextIsCutTo243Characters) {
  auto record = LogOf(-2, "");
  // This overwrites the whole field, terminator included, so the cut has to come from the logger's
  // own bound.
  std::memset(record.text, 'x', sizeof(record.text));
  EXPECT_EQ(Log(record).status, 0);
  EXPECT_EQ(port.out, std::string(243, 'x'));
}

TEST_F(SystemLoggerTest, MalformedRecordsAreRefusedAndPrintNothing) {
  EXPECT_EQ(Log(LogOf(1, "short"), 255).status, platform::kLoggerBadRecord);
  auto wrongType = LogOf(1, "typed");
  wrongType.type = 11;
  EXPECT_EQ(Log(wrongType).status, platform::kLoggerBadRecord);
  const auto call = port.Deliver(sut, kModule, 5, LogOf(1, "elsewhere"));
  EXPECT_EQ(RecordOf<StatusReply>(port.ReplyTo(call)).status, platform::kLoggerUnknownRequest);
  EXPECT_EQ(port.out + port.err, "");
}

TEST_F(SystemLoggerTest, RecordSentWithoutWaitingIsPrintedAndNotAnswered) {
  const auto record = LogOf(-1, "quiet");
  const auto call =
      port.Deliver(sut, kModule, LogRecord::kLoggerSelector, &record, sizeof(record), false);
  // A request sent without waiting has no reply to look up, which the port shows as call number 0.
  EXPECT_EQ(call, 0u);
  EXPECT_EQ(port.out, "quiet\n");
}

class PowerManagerTest : public ::testing::Test {
 protected:
  PowerManagerTest() { sut.Start(port, 0x30); }

  OStatus MotorPower(uint8_t value) {
    MotorPowerRequest record{};
    record.type = robot_wire::kMotorPowerType;
    record.value = value;
    const auto call = port.Deliver(sut, kModule, robot_wire::kMotorPowerSelector, record);
    return RecordOf<StatusReply>(port.ReplyTo(call)).status;
  }

  void PowerRequest(uint16_t code) {
    PowerRequestRecord record{};
    record.type = robot_wire::kPowerRequestType;
    record.code = code;
    record.param1 = 10;
    record.param3 = 4;
    // Sent without waiting, as the robot API does.
    (void)port.Deliver(sut, kModule, robot_wire::kPowerRequestSelector, &record, sizeof(record),
                       false);
  }

  FakePort port;
  platform::PowerManager sut;
};

TEST_F(PowerManagerTest, MotorPowerFollowsTheRequests) {
  EXPECT_FALSE(sut.MotorPowerOn());
  EXPECT_EQ(MotorPower(1), 0);
  EXPECT_TRUE(sut.MotorPowerOn());
  EXPECT_EQ(MotorPower(0), 0);
  EXPECT_FALSE(sut.MotorPowerOn());
}

TEST_F(PowerManagerTest, MalformedMotorPowerRequestChangesNothing) {
  // Value 1 would switch the motors on, so the state staying off shows that the type is checked
  // before the value is used.
  MotorPowerRequest record{0x406, 1, {}};
  const auto call = port.Deliver(sut, kModule, robot_wire::kMotorPowerSelector, record);
  EXPECT_EQ(RecordOf<StatusReply>(port.ReplyTo(call)).status, platform::kPowerBadRecord);
  EXPECT_FALSE(sut.MotorPowerOn());
}

TEST_F(PowerManagerTest, PowerRequestCode4PowersTheRobotOffOnceWithStatusZero) {
  // The motors are switched on first so that finding them off afterwards proves the shutdown did
  // it.
  ASSERT_EQ(MotorPower(1), 0);
  PowerRequest(4);
  ASSERT_EQ(port.shutdowns.size(), 1u);
  EXPECT_EQ(port.shutdowns[0].exitStatus, 0);
  EXPECT_FALSE(sut.MotorPowerOn());
  PowerRequest(4);
  EXPECT_EQ(port.shutdowns.size(), 1u);
}

TEST_F(PowerManagerTest, OtherPowerCodesAndShortRecordsDoNotShutDown) {
  PowerRequest(127);
  PowerRequest(3);
  PowerRequestRecord record{};
  record.type = robot_wire::kPowerRequestType;
  // Code 4 is the one that powers off, so only the 16-byte size can stop it here. The request is
  // delivered as one that waits, because the refusal status has to be read.
  record.code = 4;
  const auto call = port.Deliver(sut, kModule, robot_wire::kPowerRequestSelector, &record, 16);
  EXPECT_EQ(RecordOf<StatusReply>(port.ReplyTo(call)).status, platform::kPowerBadRecord);
  EXPECT_TRUE(port.shutdowns.empty());
}

TEST_F(PowerManagerTest, UnusedRowsAreAnsweredAsUnknown) {
  const int32_t word = 0;
  const auto call = port.Deliver(sut, kModule, 30, word);
  EXPECT_EQ(RecordOf<StatusReply>(port.ReplyTo(call)).status, platform::kPowerUnknownRequest);
}

TEST(ObjectManagerTest, AnswersAnyRequestWithAStatusReply) {
  FakePort port;
  platform::ObjectManager sut;
  sut.Start(port, 0x40);
  const int32_t word = 0;
  const auto call = port.Deliver(sut, kModule, 4, word);
  const auto reply = RecordOf<StatusReply>(port.ReplyTo(call));
  EXPECT_EQ(reply.type, StatusReply::kType);
  EXPECT_EQ(reply.status, kernel::kErrorNoSuchEntry);
}

}  // namespace
