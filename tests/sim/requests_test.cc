// The robot API requests as the virtual robot answers them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "host/services/robot_service_names.h"
#include "sim/joint_table.h"
#include "sim/robot_status.h"
#include "tests/sim/fixture.h"
#include "tests/support/case_names.h"
#include "wire/service_manager_records.h"

namespace robot::testing {
namespace {

// These tests send the virtual robot the requests a trainer object would send, and check its
// replies together with the joint state behind them. Open turns a locator into a primitive
// reference, and later commands carry that reference to pick the joint they act on. Synchronous
// requests are delivered under a call token and their reply is fetched by the same token.
// Asynchronous ones are answered by an ordinary message to the object and selector they name, so
// those tests look through the port's sent messages instead.
class RobotRequests : public RobotFixture {
 protected:
  PrimitiveRecord Open(const char* locator, size_t size = sizeof(OpenPrimitiveRequest)) {
    OpenPrimitiveRequest request{};
    request.type = robot_wire::kOpenType;
    // Zero-filled past the text; a locator that fills the field has no terminator.
    std::memcpy(request.locator, locator, std::min(std::strlen(locator), sizeof request.locator));
    // The token must be taken before delivery, because the reply is looked up by it afterwards.
    const platform::CallToken call = ++nextCall;
    port.Deliver(*robot, kTrainer, robot_wire::kOpenPrimitiveSelector, &request, size, call);
    return port.ReplyTo<PrimitiveRecord>(call);
  }
  // The std::string copy supplies the terminator Open's strlen needs, and the temporary lives
  // until Open has returned.
  PrimitiveRef OpenJoint(int32_t joint) {
    return Open(std::string(JointTable()[static_cast<size_t>(joint)].locator).c_str()).primitive;
  }
};

TEST_F(RobotRequests, EachLocatorOpensItsOwnPrimitive) {
  std::set<PrimitiveRef> seen;
  for (const JointDefinition& definition : JointTable()) {
    const PrimitiveRecord reply = Open(std::string(definition.locator).c_str());
    EXPECT_EQ(reply.type, robot_wire::kPrimitiveType);
    EXPECT_EQ(reply.status, 0) << definition.locator;
    EXPECT_NE(reply.primitive, kNoPrimitive);
    EXPECT_NE(reply.primitive, 0);
    seen.insert(reply.primitive);
  }
  // The set drops duplicates, so its size matches the table's only if no two locators were given
  // the same primitive.
  EXPECT_EQ(seen.size(), JointTable().size());
}

TEST_F(RobotRequests, OtherLocatorsAreRefused) {
  // The first two differ by one character from the locator at the end of this test, one shorter
  // and one longer, so matching a mere prefix in either direction would show up here.
  for (const char* locator : {"PRM:/r1/c1-Joint2:1", "PRM:/r1/c1-Joint2:111", "", "PRM:/r7/c1"}) {
    const PrimitiveRecord reply = Open(locator);
    EXPECT_NE(reply.status, 0) << locator;
    EXPECT_EQ(reply.primitive, kNoPrimitive);
  }
  // 128 characters and no terminator inside the field.
  const std::string unterminated(128, 'P');
  EXPECT_NE(Open(unterminated.c_str()).status, 0);
  // The terminator lies beyond the bytes that arrived.
  EXPECT_NE(Open("PRM:/r1/c1-Joint2:11", 10).status, 0);
}

TEST_F(RobotRequests, CloseAnswersForIssuedPrimitivesOnly) {
  auto close = [this](PrimitiveRef primitive) {
    const PrimitiveRecord request{robot_wire::kPrimitiveType, 1, primitive};
    const platform::CallToken call = ++nextCall;
    port.DeliverRecord(*robot, kTrainer, robot_wire::kClosePrimitiveSelector, request, call);
    return port.ReplyTo<StatusReply>(call);
  };
  const StatusReply known = close(OpenJoint(4));
  EXPECT_EQ(known.type, StatusReply::kType);
  EXPECT_EQ(known.status, 0);
  // Neither 0 nor kNoPrimitive is ever handed out by a successful open, so closing them has to
  // fail.
  EXPECT_NE(close(0).status, 0);
  EXPECT_NE(close(kNoPrimitive).status, 0);
}

TEST_F(RobotRequests, GainCommandsReachTheJointAndReadReportsIt) {
  const PrimitiveRef primitive = OpenJoint(3);
  const JointGains gains{12, 3, 2, 13, 3, 14};
  EXPECT_EQ(ApplyGains(primitive, gains), 0);
  EXPECT_EQ(SwitchGain(primitive, true), 0);
  const ServoModel& joint = robot->Joints()[3];
  EXPECT_TRUE(joint.GainOn());
  EXPECT_EQ(joint.Gains().p, 12);
  // Checking dShift, the last of the six gains, as well as p, the first, catches a payload that
  // was shifted or cut short.
  EXPECT_EQ(joint.Gains().dShift, 14);
  EXPECT_EQ(SwitchGain(primitive, false), 0);
  EXPECT_FALSE(joint.GainOn());

  RunFor(80000);
  const JointReading reading = Read(primitive);
  // No simulated time is run between Read and this sample, so the values can be compared for exact
  // equality.
  const ServoSample sample = joint.Sample();
  EXPECT_EQ(reading.angle, sample.measuredMicroRad);
  EXPECT_EQ(reading.value, sample.pwm);
  EXPECT_EQ(reading.secondAngle, sample.referenceMicroRad);
}

TEST_F(RobotRequests, TheCommandReplyEchoesTheRequest) {
  const PrimitiveRef primitive = OpenJoint(5);
  const CommandRequest reply = Execute(robot_wire::kReadJointState, &primitive, sizeof(primitive));
  EXPECT_EQ(reply.type, robot_wire::kCommandType);
  EXPECT_EQ(reply.status, 0);
  EXPECT_EQ(reply.command, robot_wire::kReadJointState);
  // The size describes the reading that came back, not the primitive that was sent, so dataSize is
  // the one field here that is not an echo.
  EXPECT_EQ(reply.dataSize, sizeof(JointReading));
}

struct BadCommand {
  const char* name;
  int32_t code;
  uint32_t dataSize;
  PrimitiveRef primitive;
};

void PrintTo(const BadCommand& c, std::ostream* os) {
  *os << c.name;
}

// RobotRequests already brings in the gtest Test base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class RobotBadCommands : public RobotRequests, public ::testing::WithParamInterface<BadCommand> {};

TEST_P(RobotBadCommands, AreRefusedAndChangeNothing) {
  const BadCommand& c = GetParam();
  uint8_t data[16] = {};
  std::memcpy(data, &c.primitive, sizeof(c.primitive));
  const JointGains before = robot->Joints()[3].Gains();
  // The bytes handed over are capped at the 16 in data, while the row's own dataSize is passed
  // separately. DataOverLimit thus offers 16 bytes but claims 200, and PrimitiveMissing gives 2
  // for both.
  const CommandRequest reply =
      Execute(c.code, data, std::min<uint32_t>(c.dataSize, sizeof(data)), c.dataSize);
  EXPECT_NE(reply.status, 0);
  EXPECT_EQ(reply.dataSize, 0u);
  EXPECT_FALSE(robot->Joints()[3].GainOn());
  EXPECT_EQ(robot->Joints()[3].Gains().p, before.p);
}

// Each row spoils one thing and keeps the rest valid, so the refusal can be traced to it.
// GainsCut, for example, names a real primitive but its 10 bytes leave only 6 for the gains after
// the 4-byte reference. Rows with a valid primitive use joint 3, the one whose state the test
// inspects.
INSTANTIATE_TEST_SUITE_P(
    Table, RobotBadCommands,
    ::testing::Values(
        BadCommand{"UnknownCode", 12, 4, kFirstPrimitive + 3},
        BadCommand{"UnknownPrimitive", robot_wire::kSwitchJointGainOn, 4, 0},
        BadCommand{"NoPrimitive", robot_wire::kSwitchJointGainOn, 4, kNoPrimitive},
        BadCommand{"PrimitiveMissing", robot_wire::kSwitchJointGainOn, 2, kFirstPrimitive + 3},
        BadCommand{"GainsCut", robot_wire::kApplyJointGains, 10, kFirstPrimitive + 3},
        BadCommand{"DataOverLimit", robot_wire::kApplyJointGains, 200, kFirstPrimitive + 3},
        BadCommand{"ReadUnknown", robot_wire::kReadJointState, 4, 99}),
    case_names::OwnName<BadCommand>);

// The sender's buffer holds a complete, valid switch-on command, but delivery stops before the
// data field. If the gain came on, the robot would have trusted dataSize over the length received.
TEST_F(RobotRequests, DataBeyondTheBytesReceivedIsNotRead) {
  CommandRequest request = Command(robot_wire::kSwitchJointGainOn, nullptr, 0);
  const PrimitiveRef primitive = kFirstPrimitive + 3;
  std::memcpy(request.data, &primitive, sizeof(primitive));
  request.dataSize = 4;
  const platform::CallToken call = ++nextCall;
  // Only the header arrives: the primitive is not part of the message.
  port.Deliver(*robot, kTrainer, robot_wire::kExecuteCommandSelector, &request,
               offsetof(CommandRequest, data), call);
  EXPECT_NE(port.ReplyTo<CommandRequest>(call).status, 0);
  EXPECT_FALSE(robot->Joints()[3].GainOn());
}

TEST_F(RobotRequests, AsynchronousCommandAnswersTheEntryItNamesWithTheRequestID) {
  const PrimitiveRef primitive = OpenJoint(7);
  CommandRequest request = Command(robot_wire::kSwitchJointGainOn, &primitive, sizeof(primitive));
  request.replyOid = kTrainer;
  request.replySelector = 21;
  request.requestID = 77;
  port.DeliverRecord(*robot, kTrainer, robot_wire::kAsyncCommandSelector, request);
  // The command has taken effect by the time delivery returns, so no simulated time has to pass
  // first.
  EXPECT_TRUE(robot->Joints()[7].GainOn());
  const auto answers = port.SentTo(kTrainer, 21);
  // This must be an ASSERT, since answers[0] is read next.
  ASSERT_EQ(answers.size(), 1u);
  const auto answer = answers[0].As<CommandRequest>();
  EXPECT_EQ(answers[0].bytes.size(), sizeof(CommandRequest));
  EXPECT_EQ(answer.type, robot_wire::kCommandType);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.requestID, 77);
  EXPECT_EQ(answer.command, robot_wire::kSwitchJointGainOn);
}

TEST_F(RobotRequests, AsynchronousAnswersNeverGoToAnotherObject) {
  const PrimitiveRef primitive = OpenJoint(7);
  CommandRequest request = Command(robot_wire::kSwitchJointGainOn, &primitive, sizeof(primitive));
  // The sender is still kTrainer; only the reply address points to a different object.
  request.replyOid = kStranger;
  request.replySelector = 21;
  port.DeliverRecord(*robot, kTrainer, robot_wire::kAsyncCommandSelector, request);
  EXPECT_TRUE(port.SentTo(kStranger, 21).empty());
}

TEST_F(RobotRequests, RecordListsAreAnsweredWithStatusZeroAndNoData) {
  for (Selector selector : robot_wire::kRecordListSelectors) {
    RecordListRequest request{};
    request.type = robot_wire::kRecordListType;
    request.replyOid = kTrainer;
    request.replySelector = 22;
    // Deriving the ID from the selector lets the loop below match each answer to its request, and
    // shows that answers come in the order of delivery.
    request.requestID = 100 + selector;
    request.recordCount = 2;
    port.DeliverRecord(*robot, kTrainer, selector, request);
  }
  const auto answers = port.SentTo(kTrainer, 22);
  ASSERT_EQ(answers.size(), 3u);
  for (size_t i = 0; i < answers.size(); ++i) {
    const auto answer = answers[i].As<CommandRequest>();
    EXPECT_EQ(answer.type, robot_wire::kCommandType);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.dataSize, 0u);
    EXPECT_EQ(answer.requestID, 100 + robot_wire::kRecordListSelectors[i]);
  }
}

TEST_F(RobotRequests, BothChannelEndsAreRegisteredWithTheServiceManager) {
  // The test delivers nothing itself: the registrations must already have been sent when the
  // fixture is ready.
  const auto registrations =
      port.SentTo(kServiceManager, service_manager::kRegisterServiceEntrySelector);
  ASSERT_EQ(registrations.size(), 2u);
  std::map<std::string, Selector> names;
  for (const SentMessage& message : registrations) {
    EXPECT_EQ(message.bytes.size(), 140u);
    const auto record = message.As<service_manager::RegisterServiceEntryRequest>();
    EXPECT_EQ(record.type, 9);
    EXPECT_EQ(record.oid, kRobot);
    // Keying by name makes the order of the two messages irrelevant. If both used the same name,
    // one entry would overwrite the other and the missing name would read back as selector 0.
    names[record.name] = record.selector;
  }
  EXPECT_EQ(names[platform::kRobotCommandObserverService], kCommandConnectSelector);
  EXPECT_EQ(names[platform::kRobotSensorSubjectService], kSensorControlSelector);
}

TEST_F(RobotRequests, UnknownSelectorGetsAnErrorStatus) {
  const int32_t word = 0;
  // The token is fixed at 5 instead of taken from nextCall, and the reply is fetched with the same
  // number.
  port.DeliverRecord(*robot, kTrainer, 40, word, 5);
  EXPECT_NE(port.ReplyTo<StatusReply>(5).status, 0);
}

TEST_F(RobotRequests, TheRobotStartsLimpAndPowerOffKeepsGainsFromDriving) {
  for (const ServoModel& joint : robot->Joints()) EXPECT_FALSE(joint.GainOn());
  const PrimitiveRef primitive = OpenJoint(4);
  EXPECT_EQ(SwitchGain(primitive, true), 0);
  // The gain is left on, so the zero drive value read below has to come from the missing power and
  // not from a limp joint.
  powerOn = false;
  RunFor(200000);
  EXPECT_EQ(Read(primitive).value, 0);
}

}  // namespace
}  // namespace robot::testing
