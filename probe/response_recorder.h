#pragma once
// The probed joint's response, one row per frame, paired with the reference
// that was in force when the row's angle was read.
//
// The robot reads a joint's angle at the end of each 8 ms frame and reports,
// beside it, the reference the frame played. Test frame k plays the
// reference at its middle, t = (k + 1/2)·8 ms (probe_plan.h), and its angle is
// read at its end, t = (k + 1)·8 ms: so the row of frame k is written at that
// time with the reference the test's shape has there. The half frame the
// robot holds each value and the frame between sending a value and reading
// the angle are thereby both accounted for, and a phase read from the two
// columns is the joint's own.
//
// Which test frame a reading belongs to is told by the reference the robot
// reports with it, not by counting: the robot plays frames late when a
// command comes late, and may lose one. A reading that repeats the frame
// before (played late) is left out, one that skips frames (lost) leaves a
// gap in t; both are counted. A reported reference that is none of the
// test's is a clamped one: the joint's stops cut the test short.
//
// The relay has no shape of its own: its row carries the reference the robot
// reports, and the recorder decides the relay's next level from each angle.
//
// Rows live in a block the owner gives, kMaxTestFrames rows of 16 bytes
// (240000 bytes), so no test can outgrow it.

#include <cstdint>
#include <cstdio>

#include "probe/probe_plan.h"
#include "wire/vector_records.h"

namespace probe {

struct RecordedRow {
  int32_t frame;      // test frame k; the row's time is (k + 1)·8 ms
  int32_t angle;      // micro-radians, as read
  int32_t reference;  // micro-radians, as the robot reported it
  int16_t duty;       // PWM, ±32767 full scale
  int16_t unused;
};
static_assert(sizeof(RecordedRow) == 16);

class ResponseRecorder {
 public:
  enum class Outcome { kRecording, kComplete, kNoReference, kClamped, kFull };

  // Frames the joint holds its center with the test's gains before the test's
  // first frame, so the test starts from rest (0.512 s).
  static constexpr int32_t kLeadFrames = 64;
  // Readings before the test's first frame shows that may pass before the
  // robot is taken not to play the test at all: the lead and 64 more.
  static constexpr int32_t kStartFrames = kLeadFrames + 64;
  // Frames lost in a row that are still taken for lost rather than foreign:
  // a stall of half a second, sensor vectors the robot dropped for a module
  // that was not ready in time among them.
  static constexpr int32_t kLostFramesLimit = 64;

  void Attach(RecordedRow* rows, int32_t capacity);
  bool HasRoom() const { return rows_ != nullptr; }

  // A new test about `centerDeg`, the angle the joint holds.
  void Start(const TestPlan& plan, double centerDeg);
  // One reading of the probed joint, in the order the robot read them.
  Outcome Take(const JointReading& reading);

  // The frame value the test commands for test frame k (sine, chirp) or now
  // (relay); the held angle before frame 0 and after the last.
  int32_t CommandFor(int32_t k) const;
  // The frame value the joint holds before and after the test.
  int32_t HeldValue() const { return held_; }
  bool Started() const { return started_; }

  int32_t RowCount() const { return count_; }
  const RecordedRow& Row(int32_t i) const { return rows_[i]; }
  int32_t LateFrames() const { return late_; }
  int32_t LostFrames() const { return lost_; }
  int32_t RelaySwitches() const { return switches_; }

  // The header and one line per row; false when a line could not be written.
  [[nodiscard]] bool WriteCsv(std::FILE* file) const;
  // The reference column of row i, degrees.
  double ReferenceDegrees(int32_t i) const;

 private:
  int32_t FirstFrameOf(int32_t reported) const;
  Outcome TakeShaped(const JointReading& reading);
  Outcome TakeRelay(const JointReading& reading);
  bool Store(int32_t frame, const JointReading& reading);
  Outcome AfterStore() const;

  RecordedRow* rows_ = nullptr;
  int32_t capacity_ = 0;
  TestPlan plan_{};
  double centerDeg_ = 0.0;
  int32_t held_ = 0;
  int32_t frames_ = 0;  // frames the test records
  bool started_ = false;
  int32_t waited_ = 0;
  int32_t next_ = 0;  // the test frame the next reading should be
  int32_t count_ = 0;
  int32_t late_ = 0;
  int32_t lost_ = 0;
  // relay
  int32_t high_ = 0;
  int32_t low_ = 0;
  bool levelHigh_ = true;
  int32_t switches_ = 0;
};

}  // namespace probe
