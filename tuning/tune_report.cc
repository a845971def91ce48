#include "tuning/tune_report.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tuning/sweep_case.h"

namespace tools {
namespace {

std::string GainsText(const LegJoint& joint, const Gains& g) {
  char text[96];
  std::snprintf(text, sizeof text, "P %d I %d D %d (shifts %d %d %d)", g.p, g.i, g.d,
                joint.defaultGains[3], joint.defaultGains[4], joint.defaultGains[5]);
  return text;
}

std::string ObjectiveText(const TuneOutcome& o, const Evaluation& e) {
  char text[64];
  if (std::isinf(e.worst)) {
    std::snprintf(text, sizeof text, "%s undefined (a run did not settle)",
                  ObjectiveName(o.objective));
  } else {
    std::snprintf(text, sizeof text, "%s %.2f %s", ObjectiveName(o.objective), e.worst,
                  ObjectiveUnit(o.objective));
  }
  return text;
}

std::string Verdict(const Evaluation& e) {
  return e.met ? "meets every limit" : "fails: " + e.failures;
}

std::string TargetsText(const std::vector<int>& targets) {
  std::string text;
  for (int t : targets) text += (text.empty() ? "" : ", ") + std::to_string(t);
  return text;
}

// The best set's run and the default set's run for each target, side by side.
std::vector<AnalyzedRun> PairedRuns(const TuneOutcome& o) {
  std::vector<AnalyzedRun> runs;
  for (size_t t = 0; t < o.targets.size(); ++t) {
    AnalyzedRun best = o.best->runs[t].run;
    best.file = "best " + std::to_string(o.targets[t]);
    runs.push_back(best);
    AnalyzedRun defaults = o.defaults->runs[t].run;
    defaults.file = "default " + std::to_string(o.targets[t]);
    runs.push_back(defaults);
  }
  return runs;
}

// `evaluations` < 0 leaves that member out (the default gains' object).
nlohmann::ordered_json SetJson(const TuneOutcome& o, const Evaluation& e, long evaluations) {
  nlohmann::ordered_json j;
  j["joint"] = o.joint->name;
  j["p"] = e.gains.p;
  j["i"] = e.gains.i;
  j["d"] = e.gains.d;
  j["p_shift"] = o.joint->defaultGains[3];
  j["i_shift"] = o.joint->defaultGains[4];
  j["d_shift"] = o.joint->defaultGains[5];
  j["objective"] = {{"name", ObjectiveName(o.objective)},
                    {"value", std::isinf(e.worst) ? nlohmann::ordered_json(nullptr)
                                                  : nlohmann::ordered_json(e.worst)}};
  j["met"] = e.met;
  if (evaluations >= 0) j["evaluations"] = evaluations;
  std::vector<AnalyzedRun> runs;
  for (const SweepRow& row : e.runs) runs.push_back(row.run);
  // The runs carry exactly the columns of `kineta analyze --format json`.
  j["runs"] = nlohmann::ordered_json::parse(FormatReport(runs, ReportFormat::kJson));
  return j;
}

}  // namespace

std::string ReproduceCommand(const TuneOutcome& o) {
  const SweepCase worst{o.best->gains, o.targets[o.best->worstTarget]};
  std::string answers = DialogueAnswers(*o.joint, worst, "best");
  std::string format;
  for (char ch : answers) format += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  return "printf '" + format + "' | kineta run --fast";
}

std::string TuneText(const TuneOutcome& o) {
  std::string out;
  out += "joint " + o.joint->name + ", targets " + TargetsText(o.targets) + " deg, objective " +
         ObjectiveName(o.objective) + " (worst case over the targets)\n";
  out += "limits: " + DescribeLimits(o.limits) + "\n";
  out += "best:     " + GainsText(*o.joint, o.best->gains) + "  " + ObjectiveText(o, *o.best) +
         "  " + Verdict(*o.best) + "\n";
  out += "defaults: " + GainsText(*o.joint, o.defaults->gains) + "  " +
         ObjectiveText(o, *o.defaults) + "  " + Verdict(*o.defaults) + "\n";
  out += "evaluations: " + std::to_string(o.evaluations) + " gain sets, " +
         std::to_string(o.sessions) + " sessions\n\n";
  out += FormatReport(PairedRuns(o), ReportFormat::kTable, ObjectiveColumn(o.objective));
  out += "\nThe dialogue of the best gains' worst case (target " +
         std::to_string(o.targets[o.best->worstTarget]) + " deg):\n  " + ReproduceCommand(o) + "\n";
  return out;
}

std::string TuneJson(const TuneOutcome& o) {
  nlohmann::ordered_json j = SetJson(o, *o.best, static_cast<long>(o.evaluations));
  j["defaults"] = SetJson(o, *o.defaults, -1);
  return j.dump(2) + "\n";
}

}  // namespace tools
