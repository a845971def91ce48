#pragma once
// Writes analysed probe files (probe_analysis.h) as text tables, CSV or JSON.
// Table: a heading line per file (its test, joint and gains when known), the
// response's rows, then the summary; for a relay the oscillation and the
// rules' gain words. CSV: one row per response point of every file,
//   file,test,freq_hz,gain_db,phase_deg,residual_pct,coherence
// and for relay files one row per rule,
//   file,test,tu_s,a_deg,d_deg,ku,switch_delay_frames,p_ultimate,rule,p,i,d,
//   kp_duty_per_rad,ti_s,td_s
// JSON: an array, one object per file with everything, a figure that does
// not apply null.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/metrics_report.h"
#include "analysis/probe_analysis.h"

namespace tools {

std::string FormatProbeReport(const std::vector<ProbeAnalysis>& runs, ReportFormat format);

// One analysed file as the JSON format gives it (one element of its array).
nlohmann::ordered_json ProbeJson(const ProbeAnalysis& run);

// "P/I/D 16/0/0" or "" when the gains are not known.
std::string ProbeGainsLabel(const ProbeContext& context);

}  // namespace tools
