// Joint commands and gains: frame values, the posture moves and the step command.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "app/angle_conversion.h"
#include "comm/subject.h"
#include "shm/rc_region.h"
#include "tests/app/trainer_fixture.h"
#include "tests/support/case_names.h"

namespace {

// Checks what the tuning object writes into its command regions and what reaches the scripted
// robot. The ramp and step tests call SetRamp or SetStep on `sut.region[0]` and read the slots
// back through the vector laid over the region. The posture and step command tests go the whole
// way: the object fills a region and notifies the robot, which records the notification, and
// RobotReady() has to come between commands so that the next one can go out. The last tests read
// the recorded gain commands instead, counting from a position taken before the call.
OCommandVectorData* VectorOf(RCRegion* region) {
  return static_cast<OCommandVectorData*>(region->GetBase());
}

// The length comes from the slot's own frameCount, so comparing the result with a vector checks
// the number of frames and their values at once.
std::vector<int32_t> FramesOf(OCommandVectorData* vector, uint32_t slot) {
  std::vector<int32_t> frames;
  for (uint32_t k = 0; k < vector->GetInfo(slot)->frameCount; ++k) {
    frames.push_back(vector->GetFrame(slot, k)->angle);
  }
  return frames;
}

class CommandsTest : public TrainerTest {
 protected:
  // Connecting leaves no notification behind, so tests may count notifications from zero. Gain
  // commands and other set-up traffic do not start at zero and need a starting position.
  void SetUp() override {
    TrainerTest::SetUp();
    InitConnected();
  }
  // The vectors the robot received, in order.
  std::vector<OCommandVectorData*> SentVectors() {
    // One notification can carry several vectors, so this list may be longer than Notifications():
    // the first move ends with 24 vectors in 23 notifications. The pointers lead into the live
    // regions and are not snapshots.
    std::vector<OCommandVectorData*> vectors;
    for (const NotifyMessage& note : robot->Notifications()) {
      for (int16_t i = 0; i < note.count; ++i) vectors.push_back(robot->VectorOf(note.items[i]));
    }
    return vectors;
  }
  // Needs at least one sent vector, since back() on an empty list is undefined.
  std::vector<int32_t> LastSentFrames(uint32_t slot) {
    return FramesOf(SentVectors().back(), slot);
  }
};

// `start` and `end` are degrees, `frame` is an index from 0 to 15, and `expected` is in
// microradians.
struct RampCase {
  double start;
  double end;
  uint32_t frame;
  int32_t expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe a failing
// case in place of a byte dump.
void PrintTo(const RampCase& c, std::ostream* os) {
  *os << "ramp " << c.start << " to " << c.end << ", frame " << c.frame;
}

class SetRampTest : public CommandsTest, public ::testing::WithParamInterface<RampCase> {};

// SetRamp uses one number for both slot and joint: index 4 fills slot 4 and names joint 4's
// primitive. SetStep differs in that it fills slot 0 whatever the joint.
TEST_P(SetRampTest, WritesMicroRadiansRoundedTowardZero) {
  const RampCase c = GetParam();
  sut.SetRamp(sut.region[0], 4, c.start, c.end);
  OCommandVectorData* vector = VectorOf(sut.region[0]);
  EXPECT_EQ(vector->GetInfo(4)->type, 0x103u);
  EXPECT_EQ(vector->GetInfo(4)->primitive, RobotScript::RefOf(4));
  EXPECT_EQ(vector->GetInfo(4)->frameCount, 16u);
  EXPECT_EQ(vector->GetFrame(4, c.frame)->angle, c.expected);
}

// A ramp divides its span by 16 and its last frame stops one part short of the end: from 0 to 16,
// frame 15 is 15 degrees, 261799 microradians. The cases also fix the rounding: 2 degrees are
// 34906.58 and give 34906, not 34907, and -1 degree is -17453.29 and gives -17453, where rounding
// down would give -17454.
INSTANTIATE_TEST_SUITE_P(Ramps, SetRampTest,
                         ::testing::Values(RampCase{0, 16, 0, 0}, RampCase{0, 16, 1, 17453},
                                           RampCase{0, 16, 2, 34906}, RampCase{0, 16, 15, 261799},
                                           RampCase{-1, -1, 0, -17453},
                                           RampCase{-1, -1, 15, -17453},
                                           RampCase{0, -16, 1, -17453},
                                           RampCase{10, 26, 15, 436332}),
                         [](const ::testing::TestParamInfo<RampCase>& testCase) {
                           // Test names must be unique and free of signs and points. The casts
                           // drop fractions, so two cases that differ only in a fraction of a
                           // degree would collide.
                           const RampCase& c = testCase.param;
                           return "From" + case_names::Number(static_cast<long long>(c.start)) +
                                  "To" + case_names::Number(static_cast<long long>(c.end)) +
                                  "Frame" + std::to_string(c.frame);
                         });

TEST_F(CommandsTest, SetRampGivesEveryDegreeFromZeroToFifteen) {
  sut.SetRamp(sut.region[0], 0, 0, 16);
  const std::vector<int32_t> frames = FramesOf(VectorOf(sut.region[0]), 0);
  ASSERT_EQ(frames.size(), 16u);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(frames[k], static_cast<int32_t>(k * 3.141592653589793 / 180.0 * 1000000.0)) << k;
  }
}

TEST_F(CommandsTest, TargetsBeyondTheFrameRangeSaturateInsteadOfOverflowing) {
  // 200000 degrees are about 3.49 billion microradians, above the int32 maximum of 2147483647. The
  // first frame is checked here and the last of the four below, both in slot 0 although the joint
  // is 3.
  sut.SetStep(sut.region[0], 3, 200000.0);
  EXPECT_EQ(VectorOf(sut.region[0])->GetFrame(0, 0)->angle, std::numeric_limits<int32_t>::max());
  sut.SetStep(sut.region[0], 3, -200000.0);
  EXPECT_EQ(VectorOf(sut.region[0])->GetFrame(0, 3)->angle, std::numeric_limits<int32_t>::min());
}

TEST_F(CommandsTest, SetStepForJointNineTouchesOnlySlotZero) {
  // The copy covers the region's full 4096 bytes, so the comparison below also catches changes to
  // the vector's head, its dataCount included, and to the other slots.
  std::vector<uint8_t> before(4096);
  std::memcpy(before.data(), sut.region[0]->GetBase(), before.size());
  sut.SetStep(sut.region[0], 9, 30.0);
  OCommandVectorData* vector = VectorOf(sut.region[0]);
  EXPECT_EQ(vector->GetInfo(0)->type, 0x103u);
  EXPECT_EQ(vector->GetInfo(0)->primitive, RobotScript::RefOf(9));
  EXPECT_EQ(vector->GetInfo(0)->frameCount, 4u);
  EXPECT_EQ(FramesOf(vector, 0), std::vector<int32_t>(4, limb::FrameValueOf(30.0)));
  // Everything but slot 0's info words 4 and 12 and its first four frames' angles is as before.
  const auto* after = static_cast<const uint8_t*>(sut.region[0]->GetBase());
  const size_t info0 = 192;
  // Data offsets count from the start of the region, so this one can be compared directly with the
  // byte index.
  const size_t data0 = vector->GetInfo(0)->dataOffset;
  for (size_t i = 0; i < before.size(); ++i) {
    // The subtractions are unsigned: an index below the word wraps to a huge value, so one
    // comparison tests both ends, here 196 to 199 and 204 to 207. The frames take 8 bytes each, 32
    // for four; only the first 4 bytes of each hold the angle, and the other 4 must stay as they
    // were.
    const bool changedWord = i - info0 - 4 < 4 || i - info0 - 12 < 4 ||
                             (i >= data0 && i < data0 + 32 && (i - data0) % 8 < 4);
    if (!changedWord) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
}

// The robot can write the command region too; a slot whose data offset points
// past the region is left alone rather than written through.
TEST_F(CommandsTest, ASlotWhoseDataOffsetLeavesTheRegionIsNotWritten) {
  OCommandVectorData* vector = VectorOf(sut.region[0]);
  // At 4090 only 6 bytes of the region remain, less than a single 8-byte frame.
  vector->GetInfo(3)->dataOffset = 4090;
  // Neither a ramp (16) nor a step (4) writes 7, so finding it afterwards proves that the slot's
  // info was left alone too.
  vector->GetInfo(3)->frameCount = 7;
  sut.SetRamp(sut.region[0], 3, 10, 20);
  EXPECT_EQ(vector->GetInfo(3)->frameCount, 7u);
  // A bad slot must not block its neighbours: slot 4 still takes a ramp in the same region.
  sut.SetRamp(sut.region[0], 4, 10, 20);
  EXPECT_EQ(vector->GetInfo(4)->frameCount, 16u);
}

// A slot is checked for the frames it is given: a step's four frames fit
// where a ramp's sixteen would not.
TEST_F(CommandsTest, ASlotIsCheckedForTheFramesItGetsNotForAFullRamp) {
  OCommandVectorData* vector = VectorOf(sut.region[0]);
  // The offset is 4096 - 4 * 8 = 4064, so four frames end exactly on the region's last byte, which
  // is still allowed. Sixteen frames would run to 4192.
  const uint32_t stepEnd = sut.region[0]->GetSize() - 4 * vector_layout::kCommandFrameSize;
  vector->GetInfo(0)->dataOffset = stepEnd;
  vector->GetInfo(0)->frameCount = 7;
  sut.SetStep(sut.region[0], 9, 30.0);
  EXPECT_EQ(vector->GetInfo(0)->frameCount, 4u);
  int32_t last = 0;
  // Reads the fourth frame's angle straight from the region's bytes, at 4064 + 24 = 4088, to show
  // that the write landed at the changed offset.
  std::memcpy(&last,
              static_cast<const uint8_t*>(sut.region[0]->GetBase()) + stepEnd +
                  3 * vector_layout::kCommandFrameSize,
              sizeof last);
  EXPECT_EQ(last, limb::FrameValueOf(30.0));

  vector->GetInfo(3)->dataOffset = stepEnd;
  vector->GetInfo(3)->frameCount = 7;
  sut.SetRamp(sut.region[0], 3, 10, 20);
  EXPECT_EQ(vector->GetInfo(3)->frameCount, 7u);
}

TEST_F(CommandsTest, HoldCurrentPostureSendsSixteenFramesOfEachMeasuredAngle) {
  robot->SetAngle(4, 17453);
  robot->SetAngle(9, -523599);
  ASSERT_TRUE(sut.HoldCurrentPosture());
  ASSERT_EQ(robot->Notifications().size(), 1u);
  OCommandVectorData* vector = SentVectors().back();
  EXPECT_EQ(vector->vectorInfo.dataCount, 17u);
  // The measured angle passes through degrees and back, and each conversion to a frame value
  // truncates. The expectation takes the same round trip because the result could be one off from
  // the raw 17453.
  EXPECT_EQ(FramesOf(vector, 4),
            std::vector<int32_t>(16, limb::FrameValueOf(limb::DegreesOf(17453))));
  EXPECT_EQ(FramesOf(vector, 9),
            std::vector<int32_t>(16, limb::FrameValueOf(limb::DegreesOf(-523599))));
  EXPECT_EQ(FramesOf(vector, 0), std::vector<int32_t>(16, 0));
}

TEST_F(CommandsTest, HoldCurrentPostureWithEveryRegionStillSentSaysSoAndSendsNothing) {
  // The extra reference plays a receiver that has not let go of the region yet, which makes it
  // unusable for a new command. The loop at the end gives the references back.
  for (RCRegion* busy : sut.region) busy->IncRef();
  EXPECT_FALSE(sut.HoldCurrentPosture());
  EXPECT_TRUE(robot->Notifications().empty());
  for (RCRegion* busy : sut.region) busy->DecRef();
}

TEST_F(CommandsTest, AFailedJointReadHoldsZeroBeforeAnyCommand) {
  robot->FailReads(4);
  (void)sut.HoldCurrentPosture();
  EXPECT_EQ(LastSentFrames(4), std::vector<int32_t>(16, 0));
}

TEST_F(CommandsTest, AFailedJointReadHoldsTheAngleLastCommanded) {
  // Each vector moves joint 4 by 3.75 degrees, so a frame is worth 0.234375. The last frame of the
  // second vector is 3.75 + 15 * 0.234375 = 7.265625, and that value, not the ramp's end of 7.5,
  // is what the hold falls back to.
  ASSERT_FALSE(sut.MoveToFirstPosture());  // joint 4: 0 -> 3.75 -> 7.5 (last frame 7.265625)
  robot->FailReads(4);
  RobotReady();
  (void)sut.HoldCurrentPosture();
  EXPECT_EQ(LastSentFrames(4), std::vector<int32_t>(16, limb::FrameValueOf(7.265625)));
}

TEST_F(CommandsTest, FirstMoveQueuesTwoVectorsWithOneNotificationThenOnePerCall) {
  EXPECT_FALSE(sut.MoveToFirstPosture());
  EXPECT_EQ(sut.firstMove.counter, 2);
  ASSERT_EQ(robot->Notifications().size(), 1u);
  EXPECT_EQ(robot->Notifications()[0].count, 2);
  // Joint 3 goes from 0 to 120 degrees in steps of 5. (Later vectors reuse
  // these two regions, so only the newest ones can be looked at.)
  std::vector<OCommandVectorData*> vectors = SentVectors();
  // Frame 1 is one sixteenth of the 5 degree step, 0.3125 degrees. The second vector then opens at
  // 5.0, the value the first one stops short of, so the joined ramps advance evenly.
  EXPECT_EQ(FramesOf(vectors[0], 3)[1], limb::FrameValueOf(5 * 0.0625));
  EXPECT_EQ(FramesOf(vectors[1], 3)[0], limb::FrameValueOf(5.0));
  int calls = 1;
  bool complete = false;
  // The limit of 30 makes a move that never completes fail the count below instead of hanging the
  // test.
  while (!complete && calls < 30) {
    RobotReady();
    complete = sut.MoveToFirstPosture();
    ++calls;
  }
  // The first call sends two vectors and each of the other 22 sends one, which gives 24 vectors in
  // 23 calls.
  EXPECT_EQ(calls, 23);
  EXPECT_EQ(sut.firstMove.counter, 24);
  EXPECT_EQ(SentVectors().size(), 24u);
  EXPECT_NEAR(sut.firstMove.current[3], 120.0, 1e-9);
  EXPECT_NEAR(sut.firstMove.current[9], -120.0, 1e-9);
}

TEST_F(CommandsTest, FirstMoveStartsFromTheMeasuredAngles) {
  robot->SetAngle(5, limb::FrameValueOf(54.0));
  (void)sut.MoveToFirstPosture();
  // The increment is the distance from the measured angle to the target of 30 degrees, split over
  // 24 vectors: about -1 degree each from 54. The measured value is converted back from
  // microradians because setting it truncated it.
  EXPECT_NEAR(sut.firstMove.increment[5], (30.0 - limb::DegreesOf(limb::FrameValueOf(54.0))) / 24,
              1e-12);
}

TEST_F(CommandsTest, SecondMoveStartsAtTheFirstPostureTableAndEndsWithItsTwentyFourthCall) {
  robot->SetAngle(3, 0);  // measured angles are ignored by the second move
  EXPECT_FALSE(sut.MoveToSecondPosture());
  ASSERT_EQ(robot->Notifications().size(), 1u);
  // Unlike the first move, this one sends a single vector on its first call, so its 24 vectors
  // take 24 calls.
  EXPECT_EQ(robot->Notifications()[0].count, 1);
  EXPECT_EQ(LastSentFrames(3)[0], limb::FrameValueOf(120.0));
  int calls = 1;
  bool complete = false;
  while (!complete && calls < 30) {
    RobotReady();
    complete = sut.MoveToSecondPosture();
    ++calls;
  }
  EXPECT_EQ(calls, 24);
  EXPECT_EQ(robot->Notifications().size(), 24u);
  EXPECT_NEAR(sut.secondMove.current[11], 122.0, 1e-9);
}

TEST_F(CommandsTest, ACompleteMoveNeverStepsAgain) {
  for (int i = 0; i < 24; ++i) {
    (void)sut.MoveToSecondPosture();
    RobotReady();
  }
  const size_t sent = robot->Notifications().size();
  // Once complete, the move keeps answering true, with its counter and the number of notifications
  // unchanged.
  EXPECT_TRUE(sut.MoveToSecondPosture());
  EXPECT_EQ(sut.secondMove.counter, 24);
  EXPECT_EQ(robot->Notifications().size(), sent);
}

TEST_F(CommandsTest, StepCommandsCountFourFramesEachUpToTwoHundredFiftySix) {
  sut.jointIndex = 9;
  sut.desiredValue = -30;
  // 64 commands of four frames reach 256 exactly. Each call still answers false, because the step
  // is finished only when the sensor frames have arrived as well.
  for (int i = 0; i < 64; ++i) {
    EXPECT_FALSE(sut.SendStepCommand());
    RobotReady();
  }
  EXPECT_EQ(sut.commandFrames, 256);
  // With all 256 command frames out, a further call adds none and goes on waiting for the sensor
  // side.
  EXPECT_FALSE(sut.SendStepCommand());
  EXPECT_EQ(sut.commandFrames, 256);
  OCommandVectorData* vector = SentVectors().back();
  EXPECT_EQ(vector->vectorInfo.dataCount, 1u);
  EXPECT_EQ(vector->GetInfo(0)->primitive, RobotScript::RefOf(9));
  EXPECT_EQ(FramesOf(vector, 0), std::vector<int32_t>(4, limb::FrameValueOf(-30.0)));
  // Set by hand in place of received sensor vectors; with both counters at 256 the call reports
  // the end.
  sut.sensorFrames = 256;
  RobotReady();
  EXPECT_TRUE(sut.SendStepCommand());
}

TEST_F(CommandsTest, DefaultGainsGoToTheFifteenDrivenJointsInOrder) {
  // Set-up has already sent commands of its own, so the checks index from here.
  const size_t before = robot->Commands().size();
  sut.SetDefaultGains();
  const std::vector<CommandRequest> commands = robot->Commands();
  ASSERT_EQ(commands.size() - before, 30u);
  // One row for each joint from 0 to 14; joints 15 and 16 get no gains. The first three columns
  // are the proportional, integral and derivative gains, and the last three are 14, 2, 15 in every
  // row.
  const uint16_t expected[15][6] = {
      {10, 4, 2, 14, 2, 15}, {8, 2, 4, 14, 2, 15},  {10, 8, 12, 14, 2, 15}, {16, 4, 1, 14, 2, 15},
      {10, 4, 1, 14, 2, 15}, {16, 4, 1, 14, 2, 15}, {16, 4, 1, 14, 2, 15},  {10, 4, 1, 14, 2, 15},
      {16, 4, 1, 14, 2, 15}, {16, 4, 1, 14, 2, 15}, {10, 4, 1, 14, 2, 15},  {16, 4, 1, 14, 2, 15},
      {16, 4, 1, 14, 2, 15}, {10, 4, 1, 14, 2, 15}, {16, 4, 1, 14, 2, 15}};
  for (int j = 0; j < 15; ++j) {
    // The commands come in pairs, so joint j's are at 2 * j and 2 * j + 1: the switching command
    // (8) has to come before the gains (11).
    const CommandRequest& on = commands[before + 2 * j];
    const CommandRequest& gains = commands[before + 2 * j + 1];
    EXPECT_EQ(on.command, 8) << j;
    EXPECT_EQ(gains.command, 11) << j;
    JointGainsData data{};
    std::memcpy(&data, gains.data, sizeof data);
    EXPECT_EQ(data.primitive, RobotScript::RefOf(j));
    for (int p = 0; p < 6; ++p) EXPECT_EQ(data.parameters[p], expected[j][p]) << j << "/" << p;
  }
}

TEST_F(CommandsTest, RelaxLegsSwitchesTheLegGainsOffLegByLeg) {
  const size_t before = robot->CommandLog().size();
  sut.RelaxLegs();
  const std::vector<std::string> log = robot->CommandLog();
  const std::vector<std::string> relaxed(log.begin() + static_cast<long>(before), log.end());
  // The comparison depends on order: 103 to 105 and 109 to 111 form the first leg, 106 to 108 and
  // 112 to 114 the second, so the sequence is not ascending.
  const std::vector<std::string> expected = {"9:103", "9:104", "9:105", "9:109", "9:110", "9:111",
                                             "9:106", "9:107", "9:108", "9:112", "9:113", "9:114"};
  EXPECT_EQ(relaxed, expected);
}

}  // namespace
