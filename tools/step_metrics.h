#pragma once
// Step response metrics of one recorded test.
//
// Definitions (t = 0 at the first frame whose reference has reached its final
// value; frames are 8 ms apart; crossing times are interpolated between frames):
//   start      measured angle just before the reference steps (the first
//              frame when it has stepped already)
//   target     the reference column's final value
//   final      mean measured angle of the last 16 frames (128 ms)
//   step S     target - start; the shape metrics below use the move actually
//              made, final - start
//   rise       time from 10 % to 90 % of the move
//   overshoot  largest excursion beyond final, in % of the move (0 if none)
//   band       max(2 % of |S|, 3 x the measured noise, 2 encoder counts); the
//              noise is estimated from second differences in the final window
//   settling   time after which the angle stays within band of final;
//              "not settled" when the band is left again in the last 16 frames
//   sse        target - final, in degrees and in % of |S|
//   IAE        sum |target - angle| dt / |S|, in ms
//   ITAE       sum t |target - angle| dt / |S|, in ms*s
//   peak PWM   largest |PWM|; saturation: share of frames with |PWM| >= 99 %
//              of full scale (32767)
//   "no response" when the angle never moves 10 % of the step (or 2 counts)
//   towards the target; "no step" when |S| is under 2 encoder counts.

#include <string>
#include <vector>

#include "tools/step_record.h"

namespace tools {

// One encoder count: 12 bits a turn.
inline constexpr double kEncoderCountDeg = 360.0 / 4096.0;
inline constexpr int kFinalWindow = 16;
inline constexpr int kPwmFullScale = 32767;

enum class StepVerdict { kSettled, kNotSettled, kNoResponse, kNoStep };

const char* VerdictText(StepVerdict verdict);

struct StepMetrics {
  StepVerdict verdict = StepVerdict::kNoStep;
  double startDeg = 0;
  double targetDeg = 0;
  double finalDeg = 0;
  double stepDeg = 0;  // target - start
  double onsetMs = 0;  // time of the reference reaching its final value
  double riseMs = -1;  // -1: not defined for this verdict
  double overshootPct = -1;
  double settlingMs = -1;
  double bandDeg = 0;
  double noiseDeg = 0;  // noise estimate over the final window
  double sseDeg = 0;
  double ssePct = 0;
  double iaeMs = 0;
  double itaeMsS = 0;
  int peakPwm = 0;
  double saturationPct = 0;
};

StepMetrics AnalyzeStep(const std::vector<StepFrame>& frames, double frameMs = kFrameMs);

}  // namespace tools
