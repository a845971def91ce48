/*
 * Renders analyzed runs as an aligned table, CSV or JSON text. All three renderers walk the same
 * column list, which pairs each heading with a function that formats one cell as a string, so a
 * metric is chosen and rounded in one place. In a numeric column an empty string means the metric
 * does not apply to that run: the table and CSV leave it blank and JSON writes null. The table and
 * JSON renderers tell text columns from numeric ones by position alone.
 */
#include "tools/metrics_report.h"

#include <algorithm>
#include <cstdio>

namespace tools {
namespace {

struct Column {
  const char* name;
  std::string (*value)(const AnalyzedRun&);
};

std::string Fixed(double value, int decimals) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// AnalyzeStep measures rise and overshoot only after the joint has answered the step, which just
// these two verdicts imply.
bool HasShape(const StepMetrics& m) {
  return m.verdict == StepVerdict::kSettled || m.verdict == StepVerdict::kNotSettled;
}

// Without a step the values scaled by its size stay at their default of 0, which would read as a
// perfect result, so the columns are blanked instead.
bool HasStep(const StepMetrics& m) {
  return m.verdict != StepVerdict::kNoStep;
}

// A negative value marks a metric that was not measured, so -1 gives an empty cell even when
// `present` is true, while 0 still prints as "0.0".
std::string Optional(bool present, double value, int decimals) {
  return present && value >= 0 ? Fixed(value, decimals) : "";
}

// Order matters: Table and Json treat the first two columns and the last as text, so a new numeric
// column has to go between them.
const Column kColumns[] = {
    {"file", [](const AnalyzedRun& r) { return r.file; }},
    {"run", [](const AnalyzedRun& r) { return r.run; }},
    {"start_deg", [](const AnalyzedRun& r) { return Fixed(r.metrics.startDeg, 2); }},
    {"target_deg", [](const AnalyzedRun& r) { return Fixed(r.metrics.targetDeg, 2); }},
    {"final_deg", [](const AnalyzedRun& r) { return Fixed(r.metrics.finalDeg, 2); }},
    {"rise_ms",
     [](const AnalyzedRun& r) { return Optional(HasShape(r.metrics), r.metrics.riseMs, 1); }},
    {"overshoot_pct",
     [](const AnalyzedRun& r) { return Optional(HasShape(r.metrics), r.metrics.overshootPct, 1); }},
    {"settling_ms",
     [](const AnalyzedRun& r) {
       return Optional(r.metrics.verdict == StepVerdict::kSettled, r.metrics.settlingMs, 1);
     }},
    {"sse_deg", [](const AnalyzedRun& r) { return Fixed(r.metrics.sseDeg, 3); }},
    {"sse_pct",
     [](const AnalyzedRun& r) { return HasStep(r.metrics) ? Fixed(r.metrics.ssePct, 2) : ""; }},
    {"iae_ms",
     [](const AnalyzedRun& r) { return HasStep(r.metrics) ? Fixed(r.metrics.iaeMs, 1) : ""; }},
    {"itae_ms_s",
     [](const AnalyzedRun& r) { return HasStep(r.metrics) ? Fixed(r.metrics.itaeMsS, 2) : ""; }},
    {"peak_pwm", [](const AnalyzedRun& r) { return std::to_string(r.metrics.peakPwm); }},
    {"saturated_pct", [](const AnalyzedRun& r) { return Fixed(r.metrics.saturationPct, 1); }},
    {"verdict", [](const AnalyzedRun& r) { return std::string(VerdictText(r.metrics.verdict)); }},
};

// Works in two passes, because padding needs the widest cell of each column, heading included,
// before the first row is written.
std::string Table(const std::vector<AnalyzedRun>& runs) {
  std::vector<size_t> widths;
  for (const Column& c : kColumns) {
    size_t w = std::string(c.name).size();
    for (const AnalyzedRun& r : runs) w = std::max(w, c.value(r).size());
    widths.push_back(w);
  }
  std::string out;
  auto row = [&](auto cell) {
    for (size_t i = 0; i < std::size(kColumns); ++i) {
      std::string text = cell(kColumns[i]);
      const bool left = i < 2 || i + 1 == std::size(kColumns);
      // The subtraction cannot wrap below zero, since the width is the maximum over these same
      // strings.
      const std::string pad(widths[i] - text.size(), ' ');
      out += left ? text + pad : pad + text;
      if (i + 1 < std::size(kColumns)) out += "  ";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
  };
  row([](const Column& c) { return std::string(c.name); });
  for (const AnalyzedRun& r : runs) row([&](const Column& c) { return c.value(r); });
  return out;
}

// Quotes a field only when it holds a comma, quote or line feed, and doubles inner quotes: a"b,c
// becomes "a""b,c".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + "\"";
}

std::string Csv(const std::vector<AnalyzedRun>& runs) {
  std::string out;
  // Separator and field are appended apart: GCC 12 at -O2 takes the
  // const char* + std::string form for an overlapping memcpy (-Werror=restrict).
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    if (i) out += ',';
    out += kColumns[i].name;
  }
  out += '\n';
  for (const AnalyzedRun& r : runs) {
    for (size_t i = 0; i < std::size(kColumns); ++i) {
      if (i) out += ',';
      out += CsvField(kColumns[i].value(r));
    }
    out += '\n';
  }
  return out;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // The loop variable is unsigned so that UTF-8 bytes from 0x80 up do not turn negative and pass
  // the control character test below.
  for (unsigned char ch : text) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", ch);
      out += buffer;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

std::string Json(const std::vector<AnalyzedRun>& runs) {
  std::string out = "[\n";
  for (size_t n = 0; n < runs.size(); ++n) {
    out += "  {";
    for (size_t i = 0; i < std::size(kColumns); ++i) {
      const std::string value = kColumns[i].value(runs[n]);
      const bool text = i < 2 || i + 1 == std::size(kColumns);
      out += (i ? ", " : "") + JsonString(kColumns[i].name) + ": ";
      // Numeric cells are already formatted digits and go in unquoted.
      out += text ? JsonString(value) : (value.empty() ? "null" : value);
    }
    out += n + 1 < runs.size() ? "},\n" : "}\n";
  }
  return out + "]\n";
}

}  // namespace

std::string FormatReport(const std::vector<AnalyzedRun>& runs, ReportFormat format) {
  switch (format) {
    case ReportFormat::kTable:
      return Table(runs);
    case ReportFormat::kCsv:
      return Csv(runs);
    case ReportFormat::kJson:
      return Json(runs);
  }
  return "";
}

}  // namespace tools
