/*
 * Matches each reading of the probed joint to a test frame, keeps it as a row and writes the rows
 * out as CSV. Start resets the state for a test; Take then waits for the test's first visible
 * frame and passes readings on to the shaped or the relay path. Frames are recognised by exact
 * equality with CommandFor, so both sides must use the same integer frame values.
 */
#include "probe/response_recorder.h"

#include "probe/probe_angles.h"
#include "probe/probe_prompts.h"

namespace probe {

void ResponseRecorder::Attach(RecordedRow* rows, int32_t capacity) {
  rows_ = rows;
  capacity_ = rows == nullptr ? 0 : capacity;
}

void ResponseRecorder::Start(const TestPlan& plan, double centerDeg) {
  plan_ = plan;
  centerDeg_ = centerDeg;
  held_ = FrameValueOf(centerDeg);
  frames_ = FrameCount(plan);
  if (frames_ > capacity_) frames_ = capacity_;
  started_ = false;
  waited_ = 0;
  next_ = 0;
  count_ = 0;
  late_ = 0;
  lost_ = 0;
  high_ = FrameValueOf(centerDeg + plan.amplitudeDeg);
  low_ = FrameValueOf(centerDeg - plan.amplitudeDeg);
  levelHigh_ = true;
  switches_ = 0;
}

// The relay uses only the sign of k, since its level follows from the angles already taken.
int32_t ResponseRecorder::CommandFor(int32_t k) const {
  if (k < 0) return held_;
  if (plan_.kind == TestKind::kRelay) return levelHigh_ ? high_ : low_;
  if (k >= frames_) return held_;
  return FrameValue(plan_, centerDeg_, k);
}

ResponseRecorder::Outcome ResponseRecorder::Take(const JointReading& reading) {
  if (rows_ == nullptr) return Outcome::kFull;
  if (count_ >= frames_ && started_) return Outcome::kComplete;
  if (!started_) {
    const int32_t first = FirstFrameOf(reading.secondAngle);
    // With kStartFrames at 128, the 129th reading without a match ends the wait.
    if (first < 0) return ++waited_ > kStartFrames ? Outcome::kNoReference : Outcome::kRecording;
    started_ = true;
    lost_ = first;  // the robot lost the test's first frames
    next_ = first;
  }
  return plan_.kind == TestKind::kRelay ? TakeRelay(reading) : TakeShaped(reading);
}

// The test frame a reading before the test started shows: its first, or one
// of the few after it when the robot lost the first; -1 for none.
int32_t ResponseRecorder::FirstFrameOf(int32_t reported) const {
  if (plan_.kind == TestKind::kRelay) return reported == high_ ? 0 : -1;
  // The held angle itself tells nothing: before the test the robot plays it.
  if (reported == held_) return -1;
  for (int32_t k = 0; k <= kLostFramesLimit && k < frames_; ++k) {
    if (reported == CommandFor(k)) return k;
  }
  return -1;
}

ResponseRecorder::Outcome ResponseRecorder::TakeShaped(const JointReading& reading) {
  const int32_t reported = reading.secondAngle;
  // The expected frame is tried before the late one, so two neighbouring frames of equal value
  // count as progress, not as a repeat.
  if (reported == CommandFor(next_)) {
    if (!Store(next_, reading)) return Outcome::kFull;
    ++next_;
    return AfterStore();
  }
  if (next_ > 0 && reported == CommandFor(next_ - 1)) {
    ++late_;  // the frame before, held once more
    return Outcome::kRecording;
  }
  // With next_ at 10 and a reading that shows frame 12, ahead is 2: frames 10 and 11 count as
  // lost, row 12 is stored and next_ becomes 13.
  for (int32_t ahead = 1; ahead <= kLostFramesLimit && next_ + ahead < frames_; ++ahead) {
    if (reported != CommandFor(next_ + ahead)) continue;
    lost_ += ahead;
    next_ += ahead;
    if (!Store(next_, reading)) return Outcome::kFull;
    ++next_;
    return AfterStore();
  }
  return Outcome::kClamped;
}

ResponseRecorder::Outcome ResponseRecorder::TakeRelay(const JointReading& reading) {
  if (reading.secondAngle != high_ && reading.secondAngle != low_) return Outcome::kClamped;
  if (!Store(next_, reading)) return Outcome::kFull;
  ++next_;
  // The level flips only when the angle is past the held one by more than the hysteresis, so
  // smaller jitter about the center adds no switches.
  if (levelHigh_ && reading.angle > held_ + kRelayHysteresisMicroRad) {
    levelHigh_ = false;
    ++switches_;
  } else if (!levelHigh_ && reading.angle < held_ - kRelayHysteresisMicroRad) {
    levelHigh_ = true;
    ++switches_;
  }
  if (switches_ >= kRelaySwitches) return Outcome::kComplete;
  return AfterStore();
}

bool ResponseRecorder::Store(int32_t frame, const JointReading& reading) {
  if (count_ >= capacity_) return false;
  RecordedRow& row = rows_[count_++];
  row.frame = frame;
  row.angle = reading.angle;
  row.reference = reading.secondAngle;
  row.duty = reading.value;
  row.unused = 0;
  return true;
}

ResponseRecorder::Outcome ResponseRecorder::AfterStore() const {
  return next_ >= frames_ ? Outcome::kComplete : Outcome::kRecording;
}

double ResponseRecorder::ReferenceDegrees(int32_t i) const {
  const RecordedRow& row = rows_[i];
  // A shaped test's reference is recomputed for the moment the angle was read; the reported value
  // belongs to the frame's middle.
  if (plan_.kind == TestKind::kRelay) return DegreesOf(row.reference);
  return centerDeg_ + OffsetAt(plan_, SampleTime(row.frame));
}

bool ResponseRecorder::WriteCsv(std::FILE* file) const {
  if (std::fputs(kDataHeader, file) < 0) return false;
  for (int32_t i = 0; i < count_; ++i) {
    const RecordedRow& row = rows_[i];
    if (std::fprintf(file, "%.3f,%.6f,%.6f,%d\n", SampleTime(row.frame), ReferenceDegrees(i),
                     DegreesOf(row.angle), static_cast<int>(row.duty)) < 0) {
      return false;
    }
  }
  // Flushing brings out errors of rows still buffered, which fprintf could not report.
  return std::fflush(file) == 0 && std::ferror(file) == 0;
}

}  // namespace probe
