/*
 * Implements the analyze and plot subcommands, which turn recorded data files into a metrics
 * report or a picture. Both parse their options with the same function, then load each named file,
 * decide from its content whether it is a step test or a probe, look up its journal label and
 * analyse it into one of two lists. A file that fails is reported on stderr and skipped, so the
 * others still give a result and the exit status becomes 1. Bad usage, including kinds that cannot
 * share one output, gives 2. Reports go to stdout and messages to stderr, which keeps CSV and JSON
 * output parseable.
 */
#include "cli/tool_commands.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/analyzed_run.h"
#include "analysis/bode_plot.h"
#include "analysis/metrics_report.h"
#include "analysis/printable_text.h"
#include "analysis/probe_analysis.h"
#include "analysis/probe_record.h"
#include "analysis/probe_report.h"
#include "analysis/run_journal.h"
#include "analysis/step_plot.h"
#include "analysis/step_record.h"
#include "cli/data_file_lookup.h"
#include "cli/probe_context.h"
#include "host/files/bounded_file.h"
#include "host/services/unfinished_save_name.h"

namespace tools {
namespace {

// Shared by the help of both commands, which print it through a %s argument: it is full of bare
// percent signs that printf would take for conversions if it were part of the format string. The
// thresholds are typed in by hand, so a changed rule in the analysis needs the same change here.
const char kMetricsHelp[] =
    "Metrics. Frames are 8 ms apart; each frame's angle is sampled at the end of\n"
    "its frame, so the reference changed one frame (8 ms) before the first frame\n"
    "that shows it: t = 0 is that instant, the sample of the last frame before it.\n"
    "The rest is the last 8 frames before t = 0, the final window the last 64\n"
    "(512 ms). docs/analysis.md gives every rule with its numbers.\n"
    "  start_deg      that last sample before the step\n"
    "  target_deg     final value of the reference column (requested_deg: what the\n"
    "                 tool asked for, from the journal; the robot clamps it to the\n"
    "                 joint's range)\n"
    "  final_deg      mean angle of the last 16 frames (of the final window if hunting)\n"
    "  rise_ms        10 % to 90 % of the move made (final - start), crossings on the\n"
    "                 cubic through the frames around them\n"
    "  overshoot_pct  largest excursion beyond final, in % of the move (vertex of the\n"
    "                 parabola through the highest frame and its neighbours)\n"
    "  settling_ms    time after which the angle stays within the band around final;\n"
    "                 band = max(2 % of the step, 2 x the noise); noise = 2 x the\n"
    "                 rest's standard deviation, from 1 to 2 encoder counts\n"
    "  sse_deg        steady-state error target - final\n"
    "  iae_ms         integral of |target - angle| dt from t = 0, over the step\n"
    "  itae_ms_s      integral of t |target - angle| dt from t = 0, over the step\n"
    "  peak_pwm       largest |PWM| from the step on (full scale 32767)\n"
    "  saturated_pct  share of those frames with |PWM| >= 99 % of full scale\n"
    "  hunt_pp_deg    peak to peak of the final window about its straight-line trend\n"
    "  duty_mean_pct  mean |PWM| over the final window, % of full scale\n"
    "  duty_reversals_per_s  sign changes of the PWM a second over the final window\n"
    "                 (reaching 5 % of full scale)\n"
    "  verdict        hunting (the final window swings more than 3 counts, 0.264 deg,\n"
    "                 and the swing repeats; or the duty is at full scale in most of\n"
    "                 it) | not settled (a frame of the final window outside the band,\n"
    "                 or a swing above 4 counts that does not repeat) | chattering\n"
    "                 (settled by the angle, but over the final window mean |PWM|\n"
    "                 > 20 % and more than 10 reversals a second) | settled |\n"
    "                 no response (moved under 10 % of the step, or no drive) |\n"
    "                 no step (the reference moves under 2 counts) | not a step (a\n"
    "                 ramp, or two steps; a last change after 8 frames or more of one\n"
    "                 held reference, larger than the spread before it, is read as\n"
    "                 the step) | too short (under 32 frames)\n"
    "  flags          moving_at_start (the rest moves faster than half a count a\n"
    "                 frame), saturated (|PWM| >= 99 % of full scale in 3 frames in a\n"
    "                 row or in 5 % of the frames from the step on), no_drive (PWM 0\n"
    "                 throughout), clamped (the robot's target is not the one\n"
    "                 requested), step_before_recording (the reference had changed by\n"
    "                 the first frame: read from its angle)\n"
    "A FILE that is a run's bare name (step30, as the saved line gives it) and not a\n"
    "file here is read from the storage folder: storage/KINETA/MW/DATA/P/step30, or\n"
    "DIR/KINETA/MW/DATA/P/step30 with --storage DIR.\n"
    "Runs are labelled with joint, gains and targets from the run journal that kineta\n"
    "keeps beside its storage folder (DIR.journal), found by the file's path, else by\n"
    "its content; --journal FILE names it for a file kept elsewhere.\n"
    "A probe's file (its first line \"t_s,reference_deg,angle_deg,duty\") gets the\n"
    "probe's figures instead: the frequency response, its bandwidth and peak, or\n"
    "the relay's oscillation and suggested gains (kineta probe --help, docs/probe.md);\n"
    "plot draws probe files as a Bode plot.\n";

// The defaults hold for any option not given. Some fields matter to one command only: format and
// wide to analyze, output and windowMs to plot.
struct Options {
  std::vector<std::string> files;
  std::string output;
  std::string journal;
  std::string storageDir = "storage";
  ReportFormat format = ReportFormat::kTable;
  bool wide = false;
  double windowMs = 0;  // 0: the transient
  bool help = false;
};

// Names match exactly, in lower case, and *format keeps its value on an unknown one. The wide
// table has no name here; RunAnalyzeCommand selects it from --wide.
bool ParseFormat(const std::string& text, ReportFormat* format) {
  static const std::map<std::string, ReportFormat> kFormats = {
      {"table", ReportFormat::kTable}, {"csv", ReportFormat::kCsv}, {"json", ReportFormat::kJson}};
  auto it = kFormats.find(text);
  if (it == kFormats.end()) return false;
  *format = it->second;
  return true;
}

// Returns false with a message on a bad option.
bool ParseOptions(int argc, char** argv, bool plot, Options* o, std::string* error) {
  std::set<std::string> given;  // -o and --output are one option
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the argument after the option as its value and moves i past it, so the loop does not
    // see it again. The value is not inspected: in "--journal --wide" the journal is a file called
    // "--wide".
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = "option " + arg + " needs a value";
        return false;
      }
      // insert reports false for a name already in the set. Since -o is stored as --output, "-o
      // a.png --output b.png" is refused as well. Flags without a value do not pass through here
      // and may be repeated.
      if (!given.insert(arg == "-o" ? "--output" : arg).second) {
        *error = "option " + arg + " is given twice; give each option once";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after this, so an unknown option later on the line is still an error, even
      // with --help.
      o->help = true;
    } else if (arg == "--journal") {
      if (!value(&o->journal)) return false;
    } else if (arg == "--storage") {
      if (!value(&o->storageDir)) return false;
    } else if (!plot && arg == "--format") {
      std::string f;
      if (!value(&f)) return false;
      if (!ParseFormat(f, &o->format)) {
        *error = "unknown format '" + f + "' (table, csv or json)";
        return false;
      }
    } else if (!plot && arg == "--wide") {
      o->wide = true;
    } else if (plot && arg == "--window") {
      std::string w;
      if (!value(&w)) return false;
      char* end = nullptr;
      o->windowMs = std::strtod(w.c_str(), &end);
      // The end check refuses trailing text such as "500ms", while "1e3" passes as 1000. Writing
      // !(x > 0) instead of x <= 0 also catches NaN, and the upper limit catches infinity.
      if (w.empty() || *end != '\0' || !(o->windowMs > 0) || o->windowMs > 1e6) {
        *error = "--window needs a time in ms above 0, not '" + w + "'";
        return false;
      }
    } else if (plot && (arg == "-o" || arg == "--output")) {
      if (!value(&o->output)) return false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + arg;
      return false;
    } else {
      // A lone "-" also lands here and is taken as a file name, not as standard input. A file
      // whose name starts with a dash has to be given with a path, as in "./-run".
      o->files.push_back(arg);
    }
  }
  // Returns before the checks for files and output, so that --help works on its own.
  if (o->help) return true;
  if (o->files.empty()) {
    *error = "no data file given";
    return false;
  }
  // A journal named but unreadable would leave every run unlabelled with only
  // "not in the run journal" to say why.
  std::string text;
  std::string reason;
  // The text read here is dropped; only the success of the read counts, as FindLabel loads the
  // journal again for each file. The empty test comes first, so nothing is read when no journal
  // was named.
  if (!o->journal.empty() &&
      !platform::ReadBoundedFile(o->journal, kMaxJournalBytes, &text, &reason)) {
    *error = "--journal " + PrintableText(o->journal) + ": cannot read it: " + reason;
    return false;
  }
  // Comes last, so a missing data file is reported before a missing output.
  if (plot && o->output.empty()) {
    *error = "no output given (-o OUT.png or OUT.svg)";
    return false;
  }
  return true;
}

// The journal's entry for a file: from --journal, else the journal beside the
// storage folder the file lies in. False without one.
bool FindLabel(const std::string& file, const std::string& journalOption, JournalEntry* label) {
  // An explicit --journal replaces the lookup by path entirely; there is no second try beside the
  // storage folder if it has no entry for the file.
  const std::string journal = journalOption.empty() ? JournalPathOfDataFile(file) : journalOption;
  if (journal.empty()) return false;
  const std::vector<JournalEntry> entries = LoadJournal(journal);
  const JournalEntry* entry = FindLatestEntry(entries, journal, file);
  // *label is left as it was when no entry is found, so callers must go by the return value. On
  // success it gets a copy, because the loaded entries end with this call.
  if (entry == nullptr) return false;
  *label = *entry;
  return true;
}

// A file named on the command line: a step test's data file or a probe's.
struct NamedFile {
  std::string file;
  // Tells which of the two records below was parsed. Both get the path, but the other one holds no
  // data.
  bool isProbe = false;
  StepRecord step;
  ProbeRecord probe;
};

// The record `argument` names (a path, or a run's bare name in the storage
// folder), read once and parsed as the kind its first line shows; false
// after one line on stderr.
bool LoadNamedRecord(const char* command, const std::string& argument, const Options& o,
                     NamedFile* named) {
  std::string error;
  // An alias, so the path FindDataFile resolves is stored in the result and is the one that later
  // messages and the journal lookup use.
  std::string& file = named->file;
  if (!FindDataFile(argument, o.storageDir, &file, &error)) {
    std::fprintf(stderr, "kineta %s: %s: %s\n", command, PrintableText(argument).c_str(),
                 error.c_str());
    return false;
  }
  // Only the last part of the path is tested, and before the file is read, so a partial save is
  // refused even if its content would parse.
  if (platform::IsUnfinishedSaveName(std::filesystem::path(file).filename().string())) {
    std::fprintf(stderr, "kineta %s: %s: a save not finished, not a run\n", command,
                 PrintableText(file).c_str());
    return false;
  }
  std::string text;
  // The kind is not known until the text has been read, so the read allows the larger of the two
  // size limits.
  bool parsed = platform::ReadBoundedFile(file, std::max(kMaxDataFileBytes, kMaxProbeFileBytes),
                                          &text, &error);
  if (parsed) {
    named->isProbe = LooksLikeProbeFile(text);
    named->step.path = named->probe.path = file;
    // The parser for the detected kind has the final say: a file that looks like a probe's but
    // does not parse is an error and is not tried as a step test.
    parsed = named->isProbe ? ParseProbeRecord(text, &named->probe, &error)
                            : ParseStepRecord(text, &named->step.frames, &error);
  }
  // Failures to read and to parse meet here, each having left its reason in error.
  if (!parsed) {
    std::fprintf(stderr, "kineta %s: %s: %s\n", command, PrintableText(file).c_str(),
                 error.c_str());
    return false;
  }
  return true;
}

// A probe file analysed, with the joint and gains its journal line gives.
bool AnalyzeProbeFile(const char* command, const NamedFile& named, const Options& o,
                      std::vector<ProbeAnalysis>* probes) {
  JournalEntry label;
  // A probe without a journal entry is analysed with a default context and, unlike a step test, no
  // note is printed about it.
  const ProbeContext context =
      FindLabel(named.file, o.journal, &label) ? ContextFromJournal(label) : ProbeContext{};
  ProbeAnalysis analysis;
  std::string error;
  if (!AnalyzeProbe(named.probe, context, &analysis, &error)) {
    std::fprintf(stderr, "kineta %s: %s: %s\n", command, PrintableText(named.file).c_str(),
                 error.c_str());
    return false;
  }
  // Reached only after a successful analysis, so a failed probe leaves no half-filled entry in the
  // list.
  probes->push_back(analysis);
  return true;
}

// Loads and analyses every file, step tests into `runs`, probes into
// `probes`; reports unreadable ones on stderr.
bool AnalyzeFiles(const char* command, const Options& o, std::vector<AnalyzedRun>* runs,
                  std::vector<ProbeAnalysis>* probes) {
  bool ok = true;
  for (const std::string& argument : o.files) {
    NamedFile named;
    // The reason is already on stderr, so only the result is noted here. With three files of which
    // the second is unreadable, the first and third are still analysed and the function returns
    // false.
    if (!LoadNamedRecord(command, argument, o, &named)) {
      ok = false;
      continue;
    }
    const std::string& file = named.file;
    if (named.isProbe) {
      // The call stands to the left of && so that it runs even when an earlier file has failed;
      // the other way round, short-circuiting would skip the probe.
      ok = AnalyzeProbeFile(command, named, o, probes) && ok;
      continue;
    }
    const StepRecord& record = named.step;
    // An unusual length is only a notice: the run is still analysed and ok stays as it is.
    if (record.frames.size() != kRecordFrames) {
      std::fprintf(stderr, "kineta %s: %s: %zu frames where a recording has %zu\n", command,
                   file.c_str(), record.frames.size(), kRecordFrames);
    }
    JournalEntry label;
    const bool labelled = FindLabel(file, o.journal, &label);
    // A missing label does not count as a failure either; the run goes on without joint and gains.
    if (!labelled) {
      std::fprintf(stderr,
                   "kineta %s: %s: not in the run journal, so without its joint and gains "
                   "(--journal FILE names the journal of a file kept elsewhere)\n",
                   command, file.c_str());
    }
    // A null label stands for an unlabelled run, so the empty JournalEntry above is never passed
    // on as if it were real.
    runs->push_back(AnalyzeJournalledRun(file, record.frames, labelled ? &label : nullptr));
  }
  return ok;
}

// Step tests and probes have reports of different columns: one table can
// follow the other, one CSV or JSON document cannot hold both.
bool RefuseMixedKinds(const char* command, const std::vector<AnalyzedRun>& runs,
                      const std::vector<ProbeAnalysis>& probes) {
  // Only a true mix is refused. A list is also empty when all files of its kind failed, so such a
  // command continues with the other kind.
  if (runs.empty() || probes.empty()) return false;
  std::fprintf(stderr,
               "kineta %s: step tests and probe runs together: give each kind a command of "
               "its own\n",
               command);
  return true;
}

}  // namespace

// Prints the report of every file that could be analysed and returns 1 if at least one could not,
// so a caller can get both rows on stdout and a failing status. If no file succeeds, stdout stays
// empty.
int RunAnalyzeCommand(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, false, &o, &error)) {
    std::fprintf(stderr, "kineta analyze: %s (see kineta analyze --help)\n", error.c_str());
    return 2;
  }
  if (o.help) {
    std::printf(
        "usage: kineta analyze [--format table|csv|json] [--wide] [--journal FILE]\n"
        "                      [--storage DIR] FILE...\n"
        "One row of step response metrics per data file. The table shows the main\n"
        "figures within 120 columns (itae_ms_s, the ranking column of sweep and tune,\n"
        "and hunt_pp_deg among them), each run's flags on a line below it; --wide\n"
        "shows every column, as csv and json do.\n\n%s",
        kMetricsHelp);
    return 0;
  }
  std::vector<AnalyzedRun> runs;
  std::vector<ProbeAnalysis> probes;
  const bool ok = AnalyzeFiles("analyze", o, &runs, &probes);
  // --wide changes only the table; with csv or json it has no effect.
  const ReportFormat format =
      o.format == ReportFormat::kTable && o.wide ? ReportFormat::kWideTable : o.format;
  // Tests o.format, not the derived format, so a wide table may also hold both kinds, one after
  // the other. The check needs the filled lists and so follows the analysis, but it comes before
  // the first output: a refused command leaves stdout empty.
  if (o.format != ReportFormat::kTable && RefuseMixedKinds("analyze", runs, probes)) return 2;
  if (!runs.empty()) std::fputs(FormatReport(runs, format).c_str(), stdout);
  // A blank line separates the two tables; the check above leaves only table output able to reach
  // it.
  if (!runs.empty() && !probes.empty()) std::fputs("\n", stdout);
  // Gets the format as the user gave it, so --wide does not alter the probe report.
  if (!probes.empty()) std::fputs(FormatProbeReport(probes, o.format).c_str(), stdout);
  return ok ? 0 : 1;
}

// Draws all files into one picture, as a step plot or a Bode plot depending on their kind. Files
// that fail are left out of it, and the status is then 1 although a picture was written.
int RunPlotCommand(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, true, &o, &error)) {
    std::fprintf(stderr, "kineta plot: %s (see kineta plot --help)\n", error.c_str());
    return 2;
  }
  if (o.help) {
    std::printf(
        "usage: kineta plot FILE... -o OUT.png|OUT.svg [--window MS] [--journal FILE]\n"
        "                   [--storage DIR]\n"
        "Measured (solid) and reference (dashed) angle over time from the reference\n"
        "change, each run's settling band dotted, PWM duty below; one colour per\n"
        "file, the legend giving each run's overshoot and settling. --window MS\n"
        "shows MS after t = 0 (default: three times the slowest settling, the\n"
        "whole recording when none settled).\n\n%s",
        kMetricsHelp);
    return 0;
  }
  // Done before any data file is read, so an output that cannot be used is reported at once.
  if (!CheckPlotOutput(o.output, &error)) {
    std::fprintf(stderr, "kineta plot: %s\n", error.c_str());
    return 2;
  }
  std::vector<AnalyzedRun> runs;
  std::vector<ProbeAnalysis> probes;
  const bool ok = AnalyzeFiles("plot", o, &runs, &probes);
  // Refused whatever the options, since one picture cannot hold both kinds. Past the next check
  // exactly one list has entries, which is what the choice of renderer relies on.
  if (RefuseMixedKinds("plot", runs, probes)) return 2;
  // Each file has already had its own message, so nothing more is printed.
  if (runs.empty() && probes.empty()) return 1;
  std::signal(SIGPIPE, SIG_IGN);  // a gnuplot that dies early must not kill us
  // --window reaches only the step plot; for probe files it is accepted and not used.
  if (!(probes.empty() ? RenderPlot(runs, o.output, o.windowMs, &error)
                       : RenderBodePlot(probes, o.output, &error))) {
    std::fprintf(stderr, "kineta plot: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "kineta plot: wrote %s\n", o.output.c_str());
  return ok ? 0 : 1;
}

}  // namespace tools
