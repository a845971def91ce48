#pragma once
// The limits a tuned step must meet, and how far a run is from meeting them.

#include <optional>
#include <string>

#include "analysis/step_metrics.h"

namespace tools {

struct StepLimits {
  std::optional<double> overshootPct;
  std::optional<double> settlingMs;
  std::optional<double> sseDeg;  // |target - final|
  std::optional<double> saturatedPct;
};

struct LimitCheck {
  bool met = true;
  // 0 when met; otherwise the summed relative excess over each limit, plus a
  // weight above any such sum for a run that did not settle: a measure of how
  // close a failing run came, so a search can tell a near miss from a wild one.
  double shortfall = 0;
  std::string failures;  // "settling 193.0 ms > 150", comma-separated
};

// Only a settled run can meet the limits: one that is hunting, did not settle
// or did not respond fails whatever its numbers.
LimitCheck CheckLimits(const StepMetrics& metrics, const StepLimits& limits);

// "overshoot <= 5 %, settling <= 200 ms" or "none".
std::string DescribeLimits(const StepLimits& limits);

}  // namespace tools
