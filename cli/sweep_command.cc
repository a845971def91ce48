#include "cli/sweep_command.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "analysis/printable_text.h"
#include "cli/argument_reader.h"
#include "cli/command_values.h"
#include "cli/progress_line.h"
#include "cli/robot_choice.h"
#include "tuning/case_runner.h"
#include "tuning/sweep_plan.h"
#include "tuning/value_list.h"
#include "tuning/work_folder.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: kineta sweep --joint NAME [--p LIST] [--i LIST] [--d LIST] --target LIST\n"
    "                    [--jobs N] [--keep DIR] [--format table|csv|json] [--wide]\n"
    "                    [--objective itae|settling|iae] [--plan] [--robot FILE] [--seed N]\n"
    "                    [--physics joints|body|rig]\n"
    "       kineta sweep --collect DIR [--format table|csv|json] [--wide] [--objective ...]\n"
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
    "  --collect DIR   the table of the sessions a plan (or --keep) left in DIR\n";

struct SweepOptions {
  std::string joint;
  std::string p;
  std::string i;
  std::string d;
  std::string target;
  std::string jobs;
  std::string keep;
  std::string collect;
  ReportFormat format = ReportFormat::kTable;
  Objective objective = Objective::kItae;
  bool plan = false;
  bool wide = false;
  platform::RobotOptions robot;  // --robot FILE, --seed N: what every session simulates
  bool help = false;
  std::set<std::string> given;  // the options that were on the command line
};

ReportFormat Format(const SweepOptions& o) {
  return o.wide && o.format == ReportFormat::kTable ? ReportFormat::kWideTable : o.format;
}

// The ranked rows; a table says first what they are ranked by (csv and json
// stay data only, their order is the same).
void PrintRows(const std::vector<SweepRow>& rows, const SweepOptions& o) {
  if (rows.empty()) return;
  const ReportFormat format = Format(o);
  if (format == ReportFormat::kTable || format == ReportFormat::kWideTable) {
    std::printf("%s\n", RankingHeader(o.objective).c_str());
  }
  std::fputs(FormatReport(RunsOf(rows), format, ObjectiveColumn(o.objective)).c_str(), stdout);
}

bool ParseOptions(int argc, char** argv, SweepOptions* o, std::string* error) {
  ArgumentReader args(argc, argv);
  while (args.Next()) {
    std::string text;
    if (args.Word() == "--help" || args.Word() == "-h") {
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
    } else {
      std::string* slot = args.FieldFor({{"--joint", &o->joint},
                                         {"--p", &o->p},
                                         {"--i", &o->i},
                                         {"--d", &o->d},
                                         {"--target", &o->target},
                                         {"--jobs", &o->jobs},
                                         {"--keep", &o->keep},
                                         {"--collect", &o->collect}});
      if (slot == nullptr) {
        *error = "unknown option '" + args.Word() + "'";
        return false;
      }
      if (!args.Value(slot, error)) return false;
      o->given.insert(args.Word().substr(0, args.Word().find('=')));
    }
  }
  return true;
}

struct SweepSetup {
  const LegJoint* joint = nullptr;
  std::vector<SweepCase> cases;
  int jobs = 0;                       // 0: as many as there are idle CPUs
  platform::RobotOptions robot;       // as checked, its file's path absolute
  std::vector<std::string> runWords;  // the words that give every session that robot
};

// The robot read once, before any session starts or any plan line is printed.
bool ResolveRobot(const platform::RobotOptions& given, SweepSetup* s, std::string* error) {
  s->robot = given;
  if (!CheckRobotChoice(&s->robot, error)) return false;
  s->runWords = RobotRunWords(s->robot);
  return true;
}

// A list option left out is the joint's own gain word.
bool GainListOrDefault(const SweepOptions& o, const std::string& option, const std::string& text,
                       int defaultWord, std::vector<long>* values, std::string* error) {
  if (o.given.count(option) == 0) {
    *values = {defaultWord};
    return true;
  }
  return ParseGainList(option, text, values, error);
}

bool Resolve(const SweepOptions& o, SweepSetup* s, std::string* error) {
  if (!ResolveJoint(o.joint, &s->joint, error)) return false;
  const auto& defaults = s->joint->defaultGains;
  std::vector<long> p, i, d, targets;
  if (!GainListOrDefault(o, "--p", o.p, defaults[0], &p, error) ||
      !GainListOrDefault(o, "--i", o.i, defaults[1], &i, error) ||
      !GainListOrDefault(o, "--d", o.d, defaults[2], &d, error)) {
    return false;
  }
  if (o.given.count("--target") == 0) {
    *error = "--target is missing (whole degrees, e.g. 10,-20,40)";
    return false;
  }
  if (!ParseTargetList("--target", o.target, *s->joint, &targets, error)) return false;
  if (p.size() * i.size() * d.size() * targets.size() > kMaxListValues) {
    *error = "the lists make more than " + std::to_string(kMaxListValues) + " sessions";
    return false;
  }
  s->cases = CrossCases(p, i, d, targets);
  return ParseJobs(o.jobs, &s->jobs, error) && ResolveRobot(o.robot, s, error);
}

// Every path a plan line carries, checked before the first line is printed:
// a batch engine given half a plan would run half a sweep. The folder is
// checked as the line holds it, absolute, since the current folder's own
// name goes into it too.
bool CheckPlanPaths(const std::string& kineta, const std::string& folder,
                    const platform::RobotOptions& robot, std::string* error) {
  return CheckPlanWord("--keep", folder, error) &&
         CheckPlanWord("--robot", robot.descriptionFile, error) &&
         CheckPlanWord("kineta's own path", kineta, error);
}

int PrintPlan(const SweepSetup& s, const SweepOptions& o) {
  std::error_code ec;
  const std::string folder = fs::absolute(o.keep.empty() ? "sweep" : o.keep, ec).lexically_normal();
  const std::string kineta = KinetaExecutable();
  std::string error;
  if (!CheckPlanPaths(kineta, folder, s.robot, &error)) {
    std::fprintf(stderr, "kineta sweep: %s\n", error.c_str());
    return 2;
  }
  for (const SweepCase& c : s.cases) {
    std::printf("%s\n", PlanLine(kineta, folder, *s.joint, c, s.runWords).c_str());
  }
  return 0;
}

// Moves a session's data file into the kept medium and journals it there.
bool KeepResult(const CaseResult& result, const std::string& keep, std::string* error) {
  const fs::path dataFolder = fs::path(keep) / "KINETA/MW/DATA/P";
  std::error_code ec;
  fs::create_directories(dataFolder, ec);
  const fs::path kept = dataFolder / result.row.run.file;
  fs::copy_file(SessionDataFile(result.storageDir), kept, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    *error = "cannot keep " + kept.string() + ": " + ec.message();
    return false;
  }
  const std::vector<JournalEntry> journal = LoadJournal(JournalPathFor(result.storageDir));
  JournalEntry entry = journal.empty() ? JournalEntry{} : journal.back();
  entry.robotPath = "/RM/KINETA/MW/DATA/P/" + result.row.run.file;
  entry.context = result.row.context;
  return AppendJournalEntry(JournalPathFor(keep), entry, kept.string(), error);
}

int RunSweep(const SweepSetup& s, const SweepOptions& o) {
  std::string error;
  if (!o.keep.empty()) {
    std::error_code ec;
    fs::create_directories(o.keep, ec);
  }
  WorkFolder work(o.keep, &error);
  if (!work.Valid()) {
    std::fprintf(stderr, "kineta sweep: %s\n", PrintableText(error).c_str());
    return 1;
  }
  IdleCpus idle(AllowedCpus());
  idle.Measure();
  SessionPool pool(KinetaExecutable(), s.jobs > 0 ? s.jobs : idle.IdleCount(), idle, s.runWords);
  CaseRunner runner(*s.joint, pool);
  std::vector<CaseResult> results;
  {
    ProgressLine progress("kineta sweep");
    // A kept sweep copies its files from the session folders afterwards.
    const CaseRunner::Folders folders =
        o.keep.empty() ? CaseRunner::Folders::kRemoveOnceRead : CaseRunner::Folders::kKeep;
    results = runner.Run(
        s.cases, work.Path(), [&](size_t done, size_t total) { progress.Update(done, total); },
        folders);
  }
  std::vector<SweepRow> rows;
  bool ok = true;
  size_t stopped = 0;  // by an interrupt: one line for them all
  for (const CaseResult& r : results) {
    if (!r.ok && r.interrupted) {
      ++stopped;
      continue;
    }
    if (!r.ok) {
      std::fprintf(stderr, "kineta sweep: %s: %s\n", CaseName(s.cases[&r - &results[0]]).c_str(),
                   PrintableText(r.error).c_str());
      ok = false;
      continue;
    }
    if (!o.keep.empty() && !KeepResult(r, o.keep, &error)) {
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
  SortRows(&rows, o.objective);
  PrintRows(rows, o);
  if (!o.keep.empty()) {
    std::fprintf(stderr, "kineta sweep: kept %zu data files in %s/KINETA/MW/DATA/P\n", rows.size(),
                 o.keep.c_str());
  }
  if (SessionPool::Interrupted()) return 130;
  return ok ? 0 : 1;
}

int Collect(const SweepOptions& o) {
  std::vector<SweepRow> rows;
  std::vector<std::string> errors;
  std::error_code ec;
  if (!fs::is_directory(o.collect, ec)) {
    std::fprintf(stderr, "kineta sweep: --collect %s: %s\n", PrintableText(o.collect).c_str(),
                 fs::exists(o.collect, ec) ? "not a folder" : "no such folder");
    return 2;
  }
  if (!CollectRows(o.collect, &rows, &errors)) {
    std::fprintf(stderr, "kineta sweep: --collect %s: no session storage folders in it\n",
                 PrintableText(o.collect).c_str());
    return 2;
  }
  for (const std::string& e : errors) {
    std::fprintf(stderr, "kineta sweep: %s\n", PrintableText(e).c_str());
  }
  SortRows(&rows, o.objective);
  PrintRows(rows, o);
  return errors.empty() ? 0 : 1;
}

}  // namespace

int RunSweepCommand(int argc, char** argv) {
  SweepOptions o;
  std::string error;
  SweepSetup setup;
  if (!ParseOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr, "kineta sweep: %s (see kineta sweep --help)\n",
                 PrintableText(error).c_str());
    return 2;
  }
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!o.collect.empty()) return Collect(o);
  if (!Resolve(o, &setup, &error)) {
    std::fprintf(stderr, "kineta sweep: %s\n", PrintableText(error).c_str());
    return 2;
  }
  return o.plan ? PrintPlan(setup, o) : RunSweep(setup, o);
}

}  // namespace tools
