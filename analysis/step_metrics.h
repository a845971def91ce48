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
// Definitions (crossings are interpolated between frames on the signal):
//   step       from the reference column: "no step" when it moves less than
//              two encoder counts, "not a step" when it reaches its final
//              value over more than one frame (a ramp or two steps)
//   start      the last sample before the step; flag moving_at_start when the
//              frames before it move by more than the band
//   target     the reference column's final value
//   final      mean angle of the last 16 frames (of the last 0.5 s when
//              hunting, so a limit cycle is read at its middle)
//   rise       10 % to 90 % of the move made (final - start)
//   overshoot  largest excursion beyond final, % of the move (0 if none)
//   band       max(2 % of the step, 4 x the noise, 2 encoder counts); the noise
//              is the robust deviation of second differences in the last 0.5 s
//   settling   time after which the angle stays within band of final;
//              "not settled" when the band is left again in the last 16 frames
//   hunting    the last 0.5 s spans more than twice the band (peak to peak,
//              reported as hunt_pp_deg) and crosses the middle of that span three
//              times or more, or its duty is at full scale in most frames
//   sse        target - final
//   IAE, ITAE  trapezoid integrals of |target - angle| and t |target - angle|
//              from t = 0, divided by the step (ms, ms*s)
//   PWM        peak |PWM| and share of frames at >= 99 % of full scale, over
//              the frames from the step on; flag saturated when any is, flag
//              no_drive when the PWM is 0 throughout (then "no response")
//   "no response" when the angle never moves 10 % of the step (or two counts)
//   towards the target; "too short" under 32 frames.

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

enum class StepVerdict {
  kSettled,
  kNotSettled,
  kHunting,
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
  double overshootPct = -1;
  double settlingMs = -1;
  double bandDeg = 0;
  double noiseDeg = 0;
  double huntPpDeg = 0;  // peak to peak of the last 0.5 s
  double sseDeg = 0;
  double iaeMs = -1;
  double itaeMsS = -1;
  int peakPwm = 0;
  double saturatedPct = 0;
};

// True for the verdicts that come with rise, overshoot and settling figures.
bool HasShape(StepVerdict verdict);

StepMetrics AnalyzeStep(const std::vector<StepFrame>& frames, double frameMs = kFrameMs);

}  // namespace tools
