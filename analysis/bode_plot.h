#pragma once
// Bode plots of probe runs with gnuplot: gain in dB (upper panel) and phase
// in degrees (lower) over log frequency, one colour per run, several runs
// overlaid, each labelled by its gains (or its file when they are not
// known) and its bandwidth, the −3 dB line dotted. The points are written
// into the script itself, so no file is read twice and no name can change
// what the script does.

#include <string>
#include <vector>

#include "analysis/probe_analysis.h"
#include "analysis/step_plot.h"

namespace tools {

std::string BuildBodeScript(const std::vector<ProbeAnalysis>& runs, const std::string& output,
                            PlotFormat format);

// The legend of one run: "P/I/D 16/0/0: bandwidth 7.9 Hz, peak 1.2 dB".
std::string BodeLegend(const ProbeAnalysis& run);

// Checks `output` as step plots do, then draws the runs that have a
// response (relay runs have none and are left out; false if none is left).
[[nodiscard]] bool RenderBodePlot(const std::vector<ProbeAnalysis>& runs, const std::string& output,
                                  std::string* error);

}  // namespace tools
