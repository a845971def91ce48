/*
 * Turns analysed runs into one string, as an aligned table, CSV or JSON. A column pairs a name
 * with a function that gives its cell as text for one run, and the formats share these functions,
 * so a figure is rounded alike in each of them. AllColumns sets the order for a report and
 * TableColumns cuts it down for the default table. JSON parses the text back into numbers, and an
 * empty cell stands for a figure that does not apply. FormatReport is the entry point and picks
 * the writer.
 */
#include "analysis/metrics_report.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace tools {
namespace {

enum class Kind { kText, kInteger, kNumber };

// `value` is a plain function pointer, so a column's lambda cannot capture anything: a cell
// depends on its run alone.
struct Column {
  const char* name;
  Kind kind;
  bool inNarrowTable;
  std::string (*value)(const AnalyzedRun&);  // "" when it does not apply
};

std::string Fixed(double value, int decimals) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// For figures that cannot be negative: a value below zero, or NaN, leaves the cell empty just as
// `present` being false does. Figure(true, -1, 1) gives "" and Figure(true, 4.26, 1) gives "4.3".
// Signed angles go through Fixed instead.
std::string Figure(bool present, double value, int decimals) {
  return present && value >= 0 ? Fixed(value, decimals) : "";
}

bool Stepped(const StepMetrics& m) {
  return m.verdict != StepVerdict::kNoStep && m.verdict != StepVerdict::kNotAStep &&
         m.verdict != StepVerdict::kTooShort;
}

// Wider than Stepped: a run with kNoStep or kNotAStep still shows its target, final angle and
// sse_deg, while its start angle and the figures of a step stay empty.
bool Measured(const StepMetrics& m) {
  return m.verdict != StepVerdict::kTooShort;
}

// `n` is not checked against the size of `gains`; the columns below pass 0 to 5.
std::string Gain(const AnalyzedRun& r, size_t n) {
  return r.labelled && r.label.hasGains ? std::to_string(r.label.gains[n]) : "";
}

// The order here is the order of the output. "file" must stay first, since Table finds it by its
// address, and "joint", "verdict" and "flags" are looked up by name: renaming one without its
// lookup would lose the p/i/d cell, the load columns or the JSON list of flags.
const Column kColumns[] = {
    {"file", Kind::kText, true, [](const AnalyzedRun& r) { return r.file; }},
    {"joint", Kind::kText, true, [](const AnalyzedRun& r) { return JointLabel(r.label); }},
    {"p", Kind::kInteger, false, [](const AnalyzedRun& r) { return Gain(r, 0); }},
    {"i", Kind::kInteger, false, [](const AnalyzedRun& r) { return Gain(r, 1); }},
    {"d", Kind::kInteger, false, [](const AnalyzedRun& r) { return Gain(r, 2); }},
    {"p_shift", Kind::kInteger, false, [](const AnalyzedRun& r) { return Gain(r, 3); }},
    {"i_shift", Kind::kInteger, false, [](const AnalyzedRun& r) { return Gain(r, 4); }},
    {"d_shift", Kind::kInteger, false, [](const AnalyzedRun& r) { return Gain(r, 5); }},
    {"requested_deg", Kind::kNumber, false,
     [](const AnalyzedRun& r) {
       // Fixed and not Figure, because a requested angle below zero is a real value that Figure
       // would blank.
       return r.labelled && r.label.hasTarget ? Fixed(r.label.requestedDeg, 2) : "";
     }},
    {"target_deg", Kind::kNumber, true,
     [](const AnalyzedRun& r) { return Measured(r.metrics) ? Fixed(r.metrics.targetDeg, 2) : ""; }},
    {"start_deg", Kind::kNumber, false,
     [](const AnalyzedRun& r) { return Stepped(r.metrics) ? Fixed(r.metrics.startDeg, 2) : ""; }},
    {"final_deg", Kind::kNumber, false,
     [](const AnalyzedRun& r) { return Measured(r.metrics) ? Fixed(r.metrics.finalDeg, 2) : ""; }},
    {"rise_ms", Kind::kNumber, false,
     [](const AnalyzedRun& r) { return Figure(HasShape(r.metrics.verdict), r.metrics.riseMs, 1); }},
    {"overshoot_pct", Kind::kNumber, true,
     [](const AnalyzedRun& r) {
       return Figure(HasShape(r.metrics.verdict), r.metrics.overshootPct, 1);
     }},
    {"settling_ms", Kind::kNumber, true,
     [](const AnalyzedRun& r) {
       return Figure(HasSettlingTime(r.metrics.verdict), r.metrics.settlingMs, 1);
     }},
    {"sse_deg", Kind::kNumber, true,
     [](const AnalyzedRun& r) { return Measured(r.metrics) ? Fixed(r.metrics.sseDeg, 3) : ""; }},
    {"iae_ms", Kind::kNumber, false,
     [](const AnalyzedRun& r) { return Figure(Stepped(r.metrics), r.metrics.iaeMs, 1); }},
    {"itae_ms_s", Kind::kNumber, false,
     [](const AnalyzedRun& r) { return Figure(Stepped(r.metrics), r.metrics.itaeMsS, 2); }},
    {"peak_pwm", Kind::kInteger, false,
     [](const AnalyzedRun& r) {
       return Stepped(r.metrics) ? std::to_string(r.metrics.peakPwm) : "";
     }},
    {"saturated_pct", Kind::kNumber, false,
     [](const AnalyzedRun& r) { return Figure(Stepped(r.metrics), r.metrics.saturatedPct, 1); }},
    {"hunt_pp_deg", Kind::kNumber, true,
     [](const AnalyzedRun& r) { return Figure(Stepped(r.metrics), r.metrics.huntPpDeg, 2); }},
    {"duty_mean_pct", Kind::kNumber, false,
     [](const AnalyzedRun& r) {
       return Figure(Stepped(r.metrics), r.metrics.finalMeanDutyPct, 1);
     }},
    {"duty_reversals_per_s", Kind::kNumber, false,
     [](const AnalyzedRun& r) {
       return Figure(Stepped(r.metrics), r.metrics.finalReversalsPerS, 1);
     }},
    {"verdict", Kind::kText, true,
     [](const AnalyzedRun& r) { return std::string(VerdictText(r.metrics.verdict)); }},
    {"flags", Kind::kText, false, [](const AnalyzedRun& r) { return FlagsText(r.metrics.flags); }},
};

// The tested joint's loads, before the verdict, in a report that holds a run
// of the body (AnyLoadsMeasured).
const Column kLoadColumns[] = {
    {"holding_nm", Kind::kNumber, true,
     [](const AnalyzedRun& r) {
       return r.loads.source.empty() ? "" : Fixed(r.loads.holdingNm, 3);
     }},
    {"peak_nm", Kind::kNumber, true,
     [](const AnalyzedRun& r) { return r.loads.source.empty() ? "" : Fixed(r.loads.peakNm, 3); }},
    {"torque_from", Kind::kText, false, [](const AnalyzedRun& r) { return r.loads.source; }},
};

// Every column of a report on `runs`, in order.
std::vector<const Column*> AllColumns(const std::vector<AnalyzedRun>& runs) {
  std::vector<const Column*> columns;
  for (const Column& c : kColumns) {
    // Decided once for the whole report, not for each run, so every row has the same columns. A
    // run with an empty loads source then has empty cells there.
    if (std::string(c.name) == "verdict" && AnyLoadsMeasured(runs)) {
      for (const Column& load : kLoadColumns) columns.push_back(&load);
    }
    // The pointers lead into constant arrays that outlive the call, so callers may keep them and
    // compare them by address.
    columns.push_back(&c);
  }
  return columns;
}

// The table's own column: the three gain words in one cell.
const Column kGainsColumn = {"p/i/d", Kind::kText, true, [](const AnalyzedRun& r) {
                               // Without this test a run with no gains would show "//". Gains of
                               // 20, 0 and 3 show as "20/0/3".
                               if (!r.labelled || !r.label.hasGains) return std::string();
                               return Gain(r, 0) + "/" + Gain(r, 1) + "/" + Gain(r, 2);
                             }};

std::vector<const Column*> TableColumns(const std::vector<AnalyzedRun>& runs, bool wide,
                                        const std::string& rankColumn) {
  std::vector<const Column*> columns;
  for (const Column* c : AllColumns(runs)) {
    // One test for all three reasons, so a rank column that is already in the narrow table is not
    // added twice. A rank name that matches no column adds nothing.
    if (wide || c->inNarrowTable || c->name == rankColumn) columns.push_back(c);
    if (!wide && std::string(c->name) == "joint") columns.push_back(&kGainsColumn);
  }
  return columns;
}

// Names without the folder they all share, so long paths do not widen the table.
std::vector<std::string> ShortNames(const std::vector<AnalyzedRun>& runs) {
  std::vector<std::string> names;
  for (const AnalyzedRun& r : runs) names.push_back(r.file);
  if (names.empty()) return names;
  std::string prefix = names.front();
  // Shrinks `prefix` to what it shares with each name in turn; what is left at the end begins
  // every name.
  for (const std::string& name : names) {
    size_t k = 0;
    while (k < prefix.size() && k < name.size() && prefix[k] == name[k]) ++k;
    prefix.resize(k);
  }
  // Cutting back to the last slash keeps file names whole when they begin alike. "runs/a/x1.csv"
  // and "runs/a/x2.csv" share "runs/a/x", the cut is 7, and "x1.csv" and "x2.csv" remain. A single
  // run loses its whole folder.
  const size_t slash = prefix.find_last_of('/');
  const size_t cut = slash == std::string::npos ? 0 : slash + 1;
  for (std::string& name : names) name = name.substr(cut);
  return names;
}

// Below the table, when the runs came from different robots (or seeds): which
// robot each ran on, so that no one compares them unawares.
std::string OriginLines(const std::vector<AnalyzedRun>& runs,
                        const std::vector<std::string>& names) {
  if (!OriginsDiffer(runs)) return "";
  std::string out = "runs of different robots:\n";
  // `names` must run parallel to `runs`, as ShortNames returns it.
  for (size_t n = 0; n < runs.size(); ++n) {
    const std::string origin = DescribeOrigin(runs[n].origin);
    out += "  " + names[n] + ": " + (origin.empty() ? "robot not journalled" : origin) + "\n";
  }
  return out;
}

// Builds every cell first, because a column's width is known only once all its rows are.
std::string Table(const std::vector<AnalyzedRun>& runs, bool wide, const std::string& rankColumn) {
  const std::vector<const Column*> columns = TableColumns(runs, wide, rankColumn);
  const std::vector<std::string> names = ShortNames(runs);
  std::vector<std::vector<std::string>> cells;
  for (size_t n = 0; n < runs.size(); ++n) {
    std::vector<std::string> row;
    for (const Column* c : columns) {
      row.push_back(c == &kColumns[0] && !wide ? names[n] : c->value(runs[n]));
    }
    cells.push_back(row);
  }
  std::vector<size_t> widths;
  for (size_t i = 0; i < columns.size(); ++i) {
    // Starts from the header, so the width is at least that of every text in the column and the
    // subtraction that makes `pad` cannot wrap around.
    size_t w = std::string(columns[i]->name).size();
    for (const auto& row : cells) w = std::max(w, row[i].size());
    widths.push_back(w);
  }
  std::string out;
  auto line = [&](auto cell) {
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::string text = cell(i);
      const std::string pad(widths[i] - text.size(), ' ');
      // Text sits left and figures right: "0.125" under "sse_deg" gets two blanks in front.
      out += columns[i]->kind == Kind::kText ? text + pad : pad + text;
      if (i + 1 < columns.size()) out += "  ";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
  };
  line([&](size_t i) { return std::string(columns[i]->name); });
  for (const auto& row : cells) line([&](size_t i) { return row[i]; });
  // The wide table has a flags column already, so the lines of flags below are for the default
  // table only.
  if (wide) return out + OriginLines(runs, names);
  for (size_t n = 0; n < runs.size(); ++n) {
    if (runs[n].metrics.flags != 0)
      out += names[n] + ": " + FlagsText(runs[n].metrics.flags) + "\n";
  }
  return out + OriginLines(runs, names);
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) {
    // A quote inside a quoted field is doubled: a"b is written "a""b".
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + "\"";
}

std::string Csv(const std::vector<AnalyzedRun>& runs) {
  std::string out;
  // Separator and field are appended apart: GCC 12 at -O2 takes the
  // const char* + std::string form for an overlapping memcpy (-Werror=restrict).
  const std::vector<const Column*> columns = AllColumns(runs);
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) out += ',';
    // Names go out without CsvField, as none of them holds a comma, a quote or a line break.
    out += columns[i]->name;
  }
  out += '\n';
  for (const AnalyzedRun& r : runs) {
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i) out += ',';
      out += CsvField(columns[i]->value(r));
    }
    out += '\n';
  }
  return out;
}

nlohmann::json JsonValue(const Column& c, const AnalyzedRun& r) {
  const std::string text = c.value(r);
  if (std::string(c.name) == "flags") {
    // Splits the text at single blanks into an array, so a run without flags gives [] and not
    // null.
    nlohmann::json flags = nlohmann::json::array();
    size_t from = 0;
    while (from < text.size()) {
      const size_t space = text.find(' ', from);
      // On the last word `space` is npos, and the huge length that results is cut by substr to the
      // rest of the text.
      flags.push_back(text.substr(from, space - from));
      from = space == std::string::npos ? text.size() : space + 1;
    }
    return flags;
  }
  if (c.kind == Kind::kText) return text;
  // Must come before the conversions, which throw on empty text. Text columns have returned by
  // now, so an empty one stays "" and only figures become null.
  if (text.empty()) return nullptr;
  // The figure as the other formats round it.
  if (c.kind == Kind::kInteger) return std::stoll(text);
  return std::stod(text);
}

std::string Json(const std::vector<AnalyzedRun>& runs) {
  // The ordered type keeps keys as they are inserted, so each object follows the column order;
  // plain json would sort them by name.
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  const std::vector<const Column*> columns = AllColumns(runs);
  for (const AnalyzedRun& r : runs) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    for (const Column* c : columns) row[c->name] = JsonValue(*c, r);
    rows.push_back(row);
  }
  return rows.dump(2) + "\n";
}

}  // namespace

std::string FormatReport(const std::vector<AnalyzedRun>& runs, ReportFormat format,
                         const std::string& rankColumn) {
  // `rankColumn` changes only the default table, since the other formats show every column. With
  // no runs, CSV is its header line and JSON an empty array.
  switch (format) {
    case ReportFormat::kTable:
      return Table(runs, false, rankColumn);
    case ReportFormat::kWideTable:
      return Table(runs, true, rankColumn);
    case ReportFormat::kCsv:
      return Csv(runs);
    case ReportFormat::kJson:
      return Json(runs);
  }
  // Reached only by a value outside the four formats above.
  return "";
}

}  // namespace tools
