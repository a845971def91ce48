/*
 * Maps each objective to its name, unit, report column and the metric it picks from a run.
 * ParseObjective compares against ObjectiveName, so the accepted spellings are those printed.
 */
#include "tuning/objective.h"

namespace tools {

bool ParseObjective(const std::string& text, Objective* objective) {
  for (Objective o : {Objective::kItae, Objective::kSettling, Objective::kIae}) {
    if (text == ObjectiveName(o)) {
      *objective = o;
      return true;
    }
  }
  // `objective` keeps its old value here.
  return false;
}

const char* ObjectiveName(Objective objective) {
  switch (objective) {
    case Objective::kItae:
      return "itae";
    case Objective::kSettling:
      return "settling";
    case Objective::kIae:
      return "iae";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

const char* ObjectiveUnit(Objective objective) {
  return objective == Objective::kItae ? "ms*s" : "ms";
}

const char* ObjectiveColumn(Objective objective) {
  switch (objective) {
    case Objective::kItae:
      return "itae_ms_s";
    case Objective::kSettling:
      return "settling_ms";
    case Objective::kIae:
      return "iae_ms";
  }
  return "";
}

std::optional<double> ObjectiveValue(const StepMetrics& metrics, Objective objective) {
  // The verdict comes first: a run that did not settle gives no value even if its figures are
  // filled in.
  if (metrics.verdict != StepVerdict::kSettled) return std::nullopt;
  switch (objective) {
    case Objective::kItae:
      return metrics.itaeMsS;
    case Objective::kSettling:
      return metrics.settlingMs;
    case Objective::kIae:
      return metrics.iaeMs;
  }
  return std::nullopt;
}

}  // namespace tools
