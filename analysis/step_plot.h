#pragma once
// Plots recorded steps with gnuplot: measured (solid) and reference (dashed)
// angle against time in the upper panel, with each run's settling band dotted,
// PWM duty in % in the lower one; one colour per file, t = 0 at each run's
// reference change, the legend beside the traces naming each file with its
// run, overshoot and settling time (and the requested target when the robot
// clamped it), the title naming the joints.

#include <string>
#include <vector>

#include "analysis/analyzed_run.h"

namespace tools {

enum class PlotFormat { kPng, kSvg };

// Picks the format from the output name (.png or .svg); false for anything else.
[[nodiscard]] bool PlotFormatFor(const std::string& output, PlotFormat* format);

// Whether a plot can be written to `output`: its name picks a format and the
// file can be opened for writing. Checked before any work, so an unwritable
// path is told in one line instead of after gnuplot has run. Leaves no file
// behind that was not there.
[[nodiscard]] bool CheckPlotOutput(const std::string& output, std::string* error);

// The gnuplot script; every path and label is quoted for gnuplot, so no file
// name can change what the script does.
// `windowMs` is the time shown after t = 0; 0 picks it: three times the
// slowest settling, or the whole recording when no run settled.
std::string BuildPlotScript(const std::vector<AnalyzedRun>& runs, const std::string& output,
                            PlotFormat format, double windowMs = 0);

// The time shown after t = 0 when none is asked for.
double DefaultWindowMs(const std::vector<AnalyzedRun>& runs);

// Runs gnuplot (found on PATH, no shell involved) with the script on its input.
[[nodiscard]] bool RenderPlot(const std::vector<AnalyzedRun>& runs, const std::string& output,
                              double windowMs, std::string* error);

}  // namespace tools
