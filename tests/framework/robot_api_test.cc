/*
 * Checks robot and power manager calls from both ends: the bytes that reach a fake kernel, and the
 * status and output the caller gets back. A test first adds the fake object and its canned reply,
 * then makes the call, then reads the calls the kernel recorded. The order matters, because a call
 * looks its target up by name and stops before sending when the lookup misses. Numeric offsets in
 * the checks are byte positions in the request record, so a change to a record's layout shows up
 * here.
 */
#include "framework/robot_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "framework/status.h"
#include "tests/framework/robot_api_fixture.h"
#include "tests/support/case_names.h"

namespace {

using fake::Bytes;
using fake::GetI32;
using fake::GetU16;
using fake::GetU32;
using fake::Slot;

// A preset that no canned reply uses. It lets a test tell an output that was never written from
// one that was reset to kNoPrimitive.
constexpr PrimitiveRef kUntouched = 55;

// ---- OpenPrimitive ----

TEST_F(RobotApiTest, OpenPrimitiveSendsTheLocatorAndStoresTheReturnedPrimitive) {
  AddVirtualRobot();
  AnswerOpen(0, 77);
  PrimitiveRef primitive = kUntouched;

  EXPECT_EQ(KINETA::OpenPrimitive("PRM:/r4/c1-Joint2:41", &primitive), 0);

  EXPECT_EQ(primitive, 77);
  const auto calls = fk.CallsOf(Slot::Call);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].target, robot);
  EXPECT_EQ(calls[0].selector, 4);
  // 132 bytes are the 4-byte type word at offset 0 plus a 128-byte locator field at offset 4. The
  // whole field is sent however short the locator is.
  EXPECT_EQ(calls[0].size, 132u);
  EXPECT_EQ(calls[0].replySize, 12u);
  EXPECT_EQ(GetU32(calls[0].bytes, 0), 0x400u);
  EXPECT_EQ(fake::TextAt(calls[0].bytes, 4), "PRM:/r4/c1-Joint2:41");
}

TEST_F(RobotApiTest, OpenPrimitiveSendsALocatorOf127CharactersWithItsTerminator) {
  AddVirtualRobot();
  AnswerOpen(0, 1);
  // 127 characters is the longest locator that fits. The text takes bytes 4 to 130 of the record,
  // which leaves byte 131, the last one, for the terminator.
  const std::string locator(127, 'j');
  PrimitiveRef primitive = kUntouched;

  EXPECT_EQ(KINETA::OpenPrimitive(locator.c_str(), &primitive), 0);

  const Bytes sent = fk.MessagesTo(robot, 4).at(0).bytes;
  EXPECT_EQ(fake::TextAt(sent, 4), locator);
  EXPECT_EQ(sent[131], 0);
}

TEST_F(RobotApiTest, OpenPrimitiveLooksTheVirtualRobotUpOnceAndAgainOnlyAfterAMiss) {
  PrimitiveRef primitive = kUntouched;
  // The miss must not be remembered: the robot appears only after this call, and the next call has
  // to find it.
  EXPECT_EQ(KINETA::OpenPrimitive("PRM:/a", &primitive), framework::kRobotObjectNotFound);
  AddVirtualRobot();
  AnswerOpen(0, 3);

  EXPECT_EQ(KINETA::OpenPrimitive("PRM:/a", &primitive), 0);
  EXPECT_EQ(KINETA::OpenPrimitive("PRM:/b", &primitive), 0);

  // Three opens make two lookups: the first misses, the second hits, and the third reuses the
  // object ID found by the second.
  EXPECT_EQ(fk.CountOf(Slot::FindObjectByName), 2u);
  EXPECT_EQ(fk.MessagesTo(robot, 4).size(), 2u);
}

// One way for OpenPrimitive to fail, with what the caller and the robot must see afterwards.
struct OpenFailure {
  const char* name;
  // Takes the fixture as an argument because the table is built before any fixture object exists.
  std::function<void(RobotApiTest&)> arrange;
  std::string locator;
  // A separate flag, since a std::string cannot stand for a null pointer; when it is set, locator
  // is ignored.
  bool nullLocator;
  OStatus expectedStatus;
  PrimitiveRef expectedPrimitive;
  // Counts messages delivered to the robot, so a kernel call that itself fails counts as 0.
  size_t expectedMessages;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const OpenFailure& c, std::ostream* os) {
  *os << c.name;
}

class OpenPrimitiveFailureTest : public RobotApiTest,
                                 public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenPrimitiveFailureTest, ReturnsItsStatusAndStoresWhatTheCaseCallsFor) {
  const OpenFailure& c = GetParam();
  c.arrange(*this);
  PrimitiveRef primitive = kUntouched;

  const OStatus status =
      KINETA::OpenPrimitive(c.nullLocator ? nullptr : c.locator.c_str(), &primitive);

  EXPECT_EQ(status, c.expectedStatus);
  EXPECT_EQ(primitive, c.expectedPrimitive);
  EXPECT_EQ(fk.MessagesTo(robot).size(), c.expectedMessages);
}

// The expected primitive shows how far the call got. Without a robot it returns before touching
// the output, which stays 55; each later failure leaves kNoPrimitive there. The locator cases add
// a robot first, so that the lookup cannot be what stops them.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenPrimitiveFailureTest,
    ::testing::Values(OpenFailure{"NoVirtualRobot", [](RobotApiTest&) {}, "PRM:/a", false,
                                  framework::kRobotObjectNotFound, kUntouched, 0},
                      OpenFailure{"NullLocator", [](RobotApiTest& rig) { rig.AddVirtualRobot(); },
                                  "", true, framework::kNoLocator, kNoPrimitive, 0},
                      OpenFailure{"LocatorOf128Characters",
                                  [](RobotApiTest& rig) { rig.AddVirtualRobot(); },
                                  std::string(128, 'j'), false, framework::kRequestTooLong,
                                  kNoPrimitive, 0},
                      OpenFailure{"RefusedOpen",
                                  [](RobotApiTest& rig) {
                                    rig.AddVirtualRobot();
                                    // The refusal carries primitive 9 along with status 3. The
                                    // caller must get the status but not the 9.
                                    rig.AnswerOpen(3, 9);
                                  },
                                  "PRM:/a", false, 3, kNoPrimitive, 1},
                      OpenFailure{"ReplyWithoutStatus",
                                  [](RobotApiTest& rig) {
                                    rig.AddVirtualRobot();
                                    // The call succeeds but the reply is empty, so the status
                                    // preset in the reply record is what comes back. The request
                                    // was delivered, hence one message.
                                    rig.fk.ReplyWith(rig.robot, 4, {});
                                  },
                                  "PRM:/a", false, framework::kNoStatusWritten, kNoPrimitive, 1},
                      OpenFailure{"KernelCallFails",
                                  [](RobotApiTest& rig) {
                                    rig.AddVirtualRobot();
                                    // A good answer is arranged as well, so the failing kernel
                                    // call is the only possible cause of the error and the 9 must
                                    // not leak out.
                                    rig.AnswerOpen(0, 9);
                                    rig.fk.Fail(Slot::Call, kernel::kErrorNoSuchObject);
                                  },
                                  "PRM:/a", false, framework::kCallFailed, kNoPrimitive, 0}),
    case_names::OwnName<OpenFailure>);

TEST_F(RobotApiTest, ReleasePrimitiveSendsTheCloseRecordAndReturnsTheReplyStatus) {
  AddVirtualRobot();
  // The reply is two words, its type and then the status; the caller gets the second.
  fk.ReplyWith(robot, 5, fake::Words({2, 0}));

  EXPECT_EQ(virtualRobotProxy.ReleasePrimitive(33), 0);

  const auto calls = fk.CallsOf(Slot::Call);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].selector, 5);
  EXPECT_EQ(calls[0].bytes, fake::Words({0x401, 1, 33}));
  EXPECT_EQ(calls[0].replySize, 8u);
  // Replaces the earlier answer with an empty one, so the preset status shows through.
  fk.ReplyWith(robot, 5, {});
  EXPECT_EQ(virtualRobotProxy.ReleasePrimitive(33), framework::kNoStatusWritten);
  fk.Fail(Slot::Call, kernel::kErrorNoReply);
  EXPECT_EQ(virtualRobotProxy.ReleasePrimitive(33), framework::kCallFailed);
}

// ---- joint commands ----

TEST_F(RobotApiTest, ApplyJointGainsSendsThePrimitiveAndSixLittleEndianParameters) {
  AddVirtualRobot();
  AnswerCommand(0);

  EXPECT_EQ(KINETA::ApplyJointGains(0x01020304, 10, 4, 2, 14, 2, 15), 0);

  const auto calls = fk.CallsOf(Slot::Call);
  ASSERT_EQ(calls.size(), 1u);
  const Bytes& m = calls[0].bytes;
  EXPECT_EQ(calls[0].selector, 9);
  // 224 bytes are a 32-byte header and a 192-byte data area. The full record travels both ways,
  // whatever the command uses of it.
  EXPECT_EQ(calls[0].size, 224u);
  EXPECT_EQ(calls[0].replySize, 224u);
  EXPECT_EQ(GetU32(m, 0), 0x403u);
  EXPECT_EQ(GetI32(m, 4), 1);
  EXPECT_EQ(GetI32(m, 8), 11);
  // The asynchronous form puts the reply object and selector at offsets 12 and 16. A synchronous
  // command names no reply entry, so both words are -1.
  EXPECT_EQ(GetI32(m, 12), -1);
  EXPECT_EQ(GetI32(m, 16), -1);
  EXPECT_EQ(GetI32(m, 20), 0);
  // 16 bytes of data: the 4-byte primitive and six 2-byte parameters.
  EXPECT_EQ(GetU32(m, 24), 16u);
  const Bytes data(m.begin() + 32, m.begin() + 48);
  // The primitive 0x01020304 has four different bytes, so a wrong byte order would show. Each
  // parameter follows as low byte, high byte, in argument order.
  EXPECT_EQ(data, (Bytes{0x04, 0x03, 0x02, 0x01, 10, 0, 4, 0, 2, 0, 14, 0, 2, 0, 15, 0}));
}

// Holds a function pointer, so that one test body can cover both switches; they differ only in the
// command number.
struct GainSwitch {
  const char* name;
  OStatus (*function)(PrimitiveRef);
  int32_t command;
};

void PrintTo(const GainSwitch& c, std::ostream* os) {
  *os << c.name;
}

class GainSwitchTest : public RobotApiTest, public ::testing::WithParamInterface<GainSwitch> {};

TEST_P(GainSwitchTest, SendsThePrimitiveWithItsCommandAndReturnsTheReplyStatus) {
  AddVirtualRobot();
  // A status other than 0 proves that the reply's status is passed through and not replaced by
  // plain success.
  AnswerCommand(7);

  EXPECT_EQ(GetParam().function(42), 7);

  const Bytes m = fk.MessagesTo(robot, 9).at(0).bytes;
  EXPECT_EQ(GetI32(m, 8), GetParam().command);
  EXPECT_EQ(GetU32(m, 24), 4u);
  EXPECT_EQ(GetI32(m, 32), 42);
}

INSTANTIATE_TEST_SUITE_P(Commands, GainSwitchTest,
                         ::testing::Values(GainSwitch{"On", KINETA::SwitchJointGainOn, 8},
                                           GainSwitch{"Off", KINETA::SwitchJointGainOff, 9}),
                         case_names::OwnName<GainSwitch>);

TEST_F(RobotApiTest, ReadJointStateCopiesTheReadingFromTheReplyData) {
  AddVirtualRobot();
  // Little-endian bytes of a 16-byte reading: 0x2710 is 10000 at offset 0, 0xfffe is -2 at offset
  // 6, and 0x4e20 is 20000 at offset 8. The 17th byte, 0xaa, lies past the reading.
  AnswerCommand(0, {0x10, 0x27, 0, 0, 9, 9, 0xfe, 0xff, 0x20, 0x4e, 0, 0, 1, 2, 3, 4, 0xaa});
  JointReading reading{};

  EXPECT_EQ(KINETA::ReadJointState(12, &reading), 0);

  EXPECT_EQ(reading.angle, 10000);
  EXPECT_EQ(reading.value, -2);
  EXPECT_EQ(reading.secondAngle, 20000);
  const Bytes m = fk.MessagesTo(robot, 9).at(0).bytes;
  EXPECT_EQ(GetI32(m, 8), 14);
  EXPECT_EQ(GetU32(m, 24), 4u);
  EXPECT_EQ(GetI32(m, 32), 12);
}

TEST_F(RobotApiTest, ReadJointStateThatFailsLeavesTheCallersReadingUntouched) {
  // Every field is nonzero, so clearing the caller's reading on failure would be noticed as well
  // as overwriting it.
  const JointReading preset{123, 1, 2, 456, 3};
  const std::vector<std::pair<const char*, std::function<void()>>> failures = {
      {"no virtual robot", [] {}},
      {"refused",
       [this] {
         AddVirtualRobot();
         // The refusal comes with a full reading of 0x77 bytes. Copying the data before looking at
         // the status would put them in the caller's struct.
         AnswerCommand(5, Bytes(16, 0x77));
       }},
      {"no status",
       [this] {
         AddVirtualRobot();
         fk.ReplyWith(robot, 9, {});
       }},
      {"kernel failure",
       [this] {
         AddVirtualRobot();
         fk.Fail(Slot::Call, kernel::kErrorNoReply);
       }},
  };
  for (const auto& [name, arrange] : failures) {
    SCOPED_TRACE(name);
    // GoogleTest runs SetUp once per test, so the loop calls it again to start each case afresh
    // before arranging it.
    SetUp();
    arrange();
    JointReading reading = preset;

    EXPECT_NE(KINETA::ReadJointState(12, &reading), 0);

    EXPECT_EQ(std::memcmp(&reading, &preset, sizeof reading), 0);
  }
}

TEST_F(RobotApiTest, ExecuteCommandRefusesMoreThan192BytesEitherWayAndSendsNothing) {
  AddVirtualRobot();
  AnswerCommand(0);
  uint8_t data[200] = {};

  // The 192-byte limit holds for each direction on its own: first the input is one byte over, then
  // the output, and then both are exactly at the limit and pass.
  EXPECT_EQ(virtualRobotProxy.ExecuteCommand(14, data, 193, nullptr, 0),
            framework::kRequestTooLong);
  EXPECT_EQ(virtualRobotProxy.ExecuteCommand(14, data, 4, data, 193), framework::kRequestTooLong);
  EXPECT_EQ(virtualRobotProxy.ExecuteCommand(14, data, 192, data, 192), 0);

  // The single message belongs to the third call; the two refusals stop before the kernel.
  EXPECT_EQ(fk.MessagesTo(robot, 9).size(), 1u);
}

TEST_F(RobotApiTest, ExecuteCommandWithoutVirtualRobotReturns6AndSendsNothing) {
  EXPECT_EQ(KINETA::SwitchJointGainOn(1), framework::kRobotObjectNotFound);
  EXPECT_EQ(fk.CountOf(Slot::Call), 0u);
}

// ---- power manager ----

TEST_F(RobotApiTest, PowerManagerLookupFillsEveryRowWithItsFixedSelector) {
  AddPowerManager();
  ASSERT_EQ(powerManagerProxy.Lookup(), 0);

  // The index is the row and the value its selector. The selectors do not follow the row order:
  // row 6 has 30 while row 7 has 10, so a selector cannot be computed from its row.
  const Selector expected[25] = {4,  5,  6,  7,  8,  9,  30, 10, 11, 12, 13, 14, 31,
                                 15, 20, 21, 16, 17, 22, 23, 18, 19, 24, 25, 34};
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(powerManagerProxy.entries[row].oid, power) << row;
    EXPECT_EQ(powerManagerProxy.entries[row].selector, expected[row]) << row;
  }
}

TEST_F(RobotApiTest, PowerManagerLookupThatMissesResetsEveryRow) {
  AddPowerManager();
  // Fills the rows first; otherwise the reset checked below could not be told from the initial
  // state.
  ASSERT_EQ(powerManagerProxy.Lookup(), 0);
  fk.RemoveObject(power);

  EXPECT_EQ(powerManagerProxy.Lookup(), framework::kRobotObjectNotFound);

  for (const ServiceEntry& row : powerManagerProxy.entries) {
    EXPECT_EQ(row.oid, kNoObject);
    EXPECT_EQ(row.selector, kNoSelector);
  }
}

TEST_F(RobotApiTest, SwitchMotorPowerCallsRowThreeWithTheValue) {
  AddPowerManager();
  // Selector 7 is what row 3 of the looked-up table holds.
  fk.ReplyWith(power, 7, fake::Words({2, 0}));

  EXPECT_EQ(KINETA::SwitchMotorPower(1), 0);

  const auto calls = fk.CallsOf(Slot::Call);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].target, power);
  EXPECT_EQ(calls[0].selector, 7);
  // The type word takes 4 bytes and the value is a single byte at offset 4; the record is sent as
  // 8 bytes.
  EXPECT_EQ(calls[0].size, 8u);
  EXPECT_EQ(calls[0].replySize, 8u);
  EXPECT_EQ(GetU32(calls[0].bytes, 0), 0x407u);
  EXPECT_EQ(calls[0].bytes[4], 1);
}

TEST_F(RobotApiTest, SwitchMotorPowerReturnsThePresetOrTheFailure) {
  EXPECT_EQ(KINETA::SwitchMotorPower(1), framework::kRobotObjectNotFound);
  EXPECT_EQ(fk.CountOf(Slot::Call), 0u);

  AddPowerManager();
  fk.ReplyWith(power, 7, {});
  EXPECT_EQ(KINETA::SwitchMotorPower(1), framework::kNoStatusWritten);

  fk.Fail(Slot::Call, kernel::kErrorNoReply);
  EXPECT_EQ(KINETA::SwitchMotorPower(1), framework::kCallFailed);
}

TEST_F(RobotApiTest, SendPowerRequestQueuesTheRecordOnRow22AndReturns0) {
  AddPowerManager();  // no responder: nobody answers a Send

  EXPECT_EQ(KINETA::SendPowerRequest(PowerRequest(4)), 0);

  // The request goes out through Send, not Call, so 0 means only that the kernel accepted it; no
  // reply status exists to return.
  const auto sends = fk.CallsOf(Slot::Send);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].target, power);
  EXPECT_EQ(sends[0].selector, 24);
  EXPECT_EQ(sends[0].size, 20u);
  const Bytes& m = sends[0].bytes;
  EXPECT_EQ(GetU32(m, 0), 0x40eu);
  EXPECT_EQ(GetU16(m, 4), 4u);
  EXPECT_EQ(GetI32(m, 8), 10);
  EXPECT_EQ(GetI32(m, 12), 0);
  // This 4 is the default of param3, not the code 4 given above, which sits at offset 4. The 10
  // and 0 before it are defaults too.
  EXPECT_EQ(m[16], 4);
  EXPECT_EQ(fk.CountOf(Slot::Call), 0u);
}

TEST_F(RobotApiTest, SendPowerRequestReportsAFailedSend) {
  AddPowerManager();
  fk.Fail(Slot::Send, kernel::kErrorNoSuchObject);
  EXPECT_EQ(KINETA::SendPowerRequest(PowerRequest()), framework::kCallFailed);
}

TEST(PowerRequest, ConstructorsFillTheFieldsNotGivenWithTheirDefaults) {
  const struct {
    PowerRequest request;
    uint16_t code;
    int32_t param1, param2;
    uint8_t param3;
  } cases[] = {
      {PowerRequest(), 127, 10, 0, 4},
      {PowerRequest(4), 4, 10, 0, 4},
      {PowerRequest(5, -1, 7), 5, -1, 7, 4},
      {PowerRequest(6, 1, 2, 3), 6, 1, 2, 3},
  };
  for (const auto& c : cases) {
    // The checks read a copy, so the values must also survive being copied.
    const PowerRequest copy = c.request;
    EXPECT_EQ(copy.code, c.code);
    EXPECT_EQ(copy.param1, c.param1);
    EXPECT_EQ(copy.param2, c.param2);
    EXPECT_EQ(copy.param3, c.param3);
  }
}

}  // namespace
