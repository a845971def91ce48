#include "analysis/step_limits.h"

#include <cmath>
#include <cstdio>

namespace tools {
namespace {

// More than a settled run can miss its limits by (a whole recording's settling
// time, an error across the joint's range), so a set whose runs all settle,
// however far outside the limits, is always closer than one with a run that
// hunts or does not respond.
constexpr double kUnsettledShortfall = 1e6;

struct Limit {
  const char* name;
  const char* unit;
  std::optional<double> StepLimits::*limit;
  double (*value)(const StepMetrics&);
  double scale;  // the excess is measured against max(limit, scale)
};

const Limit kLimits[] = {
    {"overshoot", "%", &StepLimits::overshootPct,
     [](const StepMetrics& m) { return std::max(m.overshootPct, 0.0); }, 1.0},
    {"settling", "ms", &StepLimits::settlingMs, [](const StepMetrics& m) { return m.settlingMs; },
     8.0},
    {"sse", "deg", &StepLimits::sseDeg, [](const StepMetrics& m) { return std::fabs(m.sseDeg); },
     0.1},
    {"saturated", "%", &StepLimits::saturatedPct,
     [](const StepMetrics& m) { return m.saturatedPct; }, 1.0},
};

void AddFailure(LimitCheck* check, const std::string& text) {
  check->met = false;
  if (!check->failures.empty()) check->failures += ", ";
  check->failures += text;
}

}  // namespace

LimitCheck CheckLimits(const StepMetrics& metrics, const StepLimits& limits) {
  LimitCheck check;
  if (metrics.verdict != StepVerdict::kSettled) {
    AddFailure(&check, VerdictText(metrics.verdict));
    check.shortfall += kUnsettledShortfall;
  }
  for (const Limit& l : kLimits) {
    const std::optional<double>& limit = limits.*l.limit;
    if (!limit) continue;
    const double value = l.value(metrics);
    if (value <= *limit) continue;
    char text[96];
    std::snprintf(text, sizeof text, "%s %.3g %s > %g", l.name, value, l.unit, *limit);
    AddFailure(&check, text);
    check.shortfall += (value - *limit) / std::max(*limit, l.scale);
  }
  return check;
}

std::string DescribeLimits(const StepLimits& limits) {
  std::string text;
  for (const Limit& l : kLimits) {
    const std::optional<double>& limit = limits.*l.limit;
    if (!limit) continue;
    char part[64];
    std::snprintf(part, sizeof part, "%s%s <= %g %s", text.empty() ? "" : ", ", l.name, *limit,
                  l.unit);
    text += part;
  }
  return text.empty() ? "none" : text;
}

}  // namespace tools
