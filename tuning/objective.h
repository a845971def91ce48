#pragma once
// What a sweep sorts by and a search minimises: one number per run, smaller is
// better, defined only for a run that settled.

#include <optional>
#include <string>

#include "analysis/step_metrics.h"

namespace tools {

enum class Objective { kItae, kSettling, kIae };

// "itae", "settling" or "iae".
[[nodiscard]] bool ParseObjective(const std::string& text, Objective* objective);
const char* ObjectiveName(Objective objective);
// The unit the value is printed in: "ms*s" or "ms".
const char* ObjectiveUnit(Objective objective);
// The report column that holds it: "itae_ms_s", "settling_ms" or "iae_ms".
const char* ObjectiveColumn(Objective objective);

// Empty for a run that did not settle, hunts or chatters: it cannot be ranked
// by its shape, and ranks after every run that settled.
std::optional<double> ObjectiveValue(const StepMetrics& metrics, Objective objective);

}  // namespace tools
