/*
 * Runs one tuning session per combination of gains and target and ranks their step metrics in a
 * table; it can also print such a set as shell commands, or collect or resume one from its folder.
 * RunSweepCommand parses the options, refuses those that clash and picks the path. Local, plan and
 * batch sweeps first turn the lists into a SweepSetup. Plans and batch sweeps then write a
 * manifest before anything runs, and a later collect or resume measures the folder against it.
 */
#include "cli/sweep_command.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "analysis/printable_text.h"
#include "cli/argument_reader.h"
#include "cli/command_values.h"
#include "cli/engine_options.h"
#include "cli/progress_line.h"
#include "cli/robot_choice.h"
#include "tuning/batch_collect.h"
#include "tuning/batch_engine.h"
#include "tuning/batch_manifest.h"
#include "tuning/case_runner.h"
#include "tuning/child_command.h"
#include "tuning/interrupt_guard.h"
#include "tuning/kept_results.h"
#include "tuning/slurm_jobs.h"
#include "tuning/sweep_plan.h"
#include "tuning/value_list.h"
#include "tuning/work_folder.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// Ends with a heading that kEngineUsage continues, so the two are printed together and in that
// order.
const char kUsage[] =
    "usage: kineta sweep --joint NAME [--p LIST] [--i LIST] [--d LIST] --target LIST\n"
    "                    [--jobs N] [--keep DIR] [--format table|csv|json] [--wide]\n"
    "                    [--objective itae|settling|iae] [--plan] [--robot FILE] [--seed N]\n"
    "                    [--physics joints|body|rig]\n"
    "                    [--engine local|parallel|slurm] [--bundle N] [--partition P]\n"
    "                    [--account A] [--time-limit T] [--cpus-per-task N] [--sbatch-arg WORD]\n"
    "       kineta sweep --collect DIR [--format table|csv|json] [--wide] [--objective ...]\n"
    "       kineta sweep --resume DIR --engine parallel|slurm [engine options] [--format ...]\n"
    "One fresh fast session per combination of gains and target, driven through the\n"
    "tuning dialogue; one row of step metrics per session (the columns of kineta\n"
    "analyze), the settled runs first, by the objective (default itae), then the\n"
    "runs that did not settle, hunt or chatter, which have no value; the table's\n"
    "first line says so.\n"
    "  --joint NAME    the menu name of a leg joint, RFLEG_J1 ... LRLEG_J3\n"
    "  --p/--i/--d LIST  gain words (default: the joint's own): 4,8,16 or 4:128:x2\n"
    "                  (times 2) or 0:40:+10 (steps of 10); items may be mixed\n"
    "  --target LIST   step targets in whole degrees, inside the joint's range\n"
    "  --jobs N        sessions at once, 1 to 1024 (default: the CPUs other\n"
    "                  processes left idle), each kept to the idlest CPU free when\n"
    "                  it starts\n"
    "  --wide          the table with every column of the csv (the default table\n"
    "                  leaves out rise and iae, for instance)\n"
    "  --keep DIR      keep the data files as DIR/KINETA/MW/DATA/P/p16_i4_d1_t30 ...\n"
    "                  with DIR.journal, so analyze and plot label them\n"
    "  --plan          print one shell command per session instead of running them;\n"
    "                  each writes its own storage folder in the --keep DIR (default\n"
    "                  ./sweep), for GNU parallel or a cluster's job array\n"
    "  --robot FILE    every session simulates this robot description (as for kineta\n"
    "                  run --robot; a plan line names it by its absolute path)\n"
    "  --seed N        every session's encoder noise (as for kineta run --seed)\n"
    "  --physics P     every session's physics: joints (default), body or rig (as for\n"
    "                  kineta run --physics)\n"
    "  --collect DIR   the table of the sessions a plan (or --keep) left in DIR;\n"
    "                  with the plan's manifest, every line that never ran or failed\n"
    "                  is named\n"
    "  --resume DIR    runs again the lines of DIR's manifest that left no row, then\n"
    "                  prints the table of all of DIR\n"
    "  --jobs N        with --engine parallel, tasks at once; with slurm, the most\n"
    "                  tasks of the array that run at once (default: no limit)\n"
    "Batch engines (the sessions' folders, a manifest and the tasks' files go\n"
    "into the --keep DIR, default ./sweep):\n";

// The command line as typed. Lists and --jobs stay text here, since a list can be judged only once
// the joint is known and Resume needs no lists at all.
struct SweepOptions {
  std::string joint;
  std::string p;
  std::string i;
  std::string d;
  std::string target;
  std::string jobs;
  std::string keep;
  std::string collect;
  std::string resume;
  EngineOptions engine;
  ReportFormat format = ReportFormat::kTable;
  Objective objective = Objective::kItae;
  bool plan = false;
  bool wide = false;
  platform::RobotOptions robot;  // --robot FILE, --seed N: what every session simulates
  bool help = false;
  // Holds only the options stored through the table of text fields in ParseOptions, so --plan,
  // --format or --wide are not found here. It tells a list that was left out from one given with
  // an empty text.
  std::set<std::string> given;  // the options that were on the command line
};

// --wide changes the table alone; with csv or json it has no effect.
ReportFormat Format(const SweepOptions& o) {
  return o.wide && o.format == ReportFormat::kTable ? ReportFormat::kWideTable : o.format;
}

// The ranked rows; a table says first what they are ranked by (csv and json
// stay data only, their order is the same).
void PrintRows(const std::vector<SweepRow>& rows, const SweepOptions& o) {
  // Without rows nothing goes to stdout, not even the ranking line or an empty json document.
  if (rows.empty()) return;
  const ReportFormat format = Format(o);
  if (format == ReportFormat::kTable || format == ReportFormat::kWideTable) {
    std::printf("%s\n", RankingHeader(o.objective).c_str());
  }
  // Rows go to stdout and this command's complaints to stderr, so redirected csv or json holds
  // data only.
  std::fputs(FormatReport(RunsOf(rows), format, ObjectiveColumn(o.objective)).c_str(), stdout);
}

// Fills `o` word by word. The robot's and the engine's readers are asked before the table of text
// fields, and each answers kNotMine for a word that belongs to another. On false `error` holds the
// reason and `o` may be half filled, so the caller must not go on with it.
bool ParseOptions(int argc, char** argv, SweepOptions* o, std::string* error) {
  ArgumentReader args(argc, argv);
  while (args.Next()) {
    std::string text;
    if (args.Word() == "--help" || args.Word() == "-h") {
      // Parsing goes on after --help, so a bad word later in the line is still refused instead of
      // the help being shown.
      o->help = true;
    } else if (args.Word() == "--plan") {
      o->plan = true;
    } else if (args.Word() == "--wide") {
      o->wide = true;
    } else if (args.Is("--format")) {
      if (!args.Value(&text, error) || !ParseReportFormat(text, &o->format, error)) return false;
    } else if (args.Is("--objective")) {
      if (!args.Value(&text, error)) return false;
      if (!ParseObjective(text, &o->objective)) {
        *error = "--objective '" + text + "': one of itae, settling, iae";
        return false;
      }
    } else if (const platform::OptionTaken taken = TakeRobotChoice(args, &o->robot, error);
               taken != platform::OptionTaken::kNotMine) {
      if (taken == platform::OptionTaken::kBad || !args.TakeOnce(error)) return false;
    } else if (const platform::OptionTaken engine = TakeEngineOption(args, &o->engine, error);
               engine != platform::OptionTaken::kNotMine) {
      if (engine == platform::OptionTaken::kBad) return false;
    } else {
      std::string* slot = args.FieldFor({{"--joint", &o->joint},
                                         {"--p", &o->p},
                                         {"--i", &o->i},
                                         {"--d", &o->d},
                                         {"--target", &o->target},
                                         {"--jobs", &o->jobs},
                                         {"--keep", &o->keep},
                                         {"--collect", &o->collect},
                                         {"--resume", &o->resume}});
      // The table is the last place asked, so no slot here means that no reader knows the word.
      if (slot == nullptr) {
        *error = "unknown option '" + args.Word() + "'";
        return false;
      }
      if (!args.Value(slot, error)) return false;
      // Cut at the '=', so that --p=4,8 is noted as --p, the key GainListOrDefault looks up. A
      // word without '=' is kept whole, because find then gives npos.
      o->given.insert(args.Word().substr(0, args.Word().find('=')));
    }
  }
  return true;
}

// What a sweep runs, once the options are checked. `joint` is null until Resolve has found it, and
// PlanLines and the run functions dereference it unchecked, so they may be called only after
// Resolve returned true.
struct SweepSetup {
  const LegJoint* joint = nullptr;
  std::vector<SweepCase> cases;
  int jobs = 0;                       // 0: as many as there are idle CPUs
  platform::RobotOptions robot;       // as checked, its file's path absolute
  std::vector<std::string> runWords;  // the words that give every session that robot
};

// The robot read once, before any session starts or any plan line is printed.
bool ResolveRobot(const platform::RobotOptions& given, SweepSetup* s, std::string* error) {
  // The check works on this copy, and the run words are made from the copy after the check. The
  // options as given stay as they were.
  s->robot = given;
  if (!CheckRobotChoice(&s->robot, error)) return false;
  s->runWords = RobotRunWords(s->robot);
  return true;
}

// A list option left out is the joint's own gain word.
bool GainListOrDefault(const SweepOptions& o, const std::string& option, const std::string& text,
                       int defaultWord, std::vector<long>* values, std::string* error) {
  // Decided by whether the option was given, not by its text: an empty list that was typed goes to
  // the parser instead of quietly becoming the default.
  if (o.given.count(option) == 0) {
    *values = {defaultWord};
    return true;
  }
  return ParseGainList(option, text, values, error);
}

// Turns the texts into cases. The joint has to come first, since its own gains stand in for lists
// left out and the targets are parsed against it. On false `s` may be partly filled and must not
// be used.
bool Resolve(const SweepOptions& o, SweepSetup* s, std::string* error) {
  if (!ResolveJoint("--joint", o.joint, &s->joint, error)) return false;
  // The joint's gain words in the order p, i, d.
  const auto& defaults = s->joint->defaultGains;
  std::vector<long> p, i, d, targets;
  if (!GainListOrDefault(o, "--p", o.p, defaults[0], &p, error) ||
      !GainListOrDefault(o, "--i", o.i, defaults[1], &i, error) ||
      !GainListOrDefault(o, "--d", o.d, defaults[2], &d, error)) {
    return false;
  }
  // The gains have defaults in the joint, a target has none, so this list is the one that must be
  // given.
  if (o.given.count("--target") == 0) {
    *error = "--target is missing (whole degrees, e.g. 10,-20,40)";
    return false;
  }
  if (!ParseTargetList("--target", o.target, *s->joint, &targets, error)) return false;
  // The limit holds for the product, not just for each list: 4 values of p, 3 of i, 2 of d and 5
  // targets make 120 sessions. It is tested before CrossCases, so that too large a sweep is
  // refused without building its cases.
  if (p.size() * i.size() * d.size() * targets.size() > kMaxListValues) {
    *error = "the lists make more than " + std::to_string(kMaxListValues) + " sessions";
    return false;
  }
  s->cases = CrossCases(p, i, d, targets);
  // The robot comes last, so its description is looked at only when the joint, the lists and
  // --jobs have passed.
  return ParseJobs(o.jobs, &s->jobs, error) && ResolveRobot(o.robot, s, error);
}

// Every path a plan line carries, checked before the first line is printed:
// a batch engine given half a plan would run half a sweep. The folder is
// checked as the line holds it, absolute, since the current folder's own
// name goes into it too.
bool CheckPlanPaths(const std::string& kineta, const std::string& folder,
                    const platform::RobotOptions& robot, std::string* error) {
  // Stops at the first path refused, so `error` names one option even when several are at fault.
  return CheckPlanWord("--keep", folder, error) &&
         CheckPlanWord("--robot", robot.descriptionFile, error) &&
         CheckPlanWord("kineta's own path", kineta, error);
}

// Where a plan's lines or a batch engine's sessions go: --keep, or ./sweep.
std::string BatchFolder(const SweepOptions& o) {
  std::error_code ec;
  // Absolute, because a plan line may be run from another current folder. lexically_normal works
  // on the text alone, so the folder need not exist yet: from /data/work, --keep ../runs gives
  // /data/runs.
  return fs::absolute(o.keep.empty() ? "sweep" : o.keep, ec).lexically_normal();
}

// One named command per case, in the order of the cases. --plan and the batch engines both build
// their manifest here, so --collect and --resume can treat their folders alike.
std::vector<ManifestLine> PlanLines(const SweepSetup& s, const std::string& kineta,
                                    const std::string& folder) {
  std::vector<ManifestLine> lines;
  for (const SweepCase& c : s.cases) {
    lines.push_back({CaseName(c), PlanLine(kineta, folder, *s.joint, c, s.runWords)});
  }
  return lines;
}

// The manifest goes into the folder before any line is printed or submitted,
// so that `--collect` knows every line, the ones that never ran too.
bool WriteManifest(const std::string& folder, const std::vector<ManifestLine>& lines,
                   std::string* error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // A folder that is there already is no error, so a sweep can go into an existing one. `ec` is
  // set when the path cannot be made, as when a plain file is in the way.
  if (ec) {
    *error = "cannot make " + folder + ": " + ec.message();
    return false;
  }
  return WriteFileAtomically(folder + "/" + kManifestFile, FormatManifest(lines), error);
}

// Prints the plan without starting a session. Status 2 means a path that a line cannot carry, 1 a
// manifest that could not be written. In both cases stdout is still empty, so a program reading
// the plan gets no lines at all.
int PrintPlan(const SweepSetup& s, const SweepOptions& o) {
  const std::string folder = BatchFolder(o);
  const std::string kineta = KinetaExecutable();
  std::string error;
  if (!CheckPlanPaths(kineta, folder, s.robot, &error)) {
    std::fprintf(stderr, "kineta sweep: %s\n", error.c_str());
    return 2;
  }
  const std::vector<ManifestLine> lines = PlanLines(s, kineta, folder);
  if (!WriteManifest(folder, lines, &error)) {
    std::fprintf(stderr, "kineta sweep: %s\n", PrintableText(error).c_str());
    return 1;
  }
  // The same lines that the manifest holds, so what is printed and what --collect expects cannot
  // differ.
  for (const ManifestLine& line : lines) std::printf("%s\n", line.command.c_str());
  return 0;
}

// The options that cannot go together, refused before anything runs.
bool CheckModes(const SweepOptions& o, std::string* error) {
  if (!CheckEngineOptions(o.engine, error)) return false;
  const bool batch = o.engine.kind != EngineKind::kLocal;
  // Tests the engine options given rather than the engine's kind, so an option that leaves the
  // kind local is refused beside --collect too.
  if (!o.collect.empty() && (!o.resume.empty() || o.plan || !o.engine.given.empty())) {
    *error = "--collect only reads a folder: it takes no --resume, --plan or engine options";
    return false;
  }
  if (o.plan && !o.engine.given.empty()) {
    *error =
        "--plan prints the lines for an engine of your own; --engine runs them: one or "
        "the other";
    return false;
  }
  // This also settles --resume with --plan: with an engine the test above refuses it, without one
  // this does.
  if (!o.resume.empty() && !batch) {
    *error = "--resume runs a manifest's lines again: give --engine parallel or --engine slurm";
    return false;
  }
  return true;
}

// As many as there are CPUs other processes leave idle, as a local sweep runs.
int IdleJobs() {
  IdleCpus idle(AllowedCpus());
  // Measured before it is counted, since the count rests on what the measurement found.
  idle.Measure();
  return idle.IdleCount();
}

// Runs the cases on this machine and waits for them all. A session that fails costs its own row
// and no other. Returns the interrupt's status after an interrupt, else 1 when a session failed or
// its file could not be kept, else 0.
int RunSweep(const SweepSetup& s, const SweepOptions& o) {
  std::string error;
  if (!o.keep.empty()) {
    std::error_code ec;
    // `ec` is not looked at: WorkFolder is given the same folder next, and its Valid decides
    // whether the sweep can go on.
    fs::create_directories(o.keep, ec);
  }
  WorkFolder work(o.keep, &error);
  if (!work.Valid()) {
    std::fprintf(stderr, "kineta sweep: %s\n", PrintableText(error).c_str());
    return 1;
  }
  IdleCpus idle(AllowedCpus());
  // One measurement serves twice: it gives the number of sessions when --jobs is left out, and the
  // pool gets the same object. With 8 CPUs allowed and 3 of them busy, 5 sessions run at once;
  // --jobs 2 makes it 2.
  idle.Measure();
  SessionPool pool(KinetaExecutable(), s.jobs > 0 ? s.jobs : idle.IdleCount(), idle, s.runWords);
  CaseRunner runner(*s.joint, pool);
  KeptResults kept(o.keep);
  std::vector<CaseResult> results;
  {
    // The block ends the progress line before the complaints and the table are printed, so they do
    // not mix on a terminal.
    ProgressLine progress("kineta sweep");
    // A kept sweep copies its files from the session folders afterwards.
    const CaseRunner::Folders folders =
        o.keep.empty() ? CaseRunner::Folders::kRemoveOnceRead : CaseRunner::Folders::kKeep;
    // Without --keep each session folder can go once its row is read. With it the folders have to
    // stay, because Keep runs only after all sessions have ended.
    results = runner.Run(
        s.cases, work.Path(), [&](const BatchCounts& c) { progress.Update(c.done, c.Total()); },
        folders);
  }
  std::vector<SweepRow> rows;
  bool ok = true;
  size_t stopped = 0;  // by an interrupt: one line for them all
  for (const CaseResult& r : results) {
    // Tested before plain failure, since an interrupted session is not ok either and would get a
    // line of its own. It leaves `ok` alone; the status of an interrupt is settled at the end.
    if (!r.ok && r.interrupted) {
      ++stopped;
      continue;
    }
    if (!r.ok) {
      // The distance from the first element is the index of `r`. It finds the right name because
      // the runner gives one result per case, in the order of the cases.
      std::fprintf(stderr, "kineta sweep: %s: %s\n", CaseName(s.cases[&r - &results[0]]).c_str(),
                   PrintableText(r.error).c_str());
      ok = false;
      continue;
    }
    // On the medium before its row is printed: a stop after the table loses none.
    if (!o.keep.empty() && !kept.Keep(r, &error)) {
      // The session itself ran, so its row still goes into the table; only the status turns to 1.
      std::fprintf(stderr, "kineta sweep: %s\n", PrintableText(error).c_str());
      ok = false;
    }
    rows.push_back(r.row);
  }
  if (stopped != 0) {
    std::fprintf(stderr,
                 "kineta sweep: interrupted: %zu of %zu sessions did not run to their end; the "
                 "table shows the %zu that did\n",
                 stopped, results.size(), rows.size());
  }
  // Sorted only now, so files are kept in the order of the cases whatever the objective is.
  SortRows(&rows, o.objective);
  PrintRows(rows, o);
  if (!o.keep.empty()) {
    std::fprintf(stderr, "kineta sweep: kept %zu data files in %s/KINETA/MW/DATA/P\n", rows.size(),
                 o.keep.c_str());
  }
  // An interrupt goes before `ok`, so a caller sees that the sweep was stopped even when sessions
  // also failed.
  if (SessionPool::Interrupted()) return InterruptGuard::ExitStatus();
  return ok ? 0 : 1;
}

// A folder that cannot be looked into counts as one without a manifest, since exists answers false
// on an error.
bool HasManifest(const std::string& folder) {
  std::error_code ec;
  return fs::exists(fs::path(folder) / kManifestFile, ec);
}

// The rows of `folder` and a line for everything missing: against its
// manifest when it has one, so a line that never ran is named too.
// False (status 2 given) when the folder cannot be read at all.
bool CollectFolder(const std::string& folder, bool batchQueued, std::vector<SweepRow>* rows,
                   std::vector<std::string>* problems, std::vector<ManifestLine>* missing,
                   int* status) {
  std::error_code ec;
  const std::string option = "--collect " + PrintableText(folder) + ": ";
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "kineta sweep: %s%s\n", option.c_str(),
                 fs::exists(folder, ec) ? "not a folder" : "no such folder");
    *status = 2;
    return false;
  }
  std::vector<std::string> errors;
  // The errors are held back instead of printed: with a manifest they go through
  // CheckAgainstManifest first, which turns them into the problems reported.
  const bool found = CollectRows(folder, rows, &errors);
  // Without a manifest nothing says which sessions there should be, so the rows found are taken as
  // they are, `missing` stays empty, and only a folder without any session is refused. With one, a
  // folder without sessions is no error here: the sweep may just not have run yet.
  if (!HasManifest(folder)) {
    if (!found) {
      std::fprintf(stderr, "kineta sweep: %sno session storage folders in it\n", option.c_str());
      *status = 2;
      return false;
    }
    *problems = errors;
    return true;
  }
  std::vector<ManifestLine> manifest;
  std::string error;
  if (!ReadManifest(folder, &manifest, &error)) {
    std::fprintf(stderr, "kineta sweep: %s%s\n", option.c_str(), PrintableText(error).c_str());
    *status = 2;
    return false;
  }
  // `batchQueued` tells the check that Slurm still has tasks of this folder, so a line without a
  // row may yet get one.
  ManifestCheck check = CheckAgainstManifest(folder, manifest, *rows, errors, batchQueued);
  *problems = std::move(check.problems);
  *missing = std::move(check.missing);
  return true;
}

// "12" or "12, 13" (`separator` ", "), "12 13" for scancel.
std::string JobList(const std::vector<std::string>& ids, const char* separator) {
  std::string text;
  for (const std::string& id : ids) {
    if (!text.empty()) text += separator;
    text += id;
  }
  return text;
}

// "job array 12 is", "job arrays 12, 13 are".
std::string QueuedArrays(const std::vector<std::string>& ids) {
  // The verb comes with the noun, so that callers can go on with "still in Slurm's queue" for one
  // array or several.
  std::string text = ids.size() == 1 ? "job array " : "job arrays ";
  text += JobList(ids, ", ");
  text += ids.size() == 1 ? " is" : " are";
  return text;
}

// The folder's job arrays that Slurm still has tasks of, empty when it noted
// none or Slurm's commands are not here to ask; false with a reason when
// they cannot be told.
bool QueuedArraysOf(const std::string& folder, std::vector<std::string>* queued,
                    std::string* error) {
  // Emptied first, so that an early return cannot leave ids from an earlier call.
  queued->clear();
  std::vector<std::string> ids;
  if (!ReadSlurmJobs(folder, &ids, error)) return false;
  // The noted ids are tested first, so squeue is searched for only when the folder has Slurm jobs.
  if (ids.empty() || FindProgram("squeue").empty()) return true;
  return QueuedSlurmJobs(ids, queued, error);
}

// Prints the table of a folder as it stands now, whichever way its sessions were run. `queued`
// changes how missing lines are spoken of: while arrays are queued the advice is to collect again
// later, otherwise to resume. The status is 1 when there are problems; the count of missing lines
// does not enter into it.
int PrintCollected(const std::string& folder, const SweepOptions& o,
                   const std::vector<std::string>& queued = {}) {
  std::vector<SweepRow> rows;
  std::vector<std::string> problems;
  std::vector<ManifestLine> missing;
  int status = 0;
  // `status` is set on false only, and the rows are not used then.
  if (!CollectFolder(folder, !queued.empty(), &rows, &problems, &missing, &status)) return status;
  for (const std::string& e : problems) {
    std::fprintf(stderr, "kineta sweep: %s\n", PrintableText(e).c_str());
  }
  if (!missing.empty() && !queued.empty()) {
    std::fprintf(stderr,
                 "kineta sweep: %zu of the manifest's lines have no row yet: %s still in "
                 "Slurm's queue; --collect %s again once the queue has none of it\n",
                 missing.size(), QueuedArrays(queued).c_str(), PrintableText(folder).c_str());
  } else if (!missing.empty()) {
    std::fprintf(stderr,
                 "kineta sweep: %zu of the manifest's lines left no row; kineta sweep --resume %s "
                 "--engine ... runs them\n",
                 missing.size(), PrintableText(folder).c_str());
  }
  SortRows(&rows, o.objective);
  PrintRows(rows, o);
  return problems.empty() ? 0 : 1;
}

int Collect(const SweepOptions& o) {
  std::vector<std::string> queued;
  std::string error;
  // Not knowing the queue does not stop a collect, which only reads: the table is still printed
  // after the complaint. Resume refuses in the same case, because it would submit.
  if (!QueuedArraysOf(o.collect, &queued, &error)) {
    std::fprintf(stderr,
                 "kineta sweep: cannot tell whether the folder's job arrays still run: %s\n",
                 PrintableText(error).c_str());
  }
  return PrintCollected(o.collect, o, queued);
}

// The table of a batch engine's sessions: rows as a local sweep reads them,
// a line for each session that did not give one.
// Whether every session failed for one reason, as when the submission itself
// failed (sbatch refused it, GNU parallel is missing): then one line says it.
bool OneReasonForAll(const std::vector<CaseResult>& results) {
  for (const CaseResult& r : results) {
    // One session that ran, was interrupted or failed for another reason is enough to report them
    // one by one.
    if (r.ok || r.interrupted || r.error != results.front().error) return false;
  }
  // A single failure gets its own named line instead. No results at all give false too, and
  // front() is then not reached.
  return results.size() > 1;
}

// Reports what a batch engine brought back. names[n] must belong to results[n], so both have to
// follow the order of the cases.
int ReportBatch(const std::vector<std::string>& names, const std::vector<CaseResult>& results,
                const SweepOptions& o) {
  // With 200 sessions refused by one sbatch error this prints one line, not 200, and no table.
  if (OneReasonForAll(results)) {
    std::fprintf(stderr, "kineta sweep: none of the %zu sessions ran: %s\n", results.size(),
                 PrintableText(results.front().error).c_str());
    return 1;
  }
  std::vector<SweepRow> rows;
  bool ok = true;
  size_t stopped = 0;
  for (size_t n = 0; n < results.size(); ++n) {
    const CaseResult& r = results[n];
    if (r.ok) {
      rows.push_back(r.row);
      continue;
    }
    if (r.interrupted) {
      ++stopped;
    } else {
      std::fprintf(stderr, "kineta sweep: %s: %s\n", names[n].c_str(),
                   PrintableText(r.error).c_str());
    }
    // Reached by failed and interrupted sessions alike, so either makes the status 1 when the
    // interrupt's own status is not returned.
    ok = false;
  }
  if (stopped != 0) {
    std::fprintf(stderr,
                 "kineta sweep: interrupted: %zu of %zu sessions did not run to their end; the "
                 "table shows the %zu that did\n",
                 stopped, results.size(), rows.size());
  }
  SortRows(&rows, o.objective);
  PrintRows(rows, o);
  // Asked only after the table is out, so the rows of the sessions that did finish are shown after
  // an interrupt too.
  if (InterruptGuard::Interrupted()) return InterruptGuard::ExitStatus();
  return ok ? 0 : 1;
}

std::unique_ptr<BatchEngine> EngineFor(const SweepOptions& o, int jobs,
                                       const std::vector<std::string>& runWords) {
  std::unique_ptr<SessionEngine> engine =
      MakeBatchEngine(o.engine, jobs, KinetaExecutable(), runWords, "kineta sweep");
  // The cast is unchecked and holds only for the batch kinds. Both callers keep to that:
  // RunSweepCommand sends local sweeps to RunSweep, and CheckModes refuses --resume without a
  // batch engine. release hands the engine over, so it has one owner throughout.
  return std::unique_ptr<BatchEngine>(static_cast<BatchEngine*>(engine.release()));
}

// A sweep whose sessions a batch engine runs, each in its own storage folder
// of the batch folder, which keeps them (and the manifest) for --collect and
// --resume.
int RunSweepOnEngine(const SweepSetup& s, const SweepOptions& o) {
  const std::string folder = BatchFolder(o);
  const std::string kineta = KinetaExecutable();
  std::string error;
  if (!CheckPlanPaths(kineta, folder, s.robot, &error)) {
    std::fprintf(stderr, "kineta sweep: %s\n", error.c_str());
    return 2;
  }
  // Has to come before WriteManifest, which would replace the list that the earlier sweep's
  // --collect and --resume go by.
  if (HasManifest(folder)) {
    std::fprintf(stderr,
                 "kineta sweep: %s holds a sweep already (%s): --resume it to run what is "
                 "missing, --collect it for its table, or give another --keep folder\n",
                 PrintableText(folder).c_str(), kManifestFile);
    return 2;
  }
  if (!WriteManifest(folder, PlanLines(s, kineta, folder), &error)) {
    std::fprintf(stderr, "kineta sweep: %s\n", PrintableText(error).c_str());
    return 1;
  }
  // Placed after WriteManifest, which has made the folder by then.
  WarnWhenNotShared(o.engine, folder, "kineta sweep");
  // No --jobs: GNU parallel as many as the CPUs, Slurm as many as it gives.
  const int jobs = s.jobs > 0 ? s.jobs : (o.engine.kind == EngineKind::kParallel ? IdleJobs() : 0);
  std::unique_ptr<BatchEngine> engine = EngineFor(o, jobs, s.runWords);
  CaseRunner runner(*s.joint, *engine);
  std::vector<CaseResult> results;
  {
    ProgressLine progress("kineta sweep");
    results = runner.Run(s.cases, folder, [&](const BatchCounts& c) { progress.Update(c); });
  }
  std::vector<std::string> names;
  // Built in the order of s.cases, as ReportBatch needs to match names to results.
  for (const SweepCase& c : s.cases) names.push_back(CaseName(c));
  return ReportBatch(names, results, o);
}

// The manifest's lines that left no row, submitted again; then the table of
// the whole folder.
int Resume(const SweepOptions& o) {
  std::error_code ec;
  // Made absolute in the same way as BatchFolder does it, since the folder is handed on to the
  // engine.
  const std::string folder = fs::absolute(o.resume, ec).lexically_normal();
  if (!HasManifest(folder)) {
    std::fprintf(stderr,
                 "kineta sweep: --resume %s: no %s in it (only a sweep run by --engine or "
                 "printed by --plan has one)\n",
                 PrintableText(folder).c_str(), kManifestFile);
    return 2;
  }
  // A line submitted again while its first task still runs would run twice.
  std::vector<std::string> queued;
  std::string error;
  // Unlike in Collect this ends the command: with the queue unknown, a submission could start a
  // second copy of a running task.
  if (!QueuedArraysOf(folder, &queued, &error)) {
    std::fprintf(stderr,
                 "kineta sweep: --resume %s: cannot tell whether its job arrays still run (%s); "
                 "nothing was submitted\n",
                 PrintableText(folder).c_str(), PrintableText(error).c_str());
    return 2;
  }
  if (!queued.empty()) {
    std::fprintf(stderr,
                 "kineta sweep: --resume %s: %s still in Slurm's queue, and a line submitted "
                 "again while its first task runs would run twice: wait until the queue has "
                 "none of it (or scancel %s), then resume\n",
                 PrintableText(folder).c_str(), QueuedArrays(queued).c_str(),
                 JobList(queued, " ").c_str());
    return 2;
  }
  std::vector<SweepRow> rows;
  std::vector<std::string> problems;
  std::vector<ManifestLine> missing;
  int status = 0;
  // Passes false because the queue was just found to hold nothing of this folder. The problems of
  // this first reading are not printed: the lines run below may clear them, and PrintCollected
  // reports those that remain.
  if (!CollectFolder(folder, false, &rows, &problems, &missing, &status)) return status;
  // When every line has its row nothing is submitted, and the command just prints the table as
  // --collect would.
  if (!missing.empty()) {
    WarnWhenNotShared(o.engine, folder, "kineta sweep");
    int jobs = 0;
    // Parsed here because a resume does not pass through Resolve.
    if (!ParseJobs(o.jobs, &jobs, &error)) {
      std::fprintf(stderr, "kineta sweep: %s\n", error.c_str());
      return 2;
    }
    // 0 stays 0 for Slurm, where it means no limit on tasks at once; GNU parallel gets the count
    // of idle CPUs instead.
    if (jobs == 0 && o.engine.kind == EngineKind::kParallel) jobs = IdleJobs();
    std::fprintf(stderr, "kineta sweep: resuming %zu of the manifest's %zu lines\n", missing.size(),
                 missing.size() + rows.size());
    // No run words are needed: each manifest line is a whole command that already names its robot.
    std::unique_ptr<BatchEngine> engine = EngineFor(o, jobs, {});
    ProgressLine progress("kineta sweep");
    (void)engine->RunLines(folder, missing, [&](const BatchCounts& c) { progress.Update(c); });
  }
  // The folder is read afresh rather than relying on the engine's answer, so the table holds the
  // earlier rows and the new ones together.
  const int collected = PrintCollected(folder, o);
  return InterruptGuard::Interrupted() ? InterruptGuard::ExitStatus() : collected;
}

}  // namespace

// Picks the path, and the order of the tests is part of it: each option is dealt with before the
// first check that does not concern it. Returns the process's exit status; a command line that is
// refused gives 2.
int RunSweepCommand(int argc, char** argv) {
  SweepOptions o;
  std::string error;
  SweepSetup setup;
  if (!ParseOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr, "kineta sweep: %s (see kineta sweep --help)\n",
                 PrintableText(error).c_str());
    return 2;
  }
  // Before CheckModes, so that help is shown even beside options that clash.
  if (o.help) {
    std::fputs(kUsage, stdout);
    std::fputs(kEngineUsage, stdout);
    return 0;
  }
  if (!CheckModes(o, &error)) {
    std::fprintf(stderr, "kineta sweep: %s (see kineta sweep --help)\n",
                 PrintableText(error).c_str());
    return 2;
  }
  // Collecting starts no session, so it comes before the check of the engine's tools and works
  // where they are not installed.
  if (!o.collect.empty()) return Collect(o);
  // A plan is left out because its lines may be run on another machine or by another program.
  if (!o.plan && !CheckEngineTools(o.engine, &error)) {
    std::fprintf(stderr, "kineta sweep: %s\n", PrintableText(error).c_str());
    return 2;
  }
  // Before Resolve, because the manifest's lines already hold joint, gains and targets; otherwise
  // a resume would be refused for lacking --joint.
  if (!o.resume.empty()) return Resume(o);
  if (!Resolve(o, &setup, &error)) {
    std::fprintf(stderr, "kineta sweep: %s\n", PrintableText(error).c_str());
    return 2;
  }
  if (o.plan) return PrintPlan(setup, o);
  return o.engine.kind == EngineKind::kLocal ? RunSweep(setup, o) : RunSweepOnEngine(setup, o);
}

}  // namespace tools
