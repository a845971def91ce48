// The recorder pairs each reading with the test frame whose reference the
// robot reports with it, whatever the robot did to the frames on the way.

#include "probe/response_recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "probe/probe_angles.h"
#include "probe/probe_prompts.h"

namespace probe {
namespace {

// Plays the robot's part towards the recorder: each test makes up readings, hands them to Take and
// checks the outcome, the rows kept and the counters. A recorder first gets its block of rows
// through Attach, then Start fixes the plan and the held angle, and CommandFor tells the reference
// that belongs to a frame. Most readings echo that reference back, and the tests vary which frame
// it comes from. Sine plans match references to frames, whereas relay plans let the readings
// themselves change the level.
constexpr double kCenter = 30.0;

// The second angle carries the reference the robot reports with the reading, and it is what the
// recorder matches on. Fields not set here are zero.
JointReading ReadingOf(int32_t angle, int32_t reference, int16_t duty = 0) {
  JointReading reading{};
  reading.angle = angle;
  reading.secondAngle = reference;
  reading.value = duty;
  return reading;
}

// At 4 Hz the dwell has two settling and eight measured periods, so the test lasts 2.5 s or 313
// frames of 8 ms.
TestPlan FourHertzSine() {
  TestPlan plan;
  plan.kind = TestKind::kSine;
  plan.amplitudeDeg = 5;
  plan.frequencyCount = 1;
  plan.frequencies[0] = 4;
  return plan;
}

class RecorderTest : public testing::Test {
 protected:
  void SetUp() override { recorder.Attach(rows.data(), kMaxTestFrames); }

  // Owns the memory the recorder writes to. It is declared before the recorder, so it is destroyed
  // after it, and it must not be resized once attached.
  std::vector<RecordedRow> rows = std::vector<RecordedRow>(kMaxTestFrames);
  ResponseRecorder recorder;
};

// What the robot reports with one reading, relative to the frame the
// recorder expects next.
enum class Played { kHeld, kNext, kRepeat, kSkipTwo, kForeign };

// A sequence of reported references with the frame number expected for each row kept, the expected
// counts of late and lost frames, and the outcome of the last reading.
struct Alignment {
  const char* what;
  std::vector<Played> played;
  std::vector<int32_t> rowFrames;
  int32_t late;
  int32_t lost;
  ResponseRecorder::Outcome last;
};

// GoogleTest finds this overload through the namespace of Alignment and prints the label for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const Alignment& c, std::ostream* out) {
  *out << c.what;
}

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Alignments : public RecorderTest, public testing::WithParamInterface<Alignment> {};

TEST_P(Alignments, GiveEachRowTheFrameItsReferenceCameFrom) {
  const Alignment& c = GetParam();
  recorder.Start(FourHertzSine(), kCenter);
  // The number of the frame the recorder should expect next; it advances as frames are played or
  // skipped.
  int32_t next = 0;
  ResponseRecorder::Outcome outcome = ResponseRecorder::Outcome::kRecording;
  for (Played played : c.played) {
    int32_t reference = recorder.HeldValue();
    switch (played) {
      case Played::kHeld:
        break;
      case Played::kNext:
        reference = recorder.CommandFor(next++);
        break;
      case Played::kRepeat:
        // Reports the frame before once more, so a sequence needs a played frame ahead of a
        // repeat.
        reference = recorder.CommandFor(next - 1);
        break;
      case Played::kSkipTwo:
        // With `next` at 1, frames 1 and 2 are passed over and frame 3 is reported, which leaves
        // `next` at 4.
        next += 2;
        reference = recorder.CommandFor(next++);
        break;
      case Played::kForeign:
        // Moves the reference off the expected frame's value, so that it stands for one the robot
        // has altered.
        reference = recorder.CommandFor(next) + 5000;
        break;
    }
    // The measured angle differs from the reference by 100, so a recorder that matched on the
    // wrong field would fail.
    outcome = recorder.Take(ReadingOf(reference - 100, reference));
  }
  std::vector<int32_t> frames;
  for (int32_t i = 0; i < recorder.RowCount(); ++i) frames.push_back(recorder.Row(i).frame);
  EXPECT_EQ(frames, c.rowFrames);
  EXPECT_EQ(recorder.LateFrames(), c.late);
  EXPECT_EQ(recorder.LostFrames(), c.lost);
  EXPECT_EQ(outcome, c.last);
}

using P = Played;
using O = ResponseRecorder::Outcome;
// Late and lost frames both leave the recording running. A repeat adds no row and counts as late;
// a jump adds a row under the later number and counts the frames between as lost, even when they
// are the first of the test. A reference that fits no frame adds no row, counts as neither and
// ends with kClamped.
INSTANTIATE_TEST_SUITE_P(Robot, Alignments,
                         testing::Values(Alignment{"HeldFramesBeforeTheTestAreNoRows",
                                                   {P::kHeld, P::kHeld, P::kNext, P::kNext,
                                                    P::kNext},
                                                   {0, 1, 2},
                                                   0,
                                                   0,
                                                   O::kRecording},
                                         Alignment{"AFramePlayedLateIsLeftOut",
                                                   {P::kNext, P::kNext, P::kRepeat, P::kNext},
                                                   {0, 1, 2},
                                                   1,
                                                   0,
                                                   O::kRecording},
                                         Alignment{"LostFramesLeaveAGap",
                                                   {P::kNext, P::kSkipTwo, P::kNext},
                                                   {0, 3, 4},
                                                   0,
                                                   2,
                                                   O::kRecording},
                                         Alignment{"TheTestsFirstFramesLost",
                                                   {P::kHeld, P::kSkipTwo, P::kNext},
                                                   {2, 3},
                                                   0,
                                                   2,
                                                   O::kRecording},
                                         Alignment{"AReferenceOfNoFrameIsAClampedOne",
                                                   {P::kNext, P::kNext, P::kForeign},
                                                   {0, 1},
                                                   0,
                                                   0,
                                                   O::kClamped}));

TEST_F(RecorderTest, EndsWithTheLastFrameOfTheTest) {
  const TestPlan plan = FourHertzSine();
  recorder.Start(plan, kCenter);
  const int32_t frames = FrameCount(plan);
  ResponseRecorder::Outcome outcome = ResponseRecorder::Outcome::kRecording;
  for (int32_t k = 0; k < frames; ++k) {
    // Looks at the outcome of the reading before, so an early end is reported with the frame
    // number at which it was noticed.
    ASSERT_EQ(outcome, ResponseRecorder::Outcome::kRecording) << k;
    outcome = recorder.Take(ReadingOf(0, recorder.CommandFor(k)));
  }
  EXPECT_EQ(outcome, ResponseRecorder::Outcome::kComplete);
  EXPECT_EQ(recorder.RowCount(), frames);
  EXPECT_EQ(recorder.CommandFor(frames), recorder.HeldValue()) << "held after the test";
}

TEST_F(RecorderTest, GivesUpWhenTheRobotNeverPlaysTheTest) {
  recorder.Start(FourHertzSine(), kCenter);
  ResponseRecorder::Outcome outcome = ResponseRecorder::Outcome::kRecording;
  // Runs kStartFrames + 1 times, one reading more than the limit, and only the last outcome is
  // checked.
  for (int32_t i = 0; i <= ResponseRecorder::kStartFrames; ++i) {
    outcome = recorder.Take(ReadingOf(0, recorder.HeldValue()));
  }
  EXPECT_EQ(outcome, ResponseRecorder::Outcome::kNoReference);
  EXPECT_EQ(recorder.RowCount(), 0);
}

TEST_F(RecorderTest, WithoutABlockRecordsNothing) {
  // This recorder gets no Attach, unlike the fixture's own. CommandFor still works without a
  // block, but the first reading that would need a row returns kFull.
  ResponseRecorder none;
  none.Start(FourHertzSine(), kCenter);
  EXPECT_EQ(none.Take(ReadingOf(0, none.CommandFor(0))), ResponseRecorder::Outcome::kFull);
}

// The row of frame k is the angle read at (k + 1)·8 ms beside the shape's
// reference at that instant, not the reference the frame played.
TEST_F(RecorderTest, WritesEachRowAtItsReadingsTimeWithTheReferenceInForceThen) {
  const TestPlan plan = FourHertzSine();
  recorder.Start(plan, kCenter);
  // Goes through the robot's integer unit and back through DegreesOf in the expected text, so both
  // sides carry the same rounding.
  const int32_t angle = FrameValueOf(31.0);
  (void)recorder.Take(ReadingOf(angle, recorder.CommandFor(0), -1234));
  (void)recorder.Take(ReadingOf(angle, recorder.CommandFor(1), 77));
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(recorder.WriteCsv(file));
  // A stream opened for update has to be repositioned between writing and reading.
  std::rewind(file);
  char text[512] = {};
  const size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  char expected[512];
  // Frame 0 is written at 0.008 s with the offset of that instant, although the reference it
  // reported belongs to 0.004 s. The duty passes through as a plain integer with its sign.
  std::snprintf(expected, sizeof expected, "%s0.008,%.6f,%.6f,-1234\n0.016,%.6f,%.6f,77\n",
                kDataHeader, kCenter + OffsetAt(plan, 0.008), DegreesOf(angle),
                kCenter + OffsetAt(plan, 0.016), DegreesOf(angle));
  EXPECT_EQ(std::string(text, length), expected);
}

TEST_F(RecorderTest, TheRelaySwitchesBeyondItsHysteresisAndEndsAtItsLastSwitch) {
  TestPlan plan;
  plan.kind = TestKind::kRelay;
  plan.amplitudeDeg = 5;
  recorder.Start(plan, 0.0);
  const int32_t high = FrameValueOf(5.0);
  const int32_t low = FrameValueOf(-5.0);
  // The band is open to its very edge: a reading of exactly h or -h leaves the level alone, and
  // one unit more turns it.
  const int32_t h = kRelayHysteresisMicroRad;
  ASSERT_EQ(recorder.CommandFor(0), high);
  // Within the band nothing switches; beyond it the level turns.
  (void)recorder.Take(ReadingOf(h, high));
  // For the relay, CommandFor follows the readings: the frame number stays 0 throughout this test
  // while the answer changes.
  EXPECT_EQ(recorder.CommandFor(0), high);
  (void)recorder.Take(ReadingOf(h + 1, high));
  EXPECT_EQ(recorder.CommandFor(0), low);
  (void)recorder.Take(ReadingOf(-h, high));
  EXPECT_EQ(recorder.CommandFor(0), low);
  (void)recorder.Take(ReadingOf(-h - 1, low));
  EXPECT_EQ(recorder.CommandFor(0), high);
  EXPECT_EQ(recorder.RelaySwitches(), 2);
  ResponseRecorder::Outcome outcome = ResponseRecorder::Outcome::kRecording;
  // Two switches are done, and each pass adds one by reading just beyond the band on the side that
  // turns the present level. The last pass reaches kRelaySwitches and completes the test.
  for (int32_t swing = 2; swing < kRelaySwitches; ++swing) {
    ASSERT_EQ(outcome, ResponseRecorder::Outcome::kRecording);
    const bool up = recorder.CommandFor(0) == high;
    outcome = recorder.Take(ReadingOf(up ? h + 1 : -h - 1, recorder.CommandFor(0)));
  }
  EXPECT_EQ(outcome, ResponseRecorder::Outcome::kComplete);
  EXPECT_EQ(recorder.RelaySwitches(), kRelaySwitches);
  // The relay's rows carry the level the robot reported.
  EXPECT_DOUBLE_EQ(recorder.ReferenceDegrees(0), DegreesOf(high));
  // Row 3 is the first whose reading reported the low level. Row 2 still reported the high one
  // although low was already commanded, and that is accepted because it is one of the two levels.
  EXPECT_DOUBLE_EQ(recorder.ReferenceDegrees(3), DegreesOf(low));
}

TEST_F(RecorderTest, TheRelayStopsAtAReferenceOfNeitherLevel) {
  TestPlan plan;
  plan.kind = TestKind::kRelay;
  plan.amplitudeDeg = 5;
  recorder.Start(plan, 0.0);
  (void)recorder.Take(ReadingOf(0, recorder.CommandFor(0)));
  // 4 deg lies between the levels of -5 and 5 but equals neither, so the robot cannot have played
  // what was commanded.
  EXPECT_EQ(recorder.Take(ReadingOf(0, FrameValueOf(4.0))), ResponseRecorder::Outcome::kClamped);
}

}  // namespace
}  // namespace probe
