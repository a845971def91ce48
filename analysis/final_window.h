#pragma once
// What the last half second of a recording says about the angle and the duty
// once the step is over: how far the angle swings about its trend, whether it
// swings back and forth as a limit cycle does, and how hard the servo works to
// hold it. A band around the final value cannot answer these: it is sized for
// the step and the sensor, and an oscillation inside it still buzzes.

#include <cstddef>
#include <vector>

#include "analysis/step_record.h"

namespace tools {

// The final window: the last 64 frames, 512 ms.
inline constexpr size_t kFinalWindowFrames = 64;

struct FinalWindow {
  size_t first = 0;     // index of its first frame
  double swingDeg = 0;  // peak to peak of the angle about its straight-line trend
  // Whether that swing repeats: the autocorrelation of the angle about its
  // trend falls below -0.3 (half a cycle) and then comes back above +0.5 (a
  // whole cycle) within 24 frames, as a limit cycle's does (5 to 62 Hz) and
  // noise, a spike or a slow creep's does not.
  bool periodic = false;
  size_t periodFrames = 0;        // the lag of that return, 0 when not periodic
  double meanDutyShare = 0;       // mean |duty| over full scale
  double reversalsPerSecond = 0;  // sign changes of a duty of at least 5 % of full scale
  double fullScaleShare = 0;      // share of frames at full duty
};

// Reads frames [max(first allowed, size - 64), size).
FinalWindow ReadFinalWindow(const std::vector<StepFrame>& frames, const std::vector<double>& y,
                            size_t firstAllowed, double frameMs);

}  // namespace tools
