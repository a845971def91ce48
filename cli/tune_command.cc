/*
 * Carries a gain search for one leg joint from the command line to the exit status. ParseOptions
 * sorts the words into TuneOptions, Resolve checks them against the joint, the engine and the disk
 * and fills TuneSetup, and Tune starts the sessions, so bad usage is refused before one runs. Tune
 * stacks a session engine, a CaseRunner, a GainEvaluator and a GainSearch on one work folder,
 * which they share until it returns. The default gains are evaluated ahead of the search because
 * the report and the plot set them beside the best set. Tune prints the answer to stdout and its
 * notes and complaints to stderr.
 */
#include "cli/tune_command.h"

#include <cstdio>
#include <filesystem>

#include "analysis/printable_text.h"
#include "analysis/step_plot.h"
#include "cli/argument_reader.h"
#include "cli/command_values.h"
#include "cli/engine_options.h"
#include "cli/robot_choice.h"
#include "tuning/gain_search.h"
#include "tuning/interrupt_guard.h"
#include "tuning/kept_results.h"
#include "tuning/kept_search.h"
#include "tuning/tune_report.h"
#include "tuning/value_list.h"
#include "tuning/work_folder.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// kUsage repeats the default budget and the most robots as plain text, along with the least budget
// that GainSearch::kMinBudget sets, so a change to one of these needs the text changed too. The
// largest budget is named only in Resolve's error message.
constexpr long kDefaultBudget = 200;
constexpr long kMaxBudget = 100000;
constexpr long kMaxRobots = 20;

const char kUsage[] =
    "usage: kineta tune --joint NAME --targets LIST [--max-overshoot PCT]\n"
    "                   [--max-settling MS] [--max-sse DEG] [--max-saturated PCT]\n"
    "                   [--objective itae|settling|iae] [--budget N] [--jobs N]\n"
    "                   [-o PLOT.png|PLOT.svg] [--format table|json] [--robot FILE]\n"
    "                   [--seed N] [--robots N] [--physics joints|body|rig]\n"
    "                   [--keep DIR] [--engine local|parallel|slurm]\n"
    "                   [--bundle N] [--partition P] [--account A] [--time-limit T]\n"
    "                   [--cpus-per-task N] [--sbatch-arg WORD]\n"
    "Searches the P, I and D gain words of one leg joint (shifts at the joint's own)\n"
    "for the set whose worst case over all targets is best by the objective while\n"
    "every target meets every limit; a run that does not settle fails. Each trial\n"
    "is one fresh fast session per target, driven through the tuning dialogue.\n"
    "The search: a coarse sample in log2(word + 1) over P 1-512, I 0-64, D 0-64,\n"
    "then NLopt's subplex local search on whole words from its best distinct points,\n"
    "each ended by a pattern search down to the integer neighbours.\n"
    "It is deterministic: the same command gives the same answer.\n"
    "  --targets LIST  step targets in whole degrees (10,-20,40 or -20:40:+20)\n"
    "  --max-overshoot PCT, --max-settling MS, --max-sse DEG, --max-saturated PCT\n"
    "                  limits every target must meet (sse as a magnitude); none\n"
    "                  unless given\n"
    "  --objective     itae (default), settling or iae: the worst case over the\n"
    "                  targets that the search makes smallest\n"
    "  --jobs N        sessions at once, 1 to 1024 (default: the CPUs other\n"
    "                  processes left idle), each kept to the idlest CPU free when\n"
    "                  it starts\n"
    "  --budget N      the most gain sets to try, the defaults and the grid included\n"
    "                  (default 200, at least 9)\n"
    "  -o PLOT         the steps of the best and the default gains, overlaid\n"
    "  --robot FILE    every session simulates this robot description (as for kineta\n"
    "                  run --robot); the defaults row still shows the built-in\n"
    "                  robot's gain words for the joint, run on the described robot\n"
    "  --seed N        every session's encoder noise (as for kineta run --seed)\n"
    "  --physics P     every session's physics: joints (default), body or rig (as for\n"
    "                  kineta run --physics)\n"
    "  --robots N      score each gain set on N robots, seeds N0 to N0 + N - 1 from\n"
    "                  --seed N0 (default 1), by its worst run over all of them; the\n"
    "                  robots differ in whatever a seed changes (the encoder noise,\n"
    "                  and each servo's spread when the description has one); each\n"
    "                  trial costs N times the sessions (1 to 20, default 1)\n"
    "  --format json   one object with the best and the default gains' runs\n"
    "  --keep DIR      keep every gain set's runs as DIR/KINETA/MW/DATA/P/p16_i4_d1_t30\n"
    "                  ... with DIR.journal, as kineta sweep --keep does, and the\n"
    "                  search's sets and choice in DIR/kineta-search.json, so the\n"
    "                  workbench draws the search as a heat map; with a batch engine\n"
    "                  each round's sessions run in a folder inside DIR (without\n"
    "                  --keep, inside the current folder), removed afterwards\n"
    "Exit status: 0 gains met every limit, 3 none did (the closest is shown),\n"
    "1 a session failed, 2 bad usage.\n"
    "Each round of the search is one batch: the coarse sample at once, then each\n"
    "step of the local searches; with a batch engine, one submission a round.\n";

// The command line as given. The string fields stay unparsed, and an empty one means the option
// was not given; Resolve turns them into numbers, because their checks need the joint, bounds or
// the disk. The objective, the format and the limits need nothing else and are parsed at once.
struct TuneOptions {
  std::string joint;
  std::string targets;
  std::string jobs;
  std::string budget;
  std::string robots;
  std::string output;
  std::string keep;
  EngineOptions engine;
  Objective objective = Objective::kItae;
  bool json = false;
  // Each limit is an optional that stays unset until its option is read, so a limit of 0 differs
  // from no limit.
  StepLimits limits;
  platform::RobotOptions robot;  // --robot FILE, --seed N: what every session simulates
  bool help = false;
};

// Reads one --max-... option into `limit`, which is written only on success. The setting is an
// optional so that "not given" stays distinct from a number.
bool ParseLimitOption(ArgumentReader& args, std::optional<double>* limit, std::string* error) {
  // The option's name without its value, for the error message: "--max-sse=abc" gives "--max-sse".
  // Without '=' find returns npos and substr keeps the whole word. It is taken before Value is
  // called, while Word is still the option.
  const std::string name = args.Word().substr(0, args.Word().find('='));
  std::string text;
  if (!args.Value(&text, error)) return false;
  double value = 0;
  if (!ParseLimit(text, &value)) {
    *error =
        name + " '" + text + "': " +
        (!text.empty() && text[0] == '-' ? "a limit below 0 can never be met" : "not a number");
    return false;
  }
  *limit = value;
  return true;
}

// Walks the words once and fills `o`, stopping at the first bad one with its reason in `error`. It
// judges each option alone; whether required ones are there, and whether they suit the joint, is
// left to Resolve.
bool ParseOptions(int argc, char** argv, TuneOptions* o, std::string* error) {
  ArgumentReader args(argc, argv);
  while (args.Next()) {
    std::string text;
    const std::string& w = args.Word();
    if (w == "--help" || w == "-h") {
      // Only a flag, so parsing goes on: an unknown option after --help is still bad usage.
      o->help = true;
    } else if (w == "--shifts") {
      *error =
          "--shifts: the tuning dialogue sets only P, I and D; the shifts stay at the "
          "joint's own";
      return false;
    } else if (args.Is("--max-overshoot")) {
      if (!ParseLimitOption(args, &o->limits.overshootPct, error)) return false;
    } else if (args.Is("--max-settling")) {
      if (!ParseLimitOption(args, &o->limits.settlingMs, error)) return false;
    } else if (args.Is("--max-sse")) {
      if (!ParseLimitOption(args, &o->limits.sseDeg, error)) return false;
    } else if (args.Is("--max-saturated")) {
      if (!ParseLimitOption(args, &o->limits.saturatedPct, error)) return false;
    } else if (args.Is("--objective")) {
      if (!args.Value(&text, error)) return false;
      if (!ParseObjective(text, &o->objective)) {
        *error = "--objective '" + text + "': one of itae, settling, iae";
        return false;
      }
    } else if (args.Is("--format")) {
      if (!args.Value(&text, error)) return false;
      if (text != "table" && text != "json") {
        *error = "--format '" + text + "': table or json";
        return false;
      }
      o->json = text == "json";
    } else if (w == "-o" || args.Is("--output")) {
      if (!args.Value(&o->output, error)) return false;
    } else if (const platform::OptionTaken taken = TakeRobotChoice(args, &o->robot, error);
               taken != platform::OptionTaken::kNotMine) {
      // `taken` stays in scope through the branches below, and they are reached only when it is
      // kNotMine.
      if (taken == platform::OptionTaken::kBad || !args.TakeOnce(error)) return false;
    } else if (const platform::OptionTaken engine = TakeEngineOption(args, &o->engine, error);
               engine != platform::OptionTaken::kNotMine) {
      if (engine == platform::OptionTaken::kBad) return false;
    } else {
      // The options kept as plain text share one path: FieldFor picks the field to fill, and null
      // means that no option of this command matched, since this is the last branch.
      std::string* slot = args.FieldFor({{"--joint", &o->joint},
                                         {"--targets", &o->targets},
                                         {"--jobs", &o->jobs},
                                         {"--budget", &o->budget},
                                         {"--robots", &o->robots},
                                         {"--keep", &o->keep}});
      if (slot == nullptr) {
        *error = "unknown option '" + w + "'";
        return false;
      }
      // The slot's address then tells which option it was. An empty --targets is refused here
      // because Resolve takes an empty string for a missing option and would give the wrong
      // reason.
      if (!args.Value(slot, error)) return false;
      if (slot == &o->targets && slot->empty()) {
        *error = "--targets '': an empty list";
        return false;
      }
    }
  }
  return true;
}

// Whether `folder` holds what a kept sweep or search leaves: one search's
// runs must not be drawn among another's.
bool HoldsKeptRuns(const std::string& folder) {
  // The error_code overloads keep a missing folder from throwing: it simply holds nothing.
  // is_empty answers false on an error, so a data folder that cannot be listed counts as full and
  // is refused. An empty data folder does not count.
  std::error_code ec;
  const fs::path data = fs::path(folder) / "KINETA/MW/DATA/P";
  return (fs::is_directory(data, ec) && !fs::is_empty(data, ec)) ||
         fs::exists(fs::symlink_status(JournalPathFor(folder), ec)) ||
         fs::exists(fs::symlink_status(KeptSearchPath(folder), ec));
}

// The checked form of TuneOptions, with numbers in place of words. Tune still takes the objective,
// limits, engine and file names from TuneOptions, so it needs both.
struct TuneSetup {
  const LegJoint* joint = nullptr;
  std::vector<int> targets;
  int jobs = 0;  // 0: as many as there are idle CPUs
  size_t budget = kDefaultBudget;
  // Each robot's seed and the words that make a session simulate it.
  std::vector<uint64_t> seeds;
  // Runs parallel to `seeds`: entry k holds the words for the robot with seed k. Its size is the
  // number of robots handed to the evaluator.
  std::vector<std::vector<std::string>> robotWords;
};

// Fills `s` from the options, returning false with a reason at the first one that fails. The joint
// comes first because the target list is checked against it. On failure `s` may be partly filled,
// and the caller must not use it.
bool Resolve(const TuneOptions& o, TuneSetup* s, std::string* error) {
  if (!ResolveJoint("--joint", o.joint, &s->joint, error)) return false;
  if (o.targets.empty()) {
    *error = "--targets is missing (whole degrees, e.g. 10,-20,40)";
    return false;
  }
  std::vector<long> targets;
  if (!ParseTargetList("--targets", o.targets, *s->joint, &targets, error)) return false;
  s->targets.assign(targets.begin(), targets.end());
  if (!ParseJobs(o.jobs, &s->jobs, error) || !CheckEngineOptions(o.engine, error) ||
      !CheckEngineTools(o.engine, error)) {
    return false;
  }
  // Refused before Tune creates or writes anything in the folder, since afterwards this search's
  // own files would look like an earlier one's.
  if (!o.keep.empty() && HoldsKeptRuns(o.keep)) {
    *error = "--keep " + o.keep +
             ": it holds kept runs already, which a heat map of this search would mix in: "
             "give another folder";
    return false;
  }
  // An absent --budget leaves the default already in `s`.
  if (!o.budget.empty()) {
    long budget = 0;
    if (!ParseBoundedInt(o.budget, static_cast<long>(GainSearch::kMinBudget), kMaxBudget,
                         &budget)) {
      *error = "--budget '" + o.budget + "': a whole number of gain sets from " +
               std::to_string(GainSearch::kMinBudget) + " to " + std::to_string(kMaxBudget);
      return false;
    }
    s->budget = static_cast<size_t>(budget);
  }
  long robots = 1;
  if (!o.robots.empty() && !ParseBoundedInt(o.robots, 1, kMaxRobots, &robots)) {
    *error = "--robots '" + o.robots + "': a whole number of robots from 1 to " +
             std::to_string(kMaxRobots);
    return false;
  }
  // A copy, since the options are const and both the check and the loop below may change it. The
  // seed and the words are taken from it only after the check.
  platform::RobotOptions robot = o.robot;
  // Read once, before the first session.
  if (!CheckRobotChoice(&robot, error)) return false;
  const uint64_t firstSeed = robot.seed;
  // Consecutive seeds from the first: --seed 5 --robots 3 gives 5, 6 and 7. The addition is
  // unsigned, so a seed at the very top wraps to 0. Without --robots the loop runs once, with the
  // seed as given.
  for (long k = 0; k < robots; ++k) {
    robot.seed = firstSeed + static_cast<uint64_t>(k);
    s->seeds.push_back(robot.seed);
    s->robotWords.push_back(RobotRunWords(robot));
  }
  if (!o.output.empty()) {
    // Checked now, so that a search is not run for a plot that cannot be written.
    if (!CheckPlotOutput(o.output, error)) {
      *error = "-o " + *error;
      return false;
    }
  }
  return true;
}

// The best and the default gains' steps again, kept as files named after
// them, so the plot's legend says which is which.
// Over several robots, both sets run on the robot of the best set's worst case.
bool WritePlot(const TuneOutcome& outcome, CaseRunner& runner, const std::string& folder,
               const std::string& output, std::string* error) {
  // The best set's cases come first, one per target, then the defaults' in the same target order.
  // With targets 10 and -20, cases 0 and 1 are the best set's and 2 and 3 the defaults'. The
  // naming below depends on this order.
  std::vector<SweepCase> cases;
  for (const Evaluation* e : {outcome.best, outcome.defaults}) {
    for (int t : outcome.targets) cases.push_back({e->gains, t, outcome.best->worstRobot});
  }
  const std::string sessions = folder + "/plot";
  fs::create_directories(sessions);
  const std::vector<CaseResult> results = runner.Run(cases, sessions);
  std::vector<AnalyzedRun> runs;
  for (size_t n = 0; n < results.size(); ++n) {
    // One failed session gives up the whole plot, as a missing curve would leave the comparison
    // incomplete.
    if (!results[n].ok) {
      *error = results[n].error;
      return false;
    }
    // Results are matched to cases by index, so the first targets.size() of them belong to the
    // best set. For a target of -20 the names are "best_t-20" and "default_t-20", which keeps the
    // copies apart in one folder.
    const bool best = n < outcome.targets.size();
    const std::string name =
        std::string(best ? "best" : "default") + "_t" + std::to_string(cases[n].targetDeg);
    const std::string file = sessions + "/" + name;
    std::error_code ec;
    fs::copy_file(SessionDataFile(results[n].storageDir), file,
                  fs::copy_options::overwrite_existing, ec);
    // The analysis already made is reused; only the file it names changes, to the copy with the
    // readable name.
    AnalyzedRun run = results[n].row.run;
    run.file = file;
    runs.push_back(run);
  }
  return RenderPlot(runs, output, 0, error);  // 0: the transient
}

// What the heat map needs beside the runs: every set tried, whether it met
// the limits, and the one chosen.
KeptSearch SearchToKeep(const TuneOutcome& outcome, const GainEvaluator& evaluator) {
  KeptSearch search;
  search.joint = outcome.joint->name;
  search.objective = outcome.objective;
  search.targets = outcome.targets;
  search.robots = evaluator.Robots();
  search.best = outcome.best->gains;
  // Find is dereferenced unchecked, which relies on each set that Known lists having an
  // evaluation.
  for (const Gains& gains : evaluator.Known()) {
    search.sets.push_back({gains, evaluator.Find(gains)->met});
  }
  return search;
}

// Runs the search and reports it, returning the exit status. The local objects hold references to
// one another, so their order of declaration matters: each is built after what it uses and
// destroyed before it.
int Tune(const TuneOptions& o, const TuneSetup& s) {
  std::string error;
  // Any engine but the local one counts as batch, and that decides where the work folder goes.
  const bool batch = o.engine.kind != EngineKind::kLocal;
  if (!o.keep.empty()) {
    std::error_code ec;
    fs::create_directories(o.keep, ec);
  }
  // A batch engine's nodes must see the sessions' folders: not the temporary folder.
  const std::string parent = batch ? (o.keep.empty() ? "." : o.keep) : "";
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
  }
  // Declared ahead of the pool, the engines and the evaluator, so it is destroyed after them. The
  // search's sessions and the plot's both use its path.
  WorkFolder work(parent, &error);
  if (!work.Valid()) {
    std::fprintf(stderr, "kineta tune: %s\n", PrintableText(error).c_str());
    return 1;
  }
  if (batch) WarnWhenNotShared(o.engine, work.Path(), "kineta tune");
  IdleCpus idle(AllowedCpus());
  // Measured before IdleCount is read, since that count becomes the number of sessions at once
  // when --jobs is absent.
  idle.Measure();
  const int jobs = s.jobs > 0 ? s.jobs : idle.IdleCount();
  SessionPool pool(KinetaExecutable(), jobs, idle);
  // With Slurm, no --jobs leaves the number of tasks at once to the scheduler.
  const int batchJobs = o.engine.kind == EngineKind::kSlurm ? s.jobs : jobs;
  std::unique_ptr<SessionEngine> engine =
      MakeBatchEngine(o.engine, batchJobs, KinetaExecutable(), {}, "kineta tune", false);
  LocalEngine local(pool);
  // A null engine from MakeBatchEngine selects the local one, so the rest of the function need not
  // know which is in use. The same runner later repeats the steps for the plot.
  CaseRunner runner(*s.joint, engine ? *engine : static_cast<SessionEngine&>(local), s.robotWords);
  GainEvaluator evaluator(runner, s.targets, o.objective, o.limits, work.Path(),
                          s.robotWords.size());
  KeptResults kept(o.keep);
  // Attached before the first evaluation, so that the defaults' runs are kept as well as the
  // search's.
  if (!o.keep.empty()) evaluator.KeepRunsIn(&kept);
  // The joint's own words in the order P, I, D. The same value is used to evaluate the defaults
  // and to find them again for the outcome.
  const Gains defaults{s.joint->defaultGains[0], s.joint->defaultGains[1],
                       s.joint->defaultGains[2]};
  GainSearch search(evaluator, GainRange{}, s.budget);
  // An interrupt that came as a round's last sessions ended stops the search
  // too, short of its budget: what it found by then is not its answer.
  if (!evaluator.EvaluateAll({defaults}) || !search.Run() || InterruptGuard::Interrupted()) {
    // Asked before a failure is reported, because an interrupt can also be what made the
    // evaluation or the search return false, and it has its own exit status.
    if (InterruptGuard::Interrupted()) {
      std::fputs("kineta tune: interrupted; the search stopped before it had gains to report\n",
                 stderr);
      return InterruptGuard::ExitStatus();
    }
    std::fprintf(stderr, "kineta tune: a session failed: %s\n", evaluator.Error().c_str());
    return 1;
  }
  // Filled by position, so the order must follow TuneOutcome's fields. Find has the defaults
  // because EvaluateAll succeeded on them above; a search that got this far has a best set, even
  // if that set misses a limit.
  TuneOutcome outcome{s.joint,
                      s.targets,
                      o.objective,
                      o.limits,
                      search.Best(),
                      evaluator.Find(defaults),
                      evaluator.Evaluations(),
                      evaluator.Sessions(),
                      s.seeds,
                      s.robotWords};
  // On the medium before the answer is printed, as each kept run is.
  if (!o.keep.empty() && !WriteKeptSearch(o.keep, SearchToKeep(outcome, evaluator), &error)) {
    std::fprintf(stderr, "kineta tune: %s\n", PrintableText(error).c_str());
    return 1;
  }
  // Printed before the plot is made: if the plot then fails, the status is 1 although the answer
  // is already on stdout.
  std::fputs((o.json ? TuneJson(outcome) : TuneText(outcome)).c_str(), stdout);
  if (!o.keep.empty()) {
    std::fprintf(stderr,
                 "kineta tune: kept %zu data files of %zu gain sets in %s/KINETA/MW/DATA/P\n",
                 evaluator.KeptRuns(), evaluator.Evaluations(), PrintableText(o.keep).c_str());
  }
  if (!o.output.empty()) {
    if (!WritePlot(outcome, runner, work.Path(), o.output, &error)) {
      std::fprintf(stderr, "kineta tune: %s\n", PrintableText(error).c_str());
      return 1;
    }
    std::fprintf(stderr, "kineta tune: wrote %s\n", o.output.c_str());
  }
  // A best set that misses a limit is still reported, and status 3 tells a script so.
  return outcome.best->met ? 0 : 3;
}

}  // namespace

// Runs the three stages in order, with status 2 for a failure in either of the first two. Errors
// can quote words from the command line, so they pass through PrintableText before they reach the
// terminal.
int RunTuneCommand(int argc, char** argv) {
  TuneOptions o;
  TuneSetup setup;
  std::string error;
  if (!ParseOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr, "kineta tune: %s (see kineta tune --help)\n",
                 PrintableText(error).c_str());
    return 2;
  }
  // Handled before Resolve, so that --help works without --joint and --targets.
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!Resolve(o, &setup, &error)) {
    std::fprintf(stderr, "kineta tune: %s\n", PrintableText(error).c_str());
    return 2;
  }
  return Tune(o, setup);
}

}  // namespace tools
