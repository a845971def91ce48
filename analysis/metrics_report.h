#pragma once
// Writes analysed runs (analyzed_run.h) as an aligned table, CSV or JSON.
// CSV and JSON carry every column, in this order:
//   file joint p i d p_shift i_shift d_shift requested_deg target_deg start_deg
//   final_deg rise_ms overshoot_pct settling_ms sse_deg iae_ms itae_ms_s
//   peak_pwm saturated_pct hunt_pp_deg duty_mean_pct duty_reversals_per_s
//   verdict flags
// with, before verdict, holding_nm peak_nm torque_from when a run's loads came
// from the body (body and rig runs; test_loads.h), the others' from their duty.
// A figure that does not apply (no label, or a verdict without it) is empty in
// CSV and null in JSON. The default table fits about 120 columns: the figures
// a tuner compares (the column runs are ranked by among them), file names
// without their common folder, and each run's flags on a line below; the wide
// table has every column.

#include <string>
#include <vector>

#include "analysis/analyzed_run.h"

namespace tools {

enum class ReportFormat { kTable, kWideTable, kCsv, kJson };

// `rankColumn`: the column the runs are ranked by, shown in the default table
// (itae_ms_s unless a sweep or search ranks by another).
std::string FormatReport(const std::vector<AnalyzedRun>& runs, ReportFormat format,
                         const std::string& rankColumn = "itae_ms_s");

}  // namespace tools
