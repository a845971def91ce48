#pragma once
// Plots recorded steps with gnuplot: measured (solid) and reference (dashed)
// angle against time in the upper panel, PWM duty in % in the lower one, one
// colour per file, the legend naming each file with its run, overshoot and
// settling time.

#include <string>
#include <vector>

#include "tools/metrics_report.h"

namespace tools {

enum class PlotFormat { kPng, kSvg };

// Picks the format from the output name (.png or .svg); false for anything else.
[[nodiscard]] bool PlotFormatFor(const std::string& output, PlotFormat* format);

// The gnuplot script; every path and label is quoted for gnuplot, so no file
// name can change what the script does.
std::string BuildPlotScript(const std::vector<AnalyzedRun>& runs, const std::string& output,
                            PlotFormat format);

// Runs gnuplot (found on PATH, no shell involved) with the script on its input.
[[nodiscard]] bool RenderPlot(const std::vector<AnalyzedRun>& runs, const std::string& output,
                              std::string* error);

}  // namespace tools
