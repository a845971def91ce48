#pragma once
// What one probe test drives: a sine dwelling at listed frequencies, a chirp
// sweeping from one frequency to another, or a relay switching about the held
// angle. The reference's shape is a function of time on the test's own axis,
// t = 0 where its first frame starts; this file holds the shapes, the length
// of each test and the checks on the operator's answers.

#include <cstddef>
#include <cstdint>

namespace probe {

// One command frame of the robot.
inline constexpr double kFrameSeconds = 0.008;
// At least four frames per period: 8 ms frames put Nyquist at 62.5 Hz, and a
// sine of fewer than four samples a period is too coarse to fit.
inline constexpr double kMaxHz = 15.0;
inline constexpr int kMaxFrequencies = 16;
// The longest test the recording has room for: 120 s, 15000 frames.
inline constexpr double kMaxTestSeconds = 120.0;
inline constexpr int32_t kMaxTestFrames = 15000;
// A chirp starts no lower: below it the first frames of a 0.5 deg sweep
// would differ from the held angle by less than a micro-radian.
inline constexpr double kMinChirpHz = 0.1;
// Below this an 8 ms frame's encoder (0.088 deg a count) says little.
inline constexpr double kMinAmplitudeDeg = 0.5;

// The relay ends at its 25th switch (two settling periods, ten to measure) or
// after 30 s, whichever comes first.
inline constexpr int32_t kRelaySwitches = 25;
inline constexpr double kRelayMaxSeconds = 30.0;
// Two encoder counts: the relay does not chatter on the encoder's noise.
inline constexpr int32_t kRelayHysteresisMicroRad = 3068;

// Sine dwells: a settling part of at least one period and half a second, then
// at least four periods and two seconds to measure, all whole periods.
inline constexpr double kSettleSeconds = 0.5;
inline constexpr double kMeasureSeconds = 2.0;
inline constexpr int32_t kMeasurePeriods = 4;

enum class TestKind { kSine, kChirp, kRelay };

struct TestPlan {
  TestKind kind = TestKind::kSine;
  double amplitudeDeg = 5.0;
  int frequencyCount = 0;
  double frequencies[kMaxFrequencies] = {};
  double fromHz = 0.5;
  double toHz = 10.0;
  double durationS = 20.0;
};

// Dwell i of a sine test: it starts (and ends) on the held angle.
struct SineDwell {
  double hz = 0.0;
  double startS = 0.0;
  int32_t settlePeriods = 0;
  int32_t measuredPeriods = 0;
  double LengthS() const { return (settlePeriods + measuredPeriods) / hz; }
};
SineDwell DwellOf(const TestPlan& plan, int index);

// How long the reference runs, seconds (the relay: its cap).
double LengthSeconds(const TestPlan& plan);
// Frames the test records: every frame that starts before the reference ends.
int32_t FrameCount(const TestPlan& plan);

// The reference's offset from the held angle at time t, degrees: a sine dwell
// or the chirp, 0 before and after. The chirp is logarithmic: its frequency
// f0·(f1/f0)^(t/D) spends as long on each octave as on the next.
double OffsetAt(const TestPlan& plan, double t);

// The frame value of test frame k: the reference at the middle of the frame,
// so the held frames' staircase is the reference itself, shifted by nothing.
int32_t FrameValue(const TestPlan& plan, double centerDeg, int32_t k);

// The time on the test's axis of the angle read at the end of test frame k.
inline double SampleTime(int32_t k) {
  return (k + 1) * kFrameSeconds;
}

// ---- the operator's answers. Each check returns false with the reason in
// `why` (one line, no line feed).

// The whole answer is one finite number, blanks around it allowed.
bool ParseNumber(const char* text, double* value);
bool ParseFrequencies(const char* text, TestPlan* plan, char* why, size_t whySize);
bool CheckAmplitude(const TestPlan& plan, double amplitudeDeg, int joint, double centerDeg,
                    char* why, size_t whySize);
bool CheckFromHz(double hz, char* why, size_t whySize);
bool CheckToHz(double fromHz, double hz, char* why, size_t whySize);
bool CheckDuration(double seconds, char* why, size_t whySize);

// Numbers as the prompts' brackets show them: "%g".
void FormatNumber(double value, char* text, size_t size);
void FormatFrequencies(const TestPlan& plan, char* text, size_t size);

}  // namespace probe
