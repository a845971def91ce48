/*
 * Turns the outcome of a gain search into a text report or a JSON object, both built from the same
 * two evaluations: the best gains and the default ones. An evaluation holds its runs target by
 * target, one for each robot, and the helpers index them by that layout. The text pairs the two
 * sets' worst runs in a table and ends with a shell command for the best set's worst case, while
 * the JSON carries the runs of both sets in full. The outcome's joint, best and defaults pointers
 * must be set, as they are dereferenced throughout.
 */
#include "tuning/tune_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "tuning/shell_quote.h"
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
  // An infinite worst value stands for a run without an objective value, so words replace the
  // number.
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

// A word as typed: quoted only when the shell would change it.
std::string WordForShell(const std::string& word) {
  // An empty word counts as not plain, since unquoted it would vanish from the command line.
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789-_./=+:,") == std::string::npos;
  return plain ? word : ShellQuote(word);
}

size_t RobotsOf(const TuneOutcome& o) {
  // At least 1, so an outcome without seeds is still indexed as one robot's runs.
  return std::max<size_t>(o.seeds.size(), 1);
}

// " and 5 robots, seeds 1 to 5"; "" for one robot.
std::string RobotsText(const TuneOutcome& o) {
  if (RobotsOf(o) < 2) return "";
  return " and " + std::to_string(o.seeds.size()) + " robots, seeds " +
         std::to_string(o.seeds.front()) + " to " + std::to_string(o.seeds.back());
}

std::string TargetsText(const std::vector<int>& targets) {
  std::string text;
  for (int t : targets) text += (text.empty() ? "" : ", ") + std::to_string(t);
  return text;
}

// A set's worst run for target t over the robots: the largest objective, a
// run without one (not settled, hunting, chattering) worse than any.
const AnalyzedRun& WorstRunFor(const TuneOutcome& o, const Evaluation& e, size_t t, size_t* robot) {
  // Runs lie target by target: with 3 robots, target 1 on robot 2 is run 1 * 3 + 2 = 5.
  const size_t robots = RobotsOf(o);
  *robot = 0;
  // Starts below zero so that a first value of 0 is still taken as the worst so far.
  double worst = -1;
  for (size_t r = 0; r < robots; ++r) {
    const std::optional<double> value =
        ObjectiveValue(e.runs[t * robots + r].run.metrics, o.objective);
    const double v = value.value_or(std::numeric_limits<double>::infinity());
    // Strictly greater, so on a tie, two runs without a value included, the earlier robot stays.
    if (v > worst) {
      worst = v;
      *robot = r;
    }
  }
  return e.runs[t * robots + *robot].run;
}

std::string RunLabel(const TuneOutcome& o, const char* set, size_t t, size_t robot) {
  std::string label = std::string(set) + " " + std::to_string(o.targets[t]);
  if (RobotsOf(o) > 1) label += " seed " + std::to_string(o.seeds[robot]);
  return label;
}

// The best set's run and the default set's run for each target, side by
// side; over several robots, each set's worst one.
std::vector<AnalyzedRun> PairedRuns(const TuneOutcome& o) {
  std::vector<AnalyzedRun> runs;
  for (size_t t = 0; t < o.targets.size(); ++t) {
    size_t robot = 0;
    // A copy, because its file member is overwritten with the table's label while the evaluation
    // keeps the session's name.
    AnalyzedRun best = WorstRunFor(o, *o.best, t, &robot);
    best.file = RunLabel(o, "best", t, robot);
    runs.push_back(best);
    AnalyzedRun defaults = WorstRunFor(o, *o.defaults, t, &robot);
    defaults.file = RunLabel(o, "default", t, robot);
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
  // JSON has no infinity, so a set whose worst value is infinite gets null here.
  j["objective"] = {{"name", ObjectiveName(o.objective)},
                    {"value", std::isinf(e.worst) ? nlohmann::ordered_json(nullptr)
                                                  : nlohmann::ordered_json(e.worst)}};
  j["met"] = e.met;
  if (evaluations >= 0) j["evaluations"] = evaluations;
  j["seeds"] = o.seeds;
  std::vector<AnalyzedRun> runs;
  for (const SweepRow& row : e.runs) runs.push_back(row.run);
  // The runs carry exactly the columns of `kineta analyze --format json`.
  j["runs"] = nlohmann::ordered_json::parse(FormatReport(runs, ReportFormat::kJson));
  return j;
}

}  // namespace

std::string ReproduceCommand(const TuneOutcome& o) {
  // The gains and target of the worst case are enough to rebuild its dialogue; the robot is added
  // further down as command-line words.
  const SweepCase worst{o.best->gains, o.targets[o.best->worstTarget]};
  std::string answers = DialogueAnswers(*o.joint, worst, "best");
  std::string format;
  // Each line break becomes a backslash and an n, which printf turns back into a line break: the
  // answers 5 and 30 on two lines become 5\n30\n inside the quotes.
  for (char ch : answers) format += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  std::string command = "printf '" + format + "' | kineta run --fast";
  const size_t robot = o.best->worstRobot;
  // A robot without an entry in robotWords adds nothing to the command.
  if (robot < o.robotWords.size()) {
    // Appended apart: GCC 12 at -O2 takes " " + word for an overlapping
    // memcpy (-Werror=restrict).
    for (const std::string& word : o.robotWords[robot]) {
      command += ' ';
      command += WordForShell(word);
    }
  }
  return command;
}

std::string TuneText(const TuneOutcome& o) {
  std::string out;
  out += "joint " + o.joint->name + ", targets " + TargetsText(o.targets) + " deg, objective " +
         ObjectiveName(o.objective) + " (worst case over the targets" + RobotsText(o) + ")\n";
  out += "limits: " + DescribeLimits(o.limits) + "\n";
  out += "best:     " + GainsText(*o.joint, o.best->gains) + "  " + ObjectiveText(o, *o.best) +
         "  " + Verdict(*o.best) + "\n";
  out += "defaults: " + GainsText(*o.joint, o.defaults->gains) + "  " +
         ObjectiveText(o, *o.defaults) + "  " + Verdict(*o.defaults) + "\n";
  out += "evaluations: " + std::to_string(o.evaluations) + " gain sets, " +
         std::to_string(o.sessions) + " sessions\n\n";
  // The table gets two rows a target, best before default, so each pair can be read together.
  out += FormatReport(PairedRuns(o), ReportFormat::kTable, ObjectiveColumn(o.objective));
  out += "\nThe dialogue of the best gains' worst case (target " +
         std::to_string(o.targets[o.best->worstTarget]) + " deg" +
         (RobotsOf(o) > 1 ? ", seed " + std::to_string(o.seeds[o.best->worstRobot]) : "") +
         "):\n  " + ReproduceCommand(o) + "\n";
  return out;
}

std::string TuneJson(const TuneOutcome& o) {
  nlohmann::ordered_json j = SetJson(o, *o.best, static_cast<long>(o.evaluations));
  // The same shape as the outer object, less the evaluation count, so a script can read both sets
  // with one routine.
  j["defaults"] = SetJson(o, *o.defaults, -1);
  return j.dump(2) + "\n";
}

}  // namespace tools
