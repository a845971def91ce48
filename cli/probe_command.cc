/*
 * Runs one probe test on a simulated joint and prints the analysis of the file it saved.
 * ParseOptions collects the option values as text, and Resolve turns them into a ProbeSetup: the
 * request, the robot choice and the context for the analysis. Both finish before a session starts,
 * so bad usage costs no run. RunProbe answers the probe module's dialogue from the request, loads
 * the CSV from the session's storage folder and analyses it with the context. With --keep, the
 * file and a journal entry are stored before the report is printed.
 */
#include "cli/probe_command.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "analysis/printable_text.h"
#include "analysis/probe_report.h"
#include "analysis/run_journal.h"
#include "cli/argument_reader.h"
#include "cli/command_values.h"
#include "cli/probe_context.h"
#include "cli/robot_choice.h"
#include "sim/robot_description.h"
#include "sim/robot_description_reader.h"
#include "tuning/case_runner.h"
#include "tuning/idle_cpus.h"
#include "tuning/interrupt_guard.h"
#include "tuning/probe_request.h"
#include "tuning/session_pool.h"
#include "tuning/work_folder.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: kineta probe --joint NAME [--p N] [--i N] [--d N]\n"
    "                    (--sine LIST | --chirp F0:F1 [--duration S] | --relay DEG)\n"
    "                    [--amplitude DEG] [--keep DIR] [--robot FILE] [--seed N]\n"
    "                    [--physics joints|body|rig] [--format table|csv|json]\n"
    "One fresh fast session of the probe module, its dialogue answered with the\n"
    "test given here, then the joint's closed-loop frequency response from the\n"
    "file it saved: per frequency the gain and phase of the angle against the\n"
    "reference, then the -3 dB bandwidth, the resonance peak and the phase\n"
    "crossover; for a relay test its period Tu, amplitude a, Ku = 4d/(pi a) and\n"
    "the gain words two rules suggest. docs/probe.md gives every formula.\n"
    "  --joint NAME    one of the 17 joints (RFLEG_J1, HEAD_PAN, TAIL_TILT ...)\n"
    "  --p/--i/--d N   the gain words during the test (default: the joint's own)\n"
    "  --sine LIST     dwell at each frequency, Hz, comma-separated, each at most 15\n"
    "  --chirp F0:F1   sweep from F0 to F1 Hz (F1 at most 15), logarithmically\n"
    "  --duration S    the chirp's length in seconds (default 20, at most 120)\n"
    "  --relay DEG     a relay of height DEG about the held angle (use I and D 0:\n"
    "                  the suggested gains assume the test ran on P alone)\n"
    "  --amplitude DEG the sine's or chirp's amplitude about the held angle\n"
    "                  (default 5); the joint must stay inside its range\n"
    "  --keep DIR      keep the data file as DIR/KINETA/MW/DATA/P/NAME.csv with\n"
    "                  DIR.journal, so analyze and plot label it\n"
    "  --robot FILE    the session simulates this robot description\n"
    "  --seed N        the session's encoder noise and servo spread\n"
    "  --physics P     the session's physics: joints (default), body or rig (as for\n"
    "                  kineta run --physics)\n";

// The name the probe saves its file under in the session's own medium.
constexpr char kSessionFile[] = "probe.csv";
// The same relative folder is used in the session's storage, under the --keep folder and in the
// journal's robot path, so the three must stay in step.
constexpr char kDataFolder[] = "KINETA/MW/DATA/P";

// The command line as typed. Numbers stay text until Resolve, and `given` holds the names of the
// options that were present, so that a missing option can be told from one with an empty value.
struct ProbeOptions {
  std::string joint, p, i, d, sine, chirp, duration, relay, amplitude, keep;
  ReportFormat format = ReportFormat::kTable;
  platform::RobotOptions robot;
  bool help = false;
  std::set<std::string> given;
};

// Fills `o` without judging whether the options fit together; that is left to Resolve and
// ResolveTest. The robot options are offered to TakeRobotChoice first, and only words it does not
// claim are looked up among the probe's own fields.
bool ParseOptions(int argc, char** argv, ProbeOptions* o, std::string* error) {
  ArgumentReader args(argc, argv);
  while (args.Next()) {
    std::string text;
    if (args.Word() == "--help" || args.Word() == "-h") {
      o->help = true;
    } else if (args.Is("--format")) {
      if (!args.Value(&text, error) || !ParseReportFormat(text, &o->format, error)) return false;
    } else if (const platform::OptionTaken taken = TakeRobotChoice(args, &o->robot, error);
               taken != platform::OptionTaken::kNotMine) {
      if (taken == platform::OptionTaken::kBad || !args.TakeOnce(error)) return false;
    } else {
      std::string* slot = args.FieldFor({{"--joint", &o->joint},
                                         {"--p", &o->p},
                                         {"--i", &o->i},
                                         {"--d", &o->d},
                                         {"--sine", &o->sine},
                                         {"--chirp", &o->chirp},
                                         {"--duration", &o->duration},
                                         {"--relay", &o->relay},
                                         {"--amplitude", &o->amplitude},
                                         {"--keep", &o->keep}});
      if (slot == nullptr) {
        *error = "unknown option '" + args.Word() + "'";
        return false;
      }
      if (!args.Value(slot, error)) return false;
      // Stored without the value: "--p=5" is recorded as "--p", the form the later count() calls
      // ask for. Without an '=', find gives npos and substr keeps the whole word.
      o->given.insert(args.Word().substr(0, args.Word().find('=')));
    }
  }
  return true;
}

// Accepts a plain finite decimal number that fills the whole text. `*value` is overwritten even
// when the text is refused.
bool ParseNumber(const std::string& option, const std::string& text, double* value,
                 std::string* error) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // strtod alone would also take "0x10", "inf" and leading blanks, which the character set shuts
  // out; isfinite catches an overflow such as "1e999". The test for empty text is needed because
  // strtod then stops at the terminator, as it does after a good number.
  if (text.empty() || *end != '\0' || !std::isfinite(*value) ||
      text.find_first_not_of("0123456789.eE+-") != std::string::npos) {
    *error = option + " '" + text + "': not a number";
    return false;
  }
  return true;
}

// Takes `fallback` when the option was not given. Otherwise the text goes through the gain list
// parser, and the result must hold exactly one word.
bool ParseGain(const ProbeOptions& o, const std::string& option, const std::string& text,
               int fallback, int* word, std::string* error) {
  if (o.given.count(option) == 0) {
    *word = fallback;
    return true;
  }
  std::vector<long> values;
  if (!ParseGainList(option, text, &values, error)) return false;
  if (values.size() != 1) {
    *error = option + " takes one gain word here, not a list";
    return false;
  }
  *word = static_cast<int>(values[0]);
  return true;
}

bool ParseSineList(const std::string& text, std::vector<double>* hz, std::string* error) {
  size_t start = 0;
  // The `<=` makes an empty last item count. For "1," the second pass starts at 2, the text's
  // size, and hands "" to ParseNumber, which refuses it. For "1,2" the start becomes 4, beyond the
  // size of 3, and the loop ends.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    double value = 0;
    if (!ParseNumber("--sine", text.substr(start, comma - start), &value, error)) return false;
    hz->push_back(value);
    start = comma + 1;
  }
  return true;
}

// Exactly one test, and its numbers.
bool ResolveTest(const ProbeOptions& o, ProbeRequest* r, std::string* error) {
  // `given` is a set, so each count is 0 or 1 and the sum is the number of different tests asked
  // for. Repeating one test's option does not raise it.
  const int tests = static_cast<int>(o.given.count("--sine") + o.given.count("--chirp") +
                                     o.given.count("--relay"));
  if (tests != 1) {
    *error = "give one test: --sine LIST, --chirp F0:F1 or --relay DEG";
    return false;
  }
  if (o.given.count("--duration") != 0 && o.given.count("--chirp") == 0) {
    *error = "--duration is the chirp's; it goes with --chirp";
    return false;
  }
  if (o.given.count("--relay") != 0) {
    if (o.given.count("--amplitude") != 0) {
      *error = "--relay DEG is the relay's height; --amplitude goes with --sine or --chirp";
      return false;
    }
    r->kind = ProbeKind::kRelay;
    // The relay's height travels in the same field as the amplitude of a sine or chirp, which is
    // why --amplitude is refused beside --relay.
    return ParseNumber("--relay", o.relay, &r->amplitudeDeg, error);
  }
  // When --amplitude is absent, the request keeps the amplitude it was constructed with.
  if (o.given.count("--amplitude") != 0 &&
      !ParseNumber("--amplitude", o.amplitude, &r->amplitudeDeg, error)) {
    return false;
  }
  if (o.given.count("--sine") != 0) {
    r->kind = ProbeKind::kSine;
    return ParseSineList(o.sine, &r->sineHz, error);
  }
  r->kind = ProbeKind::kChirp;
  // The first colon splits the text: "0.5:10" gives 0.5 and 10. In "1:2:3" the second part is
  // "2:3", which ParseNumber refuses.
  const size_t colon = o.chirp.find(':');
  if (colon == std::string::npos) {
    *error = "--chirp '" + o.chirp + "': F0:F1, e.g. 0.5:10";
    return false;
  }
  return ParseNumber("--chirp", o.chirp.substr(0, colon), &r->fromHz, error) &&
         ParseNumber("--chirp", o.chirp.substr(colon + 1), &r->toHz, error) &&
         (o.given.count("--duration") == 0 ||
          ParseNumber("--duration", o.duration, &r->durationS, error));
}

// All that RunProbe needs in resolved form: what to ask of the module, which robot to simulate,
// and what the analysis must know besides the file.
struct ProbeSetup {
  ProbeRequest request;
  platform::RobotOptions robot;
  ProbeContext context;
};

double Degrees(double radians) {
  return radians * 180 / 3.141592653589793;
}

// Checks the options in order of dependence: the joint first, then the robot, whose description
// supplies that joint's default gains and range, then the test, and last the request as a whole
// against the range. It stops at the first error.
bool Resolve(const ProbeOptions& o, ProbeSetup* s, std::string* error) {
  ProbeRequest& r = s->request;
  if (o.given.count("--joint") == 0) {
    *error = "--joint is missing (one of " + AllJointNames() + ")";
    return false;
  }
  r.joint = o.joint;
  r.jointIndex = JointIndexOfName(o.joint);
  if (r.jointIndex < 0) {
    *error = "--joint '" + o.joint + "': not a joint; one of " + AllJointNames();
    return false;
  }
  s->robot = o.robot;
  if (!CheckRobotChoice(&s->robot, error)) return false;
  robot::RobotDescription description = robot::DefaultRobotDescription();
  // Copied before a robot file is loaded into `description`, because the built-in range is needed
  // again below.
  const robot::RobotDescription builtIn = description;
  if (!s->robot.descriptionFile.empty() &&
      !robot::LoadRobotDescription(s->robot.descriptionFile, description, *error)) {
    return false;
  }
  // Taken after the load, so a robot file's own default gains stand in for the gain words not
  // given.
  const robot::JointDescription& joint = description.joints[static_cast<size_t>(r.jointIndex)];
  const robot::JointGains& defaults = joint.defaultGains;
  if (!ParseGain(o, "--p", o.p, defaults.p, &r.p, error) ||
      !ParseGain(o, "--i", o.i, defaults.i, &r.i, error) ||
      !ParseGain(o, "--d", o.d, defaults.d, &r.d, error) || !ResolveTest(o, &r, error)) {
    return false;
  }
  // The module checks the built-in ranges; a description may narrow them.
  const robot::JointRange& own = builtIn.joints[static_cast<size_t>(r.jointIndex)].range;
  // The allowed range is the overlap of the two. With a built-in range of -90 to 90 degrees and a
  // description of -60 to 120, the probe may use -60 to 90.
  const double minDeg = Degrees(std::max(own.minAngle, joint.range.minAngle));
  const double maxDeg = Degrees(std::min(own.maxAngle, joint.range.maxAngle));
  if (!CheckProbeRequest(r, minDeg, maxDeg, error)) return false;
  ProbeContext& c = s->context;
  c.joint = r.joint;
  c.hasGains = true;
  c.gains = {r.p, r.i, r.d};
  // A failure here does not refuse the run; it only leaves hasScale false in the context.
  c.hasScale = ScaleOfJoint(s->robot, r.jointIndex,
                            {defaults.pShift, defaults.iShift, defaults.dShift}, &c.scale, error);
  if (r.kind == ProbeKind::kSine) c.sineHz = r.sineHz;
  if (r.kind == ProbeKind::kChirp) {
    c.chirpFromHz = r.fromHz;
    c.chirpToHz = r.toHz;
  }
  return true;
}

// Builds the name from the joint, the kind of test and the gain words, so gains of 10, 0 and 2 end
// it in "_p10_i0_d2.csv". Frequencies and amplitude are not part of it: two sine tests of one
// joint with equal gains share a name.
std::string KeptName(const ProbeRequest& r) {
  std::string name = r.joint + "_" + ProbeKindName(r.kind);
  for (const auto& [label, value] : {std::pair{"_p", r.p}, {"_i", r.i}, {"_d", r.d}}) {
    name += label;
    name += std::to_string(value);
  }
  return name + ".csv";
}

// Copies the session's file into the kept medium and journals it there.
bool Keep(const std::string& storageDir, const ProbeRequest& r, const std::array<int, 3>& shifts,
          const std::string& keep, std::string* kept, std::string* error) {
  const fs::path dataFolder = fs::path(keep) / kDataFolder;
  std::error_code ec;
  fs::create_directories(dataFolder, ec);
  const fs::path target = dataFolder / KeptName(r);
  // copy_file sets `ec` anew, so the check below reports the copy's result; a data folder that
  // could not be made shows up there too. An earlier kept file of the same name is replaced.
  fs::copy_file(fs::path(storageDir) / kDataFolder / kSessionFile, target,
                fs::copy_options::overwrite_existing, ec);
  if (ec) {
    *error = "cannot keep " + target.string() + ": " + ec.message();
    return false;
  }
  *kept = target.string();
  const std::vector<JournalEntry> journal = LoadJournal(JournalPathFor(storageDir));
  // Starts from the last line of the session's own journal, so that what it recorded about the run
  // is carried over; the fields set below replace its path, joint and gains.
  JournalEntry entry = journal.empty() ? JournalEntry{} : journal.back();
  entry.robotPath = "/RM/" + std::string(kDataFolder) + "/" + KeptName(r);
  // The session's journal line knows the joint only from single-joint
  // commands, which the probe's posture vectors are not: the request says it.
  entry.context.joint = r.jointIndex;
  entry.context.name = r.joint;
  entry.context.hasGains = true;
  // Three gain words, then the three shifts, in P, I, D order. ContextFromJournal reads them back
  // by these positions.
  entry.context.gains = {r.p, r.i, r.d, shifts[0], shifts[1], shifts[2]};
  return AppendJournalEntry(JournalPathFor(keep), entry, target.string(), error);
}

// Diagnostics go to stderr and the report alone to stdout, so csv or json output can be piped.
// Status 1 means the work folder, the session, its file or the keeping of it failed.
int RunProbe(const ProbeSetup& s, const ProbeOptions& o) {
  std::string error;
  // The keep folder is made first because WorkFolder is given the same path.
  if (!o.keep.empty()) {
    std::error_code ec;
    fs::create_directories(o.keep, ec);
  }
  WorkFolder work(o.keep, &error);
  if (!work.Valid()) {
    std::fprintf(stderr, "kineta probe: %s\n", PrintableText(error).c_str());
    return 1;
  }
  // The robot's options come before the module's name in the words handed to the session pool.
  std::vector<std::string> words = RobotRunWords(s.robot);
  words.push_back("probe");
  IdleCpus idle(AllowedCpus());
  idle.Measure();
  SessionPool pool(KinetaExecutable(), 1, idle, words);
  const std::string storageDir = work.Path() + "/session";
  const std::vector<SessionOutcome> outcomes =
      pool.RunAll({{storageDir, ProbeDialogueAnswers(s.request, kSessionFile), {}}});
  // Tested before the outcomes, so that an interrupted run returns the interrupt's status and is
  // not reported as a failed session.
  if (SessionPool::Interrupted()) {
    std::fprintf(stderr, "kineta probe: interrupted; nothing measured\n");
    return InterruptGuard::ExitStatus();
  }
  if (outcomes.empty() || !outcomes[0].ok) {
    std::fprintf(stderr, "kineta probe: the session failed: %s\n",
                 PrintableText(outcomes.empty() ? "" : outcomes[0].error).c_str());
    return 1;
  }
  ProbeRecord record;
  ProbeAnalysis analysis;
  const std::string file = storageDir + "/" + kDataFolder + "/" + kSessionFile;
  // The load must succeed before the analysis runs; `||` stops at the first failure, and `error`
  // then holds that step's reason.
  if (!LoadProbeRecord(file, &record, &error) ||
      !AnalyzeProbe(record, s.context, &analysis, &error)) {
    std::fprintf(stderr, "kineta probe: the session's file: %s\n", PrintableText(error).c_str());
    return 1;
  }
  // The report shows this descriptive name instead of the session's fixed "probe.csv"; with
  // --keep, the full path of the kept file replaces it.
  analysis.file = KeptName(s.request);
  if (!o.keep.empty()) {
    std::string kept;
    if (!Keep(storageDir, s.request, s.context.scale.shifts, o.keep, &kept, &error)) {
      std::fprintf(stderr, "kineta probe: %s\n", PrintableText(error).c_str());
      return 1;
    }
    analysis.file = kept;
    std::fprintf(stderr, "kineta probe: kept %s\n", PrintableText(kept).c_str());
  }
  std::fputs(FormatProbeReport({analysis}, o.format).c_str(), stdout);
  return 0;
}

}  // namespace

int RunProbeCommand(int argc, char** argv) {
  ProbeOptions o;
  std::string error;
  if (!ParseOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr, "kineta probe: %s (see kineta probe --help)\n",
                 PrintableText(error).c_str());
    return 2;
  }
  // Looked at only after all words have been parsed, so an unknown option beside --help is still
  // an error with status 2.
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  ProbeSetup setup;
  if (!Resolve(o, &setup, &error)) {
    std::fprintf(stderr, "kineta probe: %s\n", PrintableText(error).c_str());
    return 2;
  }
  return RunProbe(setup, o);
}

}  // namespace tools
