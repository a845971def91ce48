/*
 * Builds a gnuplot script that draws analysed runs in two stacked panels and has gnuplot render it
 * to a PNG or SVG. RenderPlot checks the output path, takes the format from its suffix, assembles
 * the script as one string and hands it to RunGnuplot. The script names the data files and gnuplot
 * reads their columns itself; memory supplies the metrics, such as onset, final angle and band.
 * The panels are tied together by a run's position in the vector, which picks its colour, and by
 * one x range set for both.
 */
#include "analysis/step_plot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "analysis/gnuplot_run.h"

namespace tools {
namespace {

// Indexed modulo the table's size, so a ninth run (index 8) gets the first colour again.
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                "#ff7f0e", "#17becf", "#8c564b", "#e377c2"};

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `withOrigin`: the runs came from different robots, so each legend says which.
std::string LegendFor(const AnalyzedRun& run, bool withOrigin) {
  std::string text = BaseName(run.file);
  const std::string description = run.labelled ? DescribeRun(run.label) : "";
  if (!description.empty()) text += " (" + description + ")";
  if (withOrigin) {
    const std::string origin = DescribeOrigin(run.origin);
    text += " [" + (origin.empty() ? std::string("robot not journalled") : origin) + "]";
  }
  const StepMetrics& m = run.metrics;
  char buffer[128];
  // Settled and chattering also pass HasShape, so they are tested before it; what reaches that
  // branch is hunting or not settled, which have an overshoot but a settlingMs still at -1.
  if (m.verdict == StepVerdict::kSettled) {
    std::snprintf(buffer, sizeof buffer, ": OS %.1f %%, settles in %.0f ms", m.overshootPct,
                  m.settlingMs);
  } else if (m.verdict == StepVerdict::kChattering) {
    std::snprintf(buffer, sizeof buffer, ": OS %.1f %%, settles in %.0f ms but chattering",
                  m.overshootPct, m.settlingMs);
  } else if (HasShape(m.verdict)) {
    std::snprintf(buffer, sizeof buffer, ": OS %.1f %%, %s", m.overshootPct,
                  VerdictText(m.verdict));
  } else {
    std::snprintf(buffer, sizeof buffer, ": %s", VerdictText(m.verdict));
  }
  text += buffer;
  if ((m.flags & kFlagClamped) != 0) {
    std::snprintf(buffer, sizeof buffer, "; clamped, %.1f deg requested", run.label.requestedDeg);
    text += buffer;
  }
  return text;
}

// Time of each frame from the run's t = 0, in ms.
std::string TimeOf(const AnalyzedRun& run) {
  char buffer[64];
  // $0 is gnuplot's record counter, starting at 0. With 8 ms frames and the new reference first
  // shown in frame 40, onsetMs is 39 * 8 = 312, and frame 39 lands on t = 0.
  std::snprintf(buffer, sizeof buffer, "($0*%g-%g)", kFrameMs, run.metrics.onsetMs);
  return buffer;
}

std::string Number(double value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.6f", value);
  return buffer;
}

std::string AngleSeries(const std::vector<AnalyzedRun>& runs) {
  const bool withOrigin = OriginsDiffer(runs);
  std::string plot = "plot ";
  for (size_t i = 0; i < runs.size(); ++i) {
    const AnalyzedRun& run = runs[i];
    const std::string colour = kColours[i % std::size(kColours)];
    const std::string file = GnuplotQuote(run.file);
    if (i > 0) plot += ", \\\n     ";
    plot += file + " using " + TimeOf(run) + ":1 with lines lw 2 lc rgb '" + colour + "' title " +
            GnuplotQuote(LegendFor(run, withOrigin));
    // fsteps draws the change in y before the change in x, so the jump between frames 39 and 40
    // appears at frame 39's time, which is t = 0; plain steps would show it one frame late.
    plot += ", \\\n     " + file + " using " + TimeOf(run) + ":2 with fsteps lw 1 dt 2 lc rgb '" +
            colour + "' notitle";
    if (!HasShape(run.metrics.verdict)) continue;
    for (double side : {1.0, -1.0}) {
      // A final angle of 30 with a band of 0.6 gives lines at 30.6 and 29.4; 1/0 is undefined to
      // gnuplot, which leaves them undrawn before t = 0.
      const double edge = run.metrics.finalDeg + side * run.metrics.bandDeg;
      plot += ", \\\n     (x >= 0 ? " + Number(edge) + " : 1/0) with lines lw 1 dt 3 lc rgb '" +
              colour + "' notitle";
    }
  }
  // One neutral legend entry explains the line styles of every run.
  plot +=
      ", \\\n     NaN with lines lw 1 dt 2 lc rgb '#555555' "
      "title 'reference (dashed), settling band (dotted)'";
  return plot + "\n";
}

std::string PwmSeries(const std::vector<AnalyzedRun>& runs) {
  std::string plot = "plot ";
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string colour = kColours[i % std::size(kColours)];
    if (i > 0) plot += ", \\\n     ";
    // 32767 / 327.67 is 100, so full scale reads 100 %, with the sign kept.
    plot += GnuplotQuote(runs[i].file) + " using " + TimeOf(runs[i]) +
            ":($3/327.67) with lines lw 1.5 lc rgb '" + colour + "' notitle";
  }
  return plot + "\n";
}

// "Step response of RFLEG_J1" or "... of RFLEG_J1, LFLEG_J2".
std::string TitleFor(const std::vector<AnalyzedRun>& runs) {
  std::vector<std::string> joints;
  for (const AnalyzedRun& run : runs) {
    const std::string joint = JointLabel(run.label);
    // Joints are named once, in order of first appearance; if no run has a joint label, the title
    // stays "Step response".
    if (joint.empty() || std::find(joints.begin(), joints.end(), joint) != joints.end()) continue;
    joints.push_back(joint);
  }
  std::string title = "Step response";
  for (size_t n = 0; n < joints.size(); ++n) title += (n == 0 ? " of " : ", ") + joints[n];
  return title;
}

// Earliest and latest time over all runs, from their t = 0.
void TimeSpan(const std::vector<AnalyzedRun>& runs, double* first, double* last) {
  *first = 0;
  *last = 0;
  for (const AnalyzedRun& run : runs) {
    *first = std::min(*first, -run.metrics.onsetMs);
    // The first frame lies at 0, so 256 frames of 8 ms end at 2040 ms, not 2048. Converting the
    // count to double first keeps a run of no frames from wrapping around.
    const double end = static_cast<double>(run.metrics.frames) * kFrameMs - kFrameMs;
    *last = std::max(*last, end - run.metrics.onsetMs);
  }
}

}  // namespace

bool PlotFormatFor(const std::string& output, PlotFormat* format) {
  auto endsWith = [&](const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The strict comparison refuses a bare ".png" with no name before it; the match is
    // case-sensitive.
    return output.size() > n && output.compare(output.size() - n, n, suffix) == 0;
  };
  if (endsWith(".png")) {
    *format = PlotFormat::kPng;
    return true;
  }
  if (endsWith(".svg")) {
    *format = PlotFormat::kSvg;
    return true;
  }
  return false;
}

double DefaultWindowMs(const std::vector<AnalyzedRun>& runs) {
  // -1 means no run settled. A settling time of 0 is a real result and leads to the ten-frame
  // minimum below.
  double slowest = -1;
  for (const AnalyzedRun& run : runs) {
    if (HasSettlingTime(run.metrics.verdict)) {
      slowest = std::max(slowest, run.metrics.settlingMs);
    }
  }
  double first = 0, last = 0;
  TimeSpan(runs, &first, &last);
  if (slowest < 0) return last;
  // Three settling times show the transient and enough of the rest to trust it.
  return std::min(last, std::max(3.0 * slowest, 10.0 * kFrameMs));
}

std::string BuildPlotScript(const std::vector<AnalyzedRun>& runs, const std::string& output,
                            PlotFormat format, double windowMs) {
  double first = 0, last = 0;
  TimeSpan(runs, &first, &last);
  const double window = windowMs > 0 ? windowMs : DefaultWindowMs(runs);
  // A few frames before the step show where the joint started.
  const double from = std::max(first, -4 * kFrameMs);
  std::string s;
  s += format == PlotFormat::kPng
           ? "set terminal pngcairo size 1200,820 noenhanced font 'Sans,10'\n"
           : "set terminal svg size 1200,820 dynamic noenhanced font 'Sans,10'\n";
  s += "set output " + GnuplotQuote(output) + "\n";
  s += "set datafile separator '\\t'\n";
  // Fixed margins keep the time axes of both panels aligned, however wide their tick labels are.
  s += "set grid\nset lmargin 12\nset rmargin 4\n";
  s += "set xrange [" + Number(from) + ":" + Number(window) + "]\n";
  s += "set multiplot layout 2,1 title " + GnuplotQuote(TitleFor(runs)) + " noenhanced\n";
  // The upper panel leaves the canvas's top strip to the title.
  s += "set size 1,0.62\nset origin 0,0.34\n";
  // The empty x format hides the upper panel's time labels; it must be set back before the lower
  // panel is drawn.
  s += "set ylabel 'angle [deg]'\nset format x ''\n";
  // One row for each run's legend plus one for the entry explaining the line styles.
  s += "set key outside top center horizontal maxrows " + std::to_string(runs.size() + 1) +
       " box opaque\n";
  s += AngleSeries(runs);
  s += "set size 1,0.34\nset origin 0,0\n";
  s += "set ylabel 'PWM duty [%]'\nset xlabel 'time from the reference change [ms]'\n";
  s += "set format x '%g'\nset yrange [-105:105]\nunset key\n";
  s += PwmSeries(runs);
  // Setting the output to nothing makes gnuplot finish and close the image file.
  s += "unset multiplot\nset output\n";
  return s;
}

bool CheckPlotOutput(const std::string& output, std::string* error) {
  PlotFormat format;
  if (!PlotFormatFor(output, &format)) {
    *error = output + ": the output must end in .png or .svg";
    return false;
  }
  // O_NONBLOCK: a named pipe of that name must not stall the check.
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK;
  // O_EXCL tells a file made by this check from one already there. The second open has no O_TRUNC,
  // so an existing plot keeps its contents.
  int fd = open(output.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
  const bool created = fd >= 0;
  if (!created && errno == EEXIST) fd = open(output.c_str(), kFlags);
  if (fd < 0) {
    *error = output + ": cannot write it: " + std::strerror(errno);
    return false;
  }
  close(fd);
  if (created) unlink(output.c_str());
  return true;
}

bool RenderPlot(const std::vector<AnalyzedRun>& runs, const std::string& output, double windowMs,
                std::string* error) {
  if (!CheckPlotOutput(output, error)) return false;
  PlotFormat format;
  // CheckPlotOutput does not pass the format back, so it is worked out again from the same name.
  if (!PlotFormatFor(output, &format)) return false;
  return RunGnuplot(BuildPlotScript(runs, output, format, windowMs), output, error);
}

}  // namespace tools
