/*
 * Turns analysed probe runs into one gnuplot script and hands it to RunGnuplot. RenderBodePlot
 * filters the runs, then BuildBodeScript writes each run's points as a numbered data block ahead
 * of the two plot commands that refer to it by that number. The position in the list also picks
 * the colour, so a run looks the same in both panels.
 */
#include "analysis/bode_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/gnuplot_run.h"
#include "analysis/probe_report.h"

namespace tools {
namespace {

// The palette wraps: a ninth run gets the first colour again.
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                "#ff7f0e", "#17becf", "#8c564b", "#e377c2"};

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Figure(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string DataBlock(const ProbeAnalysis& run, size_t index) {
  std::string block = "$run" + std::to_string(index) + " << EOD\n";
  for (const FrequencyPoint& p : run.points) {
    char line[96];
    std::snprintf(line, sizeof line, "%.6g %.6g %.6g\n", p.frequencyHz, p.gainDb, p.phaseDeg);
    block += line;
  }
  return block + "EOD\n";
}

// Column 2 of a data block is the gain and column 3 the phase. Only the gain panel is titled, so
// it alone carries the legend and the −3 dB line.
std::string Series(const std::vector<ProbeAnalysis>& runs, int column, bool titled) {
  std::string plot = "plot ";
  for (size_t i = 0; i < runs.size(); ++i) {
    // A backslash at the line's end keeps the whole list one plot command.
    if (i > 0) plot += ", \\\n     ";
    plot += "$run" + std::to_string(i) + " using 1:" + std::to_string(column) +
            " with linespoints lw 2 pt 7 ps 0.6 lc rgb '" + kColours[i % std::size(kColours)] +
            "' " + (titled ? "title " + GnuplotQuote(BodeLegend(runs[i])) : "notitle");
  }
  if (titled) {
    plot += ", \\\n     -3 with lines lw 1 dt 3 lc rgb '#555555' title '-3 dB'";
  }
  return plot + "\n";
}

void FrequencySpan(const std::vector<ProbeAnalysis>& runs, double* low, double* high) {
  *low = 1e9;
  *high = 0;
  for (const ProbeAnalysis& run : runs) {
    for (const FrequencyPoint& p : run.points) {
      *low = std::min(*low, p.frequencyHz);
      *high = std::max(*high, p.frequencyHz);
    }
  }
  // A single frequency would give an empty range: one point at 5 Hz is widened to 5 to 10 Hz.
  if (*high <= *low) *high = *low * 2;
}

std::string TitleFor(const std::vector<ProbeAnalysis>& runs) {
  std::vector<std::string> joints;
  for (const ProbeAnalysis& run : runs) {
    const std::string& joint = run.context.joint;
    if (joint.empty() || std::find(joints.begin(), joints.end(), joint) != joints.end()) continue;
    joints.push_back(joint);
  }
  std::string title = "Closed-loop frequency response";
  for (size_t n = 0; n < joints.size(); ++n) title += (n == 0 ? " of " : ", ") + joints[n];
  return title;
}

}  // namespace

std::string BodeLegend(const ProbeAnalysis& run) {
  const std::string gains = ProbeGainsLabel(run.context);
  std::string text = gains.empty() ? BaseName(run.file) : gains;
  const FrequencySummary& s = run.summary;
  // The last point is taken as the highest frequency, which needs points in ascending order, as
  // UnwrapPhases leaves them.
  const double highest = run.points.empty() ? 0 : run.points.back().frequencyHz;
  text += s.hasBandwidth ? ": bandwidth " + Figure("%.3g", s.bandwidthHz) + " Hz"
                         : ": bandwidth above " + Figure("%.3g", highest) + " Hz";
  if (s.hasPeak) text += ", peak " + Figure("%.1f", s.peakDb) + " dB";
  return text;
}

std::string BuildBodeScript(const std::vector<ProbeAnalysis>& runs, const std::string& output,
                            PlotFormat format) {
  double low = 0, high = 0;
  FrequencySpan(runs, &low, &high);
  std::string s;
  s += format == PlotFormat::kPng
           ? "set terminal pngcairo size 1200,820 noenhanced font 'Sans,10'\n"
           : "set terminal svg size 1200,820 dynamic noenhanced font 'Sans,10'\n";
  s += "set output " + GnuplotQuote(output) + "\n";
  for (size_t i = 0; i < runs.size(); ++i) s += DataBlock(runs[i], i);
  // Fixed side margins line up the two panels' frequency axes whatever the width of their tick
  // labels.
  s += "set logscale x\nset grid xtics mxtics ytics\nset lmargin 12\nset rmargin 4\n";
  s += "set xtics (0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 20, 50)\n";
  // The axis is logarithmic, so a factor of 1.1 at either end gives equal margins: 1 to 20 Hz
  // becomes 0.909091 to 22.
  s += "set xrange [" + Figure("%.6g", low / 1.1) + ":" + Figure("%.6g", high * 1.1) + "]\n";
  s += "set multiplot layout 2,1 title " + GnuplotQuote(TitleFor(runs)) + " noenhanced\n";
  // The upper panel takes 0.38 to 0.98 of the height and the lower one 0 to 0.38, so they do not
  // overlap.
  s += "set size 1,0.6\nset origin 0,0.38\n";
  s += "set ylabel 'gain [dB]'\nset format x ''\n";
  // One legend row for each run and one for the −3 dB line.
  s += "set key outside top center horizontal maxrows " + std::to_string(runs.size() + 1) +
       " box opaque\n";
  s += Series(runs, 2, true);
  s += "set size 1,0.38\nset origin 0,0\nunset key\n";
  s += "set ylabel 'phase [deg]'\nset xlabel 'frequency [Hz]'\nset format x '%g'\n";
  s += Series(runs, 3, false);
  // The bare "set output" closes the picture file.
  s += "unset multiplot\nset output\n";
  return s;
}

bool RenderBodePlot(const std::vector<ProbeAnalysis>& runs, const std::string& output,
                    std::string* error) {
  if (!CheckPlotOutput(output, error)) return false;
  PlotFormat format;
  if (!PlotFormatFor(output, &format)) return false;
  std::vector<ProbeAnalysis> drawn;
  for (const ProbeAnalysis& run : runs) {
    if (!run.points.empty()) drawn.push_back(run);
  }
  if (drawn.empty()) {
    *error = "no run with a frequency response to draw (a relay test has none)";
    return false;
  }
  return RunGnuplot(BuildBodeScript(drawn, output, format), output, error);
}

}  // namespace tools
