/*
 * Implements the analyze and plot commands, which share option parsing, file loading and the
 * metrics help. Each parses its words into Options, answers a help request, then lets AnalyzeFiles
 * build one AnalyzedRun per readable file. Analyze prints these as a report on stdout, while plot
 * passes them to RenderPlot. Status 2 means a usage error, 1 that a file or the plot failed, and 0
 * that all went well.
 */
#include "tools/tool_commands.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/metrics_report.h"
#include "tools/run_journal.h"
#include "tools/step_plot.h"
#include "tools/step_record.h"

namespace tools {
namespace {

// Printed through a %s argument, never as the format itself, so its percent signs stay single. The
// thresholds are plain text here and must be changed by hand along with the analysis.
const char kMetricsHelp[] =
    "Metrics (frames are 8 ms apart; t = 0 when the reference reaches its final value):\n"
    "  start_deg      measured angle just before the reference steps\n"
    "  target_deg     final value of the reference column\n"
    "  final_deg      mean measured angle of the last 16 frames (128 ms)\n"
    "  rise_ms        10 % to 90 % of the move made (final - start), interpolated\n"
    "  overshoot_pct  largest excursion beyond final, in % of the move\n"
    "  settling_ms    time after which the angle stays within the band around final;\n"
    "                 band = max(2 % of the step, 3 x measured noise, 2 encoder counts)\n"
    "  sse_deg/_pct   steady-state error target - final, in degrees and % of the step\n"
    "  iae_ms         integral of |target - angle| dt divided by the step, in ms\n"
    "  itae_ms_s      integral of t |target - angle| dt divided by the step, in ms*s\n"
    "  peak_pwm       largest |PWM| (full scale 32767)\n"
    "  saturated_pct  share of frames with |PWM| >= 99 % of full scale\n"
    "  verdict        settled | not settled (band left again in the last 16 frames) |\n"
    "                 no response (moved under 10 % of the step) | no step (under 2 counts)\n"
    "Runs are labelled with joint, gains and target from the run journal that kineta\n"
    "keeps beside its storage folder (DIR.journal).\n";

// Filled by ParseOptions for both commands: only plot accepts an output, only analyze a format.
struct Options {
  std::vector<std::string> files;
  std::string output;
  std::string journal;
  ReportFormat format = ReportFormat::kTable;
  bool help = false;
};

bool ParseFormat(const std::string& text, ReportFormat* format) {
  static const std::map<std::string, ReportFormat> kFormats = {
      {"table", ReportFormat::kTable}, {"csv", ReportFormat::kCsv}, {"json", ReportFormat::kJson}};
  auto it = kFormats.find(text);
  // An unknown name leaves *format as it was. Matching is exact, so "CSV" is refused.
  if (it == kFormats.end()) return false;
  *format = it->second;
  return true;
}

// Returns false with a message on a bad option.
bool ParseOptions(int argc, char** argv, bool plot, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next word as the option's value and moves the loop index past it, even when that
    // word starts with '-'.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = "option " + arg + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      o->help = true;
    } else if (arg == "--journal") {
      if (!value(&o->journal)) return false;
    } else if (!plot && arg == "--format") {
      // Reached only for analyze; under plot, --format ends up in the unknown option branch.
      std::string f;
      if (!value(&f)) return false;
      if (!ParseFormat(f, &o->format)) {
        *error = "unknown format '" + f + "' (table, csv or json)";
        return false;
      }
    } else if (plot && (arg == "-o" || arg == "--output")) {
      if (!value(&o->output)) return false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + arg;
      return false;
    } else {
      // A lone "-" also lands here and is taken as a file name, since the option test asks for
      // more than one character.
      o->files.push_back(arg);
    }
  }
  // Help needs no files or output, so it returns before those checks. All words have been parsed
  // by now, so a bad option still wins over --help.
  if (o->help) return true;
  if (o->files.empty()) {
    *error = "no data file given";
    return false;
  }
  if (plot && o->output.empty()) {
    *error = "no output given (-o OUT.png or OUT.svg)";
    return false;
  }
  return true;
}

std::string RunLabel(const std::string& file, const std::string& journalOption) {
  // An explicit --journal applies to all files; otherwise each data file leads to its own journal.
  const std::string journal = journalOption.empty() ? JournalPathOfDataFile(file) : journalOption;
  if (journal.empty()) return "";
  const std::vector<JournalEntry> entries = LoadJournal(journal);
  const JournalEntry* entry = FindLatestEntry(entries, file);
  // No journal or no matching entry gives an empty label, and the plot legend then drops the
  // parentheses.
  return entry == nullptr ? "" : DescribeRun(entry->context);
}

// Loads and analyses every file; reports unreadable ones on stderr.
bool AnalyzeFiles(const char* command, const Options& o, std::vector<AnalyzedRun>* runs) {
  // One unreadable file does not stop the others: it is reported and skipped, and the false result
  // later turns the exit status into 1.
  bool ok = true;
  for (const std::string& file : o.files) {
    // Declared inside the loop, so no frames carry over from the previous file.
    StepRecord record;
    std::string error;
    if (!LoadStepRecord(file, &record, &error)) {
      std::fprintf(stderr, "kineta %s: %s: %s\n", command, file.c_str(), error.c_str());
      ok = false;
      continue;
    }
    runs->push_back({file, RunLabel(file, o.journal), AnalyzeStep(record.frames)});
  }
  return ok;
}

}  // namespace

int RunAnalyzeCommand(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, false, &o, &error)) {
    std::fprintf(stderr, "kineta analyze: %s (see kineta analyze --help)\n", error.c_str());
    return 2;
  }
  if (o.help) {
    std::printf(
        "usage: kineta analyze [--format table|csv|json] [--journal FILE] FILE...\n"
        "One row of step response metrics per data file.\n\n%s",
        kMetricsHelp);
    return 0;
  }
  std::vector<AnalyzedRun> runs;
  const bool ok = AnalyzeFiles("analyze", o, &runs);
  // When no file could be loaded, stdout stays empty and only the messages on stderr remain.
  if (!runs.empty()) std::fputs(FormatReport(runs, o.format).c_str(), stdout);
  return ok ? 0 : 1;
}

int RunPlotCommand(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, true, &o, &error)) {
    std::fprintf(stderr, "kineta plot: %s (see kineta plot --help)\n", error.c_str());
    return 2;
  }
  if (o.help) {
    std::printf(
        "usage: kineta plot FILE... -o OUT.png|OUT.svg [--journal FILE]\n"
        "Measured (solid) and reference (dashed) angle over time, PWM duty below;\n"
        "one colour per file, the legend giving each run's overshoot and settling.\n\n%s",
        kMetricsHelp);
    return 0;
  }
  PlotFormat format;
  // Tested before any file is read, so a bad output name fails at once with the usage status. The
  // format found is not passed on, because RenderPlot derives it again.
  if (!PlotFormatFor(o.output, &format)) {
    std::fprintf(stderr, "kineta plot: %s: the output must end in .png or .svg\n",
                 o.output.c_str());
    return 2;
  }
  std::vector<AnalyzedRun> runs;
  const bool ok = AnalyzeFiles("plot", o, &runs);
  // AnalyzeFiles has already reported each failed file, so nothing more is printed.
  if (runs.empty()) return 1;
  std::signal(SIGPIPE, SIG_IGN);  // a gnuplot that dies early must not kill us
  // With SIGPIPE ignored, a write to a dead gnuplot returns an error here and ends the write loop,
  // and the exit status then decides the result.
  if (!RenderPlot(runs, o.output, &error)) {
    std::fprintf(stderr, "kineta plot: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "kineta plot: wrote %s\n", o.output.c_str());
  // The plot may exist and the status still be 1, when some of the files could not be loaded.
  return ok ? 0 : 1;
}

}  // namespace tools
