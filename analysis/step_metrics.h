#pragma once
// Step response metrics of one recording: AnalyzeStep turns the frames of a
// data file into a StepMetrics that holds every measured column of a report
// (the journal's label is added by AnalyzeRun, analyzed_run.h).
//
// Time origin: each frame's angle is sampled at the end of its 8 ms period,
// and the reference of a frame is applied at its start, so the reference
// changed one frame before the first frame that shows it, at the instant the
// last frame before the step was sampled. t = 0 is that instant.
//
// The definitions, with every threshold, are in docs/analysis.md; the
// constants below are the numbers it states.

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/step_record.h"

namespace tools {

// One encoder count: 12 bits a turn.
inline constexpr double kEncoderCountDeg = 360.0 / 4096.0;
inline constexpr int kPwmFullScale = 32767;
// A recording holds 256 frames; fewer than this many are too few to judge.
inline constexpr size_t kRecordFrames = 256;
inline constexpr size_t kShortestRecord = 32;
// The time origin: t = 0 lies this many frames before the first frame that
// shows the new reference, at the sample of the last frame before the step
// (8 ms before that first frame's sample).
inline constexpr size_t kTimeOriginFramesBeforeStep = 1;
// Final value: the mean of the last 16 frames (128 ms).
inline constexpr size_t kFinalAverageFrames = 16;
// Noise level: twice the standard deviation of the rest before the step about
// its straight-line fit, from one to two encoder counts: the dither of the
// encoder gives a still joint a spread of about half a count, and a rest that
// spreads further is moving (hunting already, or coming back from hanging
// limp), so its spread says nothing of the sensor.
inline constexpr double kNoiseSigmas = 2.0;
inline constexpr double kLeastNoiseDeg = kEncoderCountDeg;
inline constexpr double kMostNoiseDeg = 2 * kEncoderCountDeg;
// Settling band: the larger of 2 % of the step and twice the noise level.
inline constexpr double kBandShareOfStep = 0.02;
inline constexpr double kBandNoiseMultiple = 2.0;
// The hunting amplitude: a final window that swings about its trend by more
// than 3 counts peak to peak (0.264 deg), which the encoder's dither (at most
// 2) cannot make, is moving. Periodically (final_window.h) it is hunting ...
inline constexpr double kHuntSwingDeg = 3 * kEncoderCountDeg;
// ... or the duty is at full scale in more than half of it.
inline constexpr double kPinnedHuntShare = 0.5;
// Settled needs the final window's swing within 4 counts (0.352 deg) when it
// does not repeat: two counts of dither and a count or two of a joint still
// creeping in on its integral are settled, a spike or a disturbance is not.
inline constexpr double kStillSwingDeg = 4 * kEncoderCountDeg;
// Chattering: settled by the angle, but over the final window the mean |duty|
// exceeds 20 % of full scale and the duty reverses more than 10 times a second.
inline constexpr double kChatterMeanDutyShare = 0.20;
inline constexpr double kChatterReversalsPerSecond = 10.0;
// moving_at_start: the rest's straight-line speed above half a count a frame
// (5.5 deg/s), whatever the step's size.
inline constexpr double kMovingCountsPerFrame = 0.5;
// saturated: full duty in 3 consecutive frames (24 ms) or in 5 % of the frames
// from the step on.
inline constexpr size_t kSaturatedRunFrames = 3;
inline constexpr double kSaturatedSharePct = 5.0;
// A constant reference still holds a step made before the first frame when
// the first frame's angle is this far from it, and more than 8 standard
// deviations of the last 16 frames, and the final value has come at least
// half way.
inline constexpr double kSteppedBeforeRecordingDeg = 8 * kEncoderCountDeg;
inline constexpr double kSteppedBeforeRecordingSpreads = 8.0;

enum class StepVerdict {
  kSettled,
  kNotSettled,
  kHunting,
  kChattering,  // settled by the angle, the duty busy: the servo buzzes
  kNoResponse,
  kNoStep,
  kNotAStep,
  kTooShort
};

const char* VerdictText(StepVerdict verdict);

// Flags beside the verdict: facts about the run a tuner should know.
enum StepFlag : uint32_t {
  kFlagMovingAtStart = 1u << 0,
  kFlagSaturated = 1u << 1,
  kFlagNoDrive = 1u << 2,
  kFlagClamped = 1u << 3,  // set from the journal: the robot clamped the target
  // The reference had changed by the first frame: times count from it and the
  // start is its angle, so the first few ms of the move are not in the figures.
  kFlagStepBeforeRecording = 1u << 4,
  // set from the journal: the robot's torso tilted beyond kFallTiltDeg in the test
  kFlagFell = 1u << 5,
};

// "moving_at_start saturated", in the order above; "" for none.
std::string FlagsText(uint32_t flags);

struct StepMetrics {
  StepVerdict verdict = StepVerdict::kTooShort;
  uint32_t flags = 0;
  size_t frames = 0;
  double startDeg = 0;
  double targetDeg = 0;
  double finalDeg = 0;
  double stepDeg = 0;  // target - start
  double onsetMs = 0;  // t = 0, counted from the first frame's sample
  double riseMs = -1;  // -1: not defined for this verdict
  // Where the rise begins and ends (10 % and 90 % of the move) and where the
  // peak lies, in ms from t = 0, with the peak's angle: what a chart marks.
  double riseStartMs = -1;
  double riseEndMs = -1;
  double peakMs = -1;
  double peakDeg = 0;
  double overshootPct = -1;
  double settlingMs = -1;
  double bandDeg = 0;
  double noiseDeg = 0;            // the noise level of the rest before the step
  double huntPpDeg = 0;           // peak to peak of the final window about its trend
  double finalMeanDutyPct = 0;    // mean |duty| over the final window, % of full scale
  double finalReversalsPerS = 0;  // duty reversals a second over the final window
  double sseDeg = 0;
  double iaeMs = -1;
  double itaeMsS = -1;
  int peakPwm = 0;
  double saturatedPct = 0;
  size_t longestSaturatedFrames = 0;
};

// True for the verdicts that come with rise, overshoot and settling figures.
bool HasShape(StepVerdict verdict);
// True for the verdicts whose angle settled: settled and chattering.
bool HasSettlingTime(StepVerdict verdict);

StepMetrics AnalyzeStep(const std::vector<StepFrame>& frames, double frameMs = kFrameMs);

}  // namespace tools
