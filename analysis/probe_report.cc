/*
 * Turns finished probe analyses into report text; the measuring is done before, and here figures
 * are mainly rounded, labelled or left out. FormatProbeReport sends the same runs down one of
 * three paths: Table joins a heading to either the relay text or the response rows and summary,
 * Csv gathers two separate tables, and the JSON path collects one ProbeJson object per run.
 * Presence flags, empty lists and NaN decide what appears, so a new figure needs its flag tested
 * before it is printed. No state is kept between calls.
 */
#include "analysis/probe_report.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace tools {
namespace {

// snprintf bounds the result: text longer than 47 characters is cut short instead of overrunning
// the buffer.
std::string Fixed(double value, int decimals) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Frequencies keep the digits they were asked with (0.5, 8, 1.19).
std::string Hz(double value) {
  char buffer[48];
  // Three significant digits with trailing zeros dropped: 12.345 gives 12.3 and 8.0 gives 8, but
  // 1234 turns to exponent form, 1.23e+03.
  std::snprintf(buffer, sizeof buffer, "%.3g", value);
  return buffer;
}

std::string Heading(const ProbeAnalysis& a) {
  std::string text = a.file + ": " + ProbeKindName(a.shape.kind) + " test";
  if (!a.context.joint.empty()) text += " of " + a.context.joint;
  const std::string gains = ProbeGainsLabel(a.context);
  if (!gains.empty()) text += " at " + gains;
  // For a relay the same field, amplitudeDeg, holds the height d, so only the label changes.
  text += a.shape.kind == ProbeKind::kRelay ? ", relay height " : ", amplitude ";
  text += Fixed(a.shape.amplitudeDeg, 2) + " deg about " + Fixed(a.shape.centreDeg, 2) + " deg";
  if (a.filledFrames > 0) {
    text += " (" + std::to_string(a.filledFrames) + " lost frames filled in)";
  }
  text += "\n";
  return text;
}

std::string ResponseTable(const ProbeAnalysis& a) {
  // One flag picks both the header and the row format below. The field widths equal the lengths of
  // the header words, so a column has to be changed in both places.
  const bool sine = a.shape.kind == ProbeKind::kSine;
  std::string text = sine ? "  freq_hz  gain_db  phase_deg  residual_pct  coherence\n"
                          : "  freq_hz  gain_db  phase_deg  coherence\n";
  char line[160];
  for (const FrequencyPoint& p : a.points) {
    if (sine) {
      std::snprintf(line, sizeof line, "  %7s  %7.2f  %9.1f  %12.2f  %9.3f\n",
                    Hz(p.frequencyHz).c_str(), p.gainDb, p.phaseDeg, p.residualPct, p.coherence);
    } else {
      std::snprintf(line, sizeof line, "  %7s  %7.2f  %9.1f  %9.3f\n", Hz(p.frequencyHz).c_str(),
                    p.gainDb, p.phaseDeg, p.coherence);
    }
    text += line;
  }
  return text;
}

// Takes the last point as the highest, which holds only while the points are in order of rising
// frequency.
std::string Highest(const ProbeAnalysis& a) {
  return a.points.empty() ? "0" : Hz(a.points.back().frequencyHz);
}

// A missing bandwidth or phase crossover is still reported, as lying above the highest measured
// frequency; a missing peak simply gets no line.
std::string SummaryText(const ProbeAnalysis& a) {
  const FrequencySummary& s = a.summary;
  std::string text;
  if (s.hasBandwidth) {
    text += "  bandwidth (-3 dB): " + Hz(s.bandwidthHz) + " Hz, phase there " +
            Fixed(s.phaseAtBandwidthDeg, 1) + " deg\n";
  } else {
    text += "  bandwidth (-3 dB): above " + Highest(a) + " Hz, the highest measured\n";
  }
  if (s.hasPeak) {
    text += "  resonance peak: " + Fixed(s.peakDb, 2) + " dB at " + Hz(s.peakHz) + " Hz\n";
  }
  text += s.hasPhaseCrossover
              ? "  phase crossover (-180 deg): " + Hz(s.phaseCrossoverHz) + " Hz\n"
              : "  phase crossover (-180 deg): above " + Highest(a) + " Hz, the highest measured\n";
  return text;
}

std::string RelayText(const ProbeAnalysis& a) {
  const RelayOscillation& r = a.relay;
  char line[200];
  // Needs a non-zero periodS, which is divided by here and again in ServoLagDeg.
  std::snprintf(line, sizeof line,
                "  Tu %.4f s (%.2f Hz), a %.3f deg, d %.2f deg, Ku = 4d/(pi a) = %.3f over %d "
                "cycles\n",
                r.periodS, 1 / r.periodS, r.amplitudeDeg, r.heightDeg, r.ultimateGain, r.cycles);
  std::string text = line;
  const double frameS = a.frameS;
  // Subtracting the servo's lag from 180 leaves the delay's share. With a delay of 3 frames of
  // 0.008 s and Tu 0.2 s, that is 360 x 0.024 / 0.2 = 43 deg, and the servo's own lag is 137 deg.
  std::snprintf(line, sizeof line,
                "  the relay turned %.1f frames (%.0f ms) after the angle crossed the held angle:\n"
                "  %.0f deg of the 180 at %.2f Hz; the servo's own lag there is %.0f deg\n",
                r.switchDelayFrames, 1000 * r.switchDelayFrames * frameS,
                180 - r.ServoLagDeg(frameS), 1 / r.periodS, r.ServoLagDeg(frameS));
  text += line;
  // A limit of 60 deg is passed once the delay is longer than a sixth of Tu.
  if (180 - r.ServoLagDeg(frameS) > kDelayDominatesDeg) {
    text +=
        "  (the delay dominates: Tu and Ku describe the servo with the relay's delay, not the\n"
        "  servo alone, and the rules' gains below carry that; a chirp's phase crossover is\n"
        "  the servo's own)\n";
  }
  // Has to come before the ultimate P word, which scales the P word the test ran with. The text so
  // far is still returned, since Tu and Ku do not depend on the gains.
  if (!a.context.hasGains) {
    return text +
           "  suggested gains: the test's P word is not known (kineta probe, or a run "
           "journal, gives it)\n";
  }
  // By the printed formula, a P word of 16 with Ku 1.5 gives 16 x 2.5 = 40.0.
  std::snprintf(line, sizeof line, "  ultimate P word: %.1f = %d x (1 + Ku)\n",
                UltimatePWord(r, a.context.gains[0]), a.context.gains[0]);
  text += line;
  if (a.suggestions.empty()) {
    return text + "  suggested gains: the joint's calibration is not known\n";
  }
  const auto& shifts = a.context.scale.shifts;
  // The rows below put an empty 18-wide field under the shifts note. With two-digit shifts the
  // note takes 17 characters and two spaces follow, matching the field's 18 and one space.
  std::snprintf(line, sizeof line, "  %-16s %6s %6s %6s  (shifts %d/%d/%d)  %12s %8s %8s\n", "rule",
                "P", "I", "D", shifts[0], shifts[1], shifts[2], "Kp duty/rad", "Ti s", "Td s");
  text += line;
  for (const SuggestedGains& g : a.suggestions) {
    std::snprintf(line, sizeof line, "  %-16s %6d %6d %6d  %18s %12.2f %8.4f %8.4f%s\n",
                  g.rule.c_str(), g.words[0], g.words[1], g.words[2], "", g.kp, g.tiS, g.tdS,
                  g.held ? "  (a word held at its limit)" : "");
    text += line;
  }
  return text;
}

std::string Table(const std::vector<ProbeAnalysis>& runs) {
  std::string text;
  for (const ProbeAnalysis& a : runs) {
    if (!text.empty()) text += "\n";
    text += Heading(a);
    // The choice rests on hasRelay, not on the kind named in the heading, so relay figures are
    // read only when they are present.
    text += a.hasRelay ? RelayText(a) : ResponseTable(a) + SummaryText(a);
  }
  return text;
}

// Quotes a field only if it holds a comma, a quote or a newline, and doubles the quotes inside, so
// that a file name cannot shift the columns.
std::string CsvText(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

std::string Csv(const std::vector<ProbeAnalysis>& runs) {
  // The two kinds of row have different columns, so each is collected in its own string while the
  // runs are walked once.
  std::string points, relays;
  for (const ProbeAnalysis& a : runs) {
    const std::string lead = CsvText(a.file) + "," + ProbeKindName(a.shape.kind) + ",";
    for (const FrequencyPoint& p : a.points) {
      // A NaN residual becomes an empty field, keeping coherence in the seventh column.
      points += lead + Fixed(p.frequencyHz, 4) + "," + Fixed(p.gainDb, 3) + "," +
                Fixed(p.phaseDeg, 2) + "," +
                (std::isnan(p.residualPct) ? "" : Fixed(p.residualPct, 3)) + "," +
                Fixed(p.coherence, 4) + "\n";
    }
    if (!a.hasRelay) continue;
    const RelayOscillation& r = a.relay;
    // Holds the first eight columns and the comma after them; it is repeated in front of each
    // rule's seven.
    const std::string oscillation =
        lead + Fixed(r.periodS, 5) + "," + Fixed(r.amplitudeDeg, 4) + "," + Fixed(r.heightDeg, 3) +
        "," + Fixed(r.ultimateGain, 4) + "," + Fixed(r.switchDelayFrames, 2) + "," +
        (a.context.hasGains ? Fixed(UltimatePWord(r, a.context.gains[0]), 2) : "") + ",";
    // Six more commas separate seven empty fields, so a relay without suggestions still fills all
    // 15 columns and keeps its oscillation.
    if (a.suggestions.empty()) relays += oscillation + ",,,,,,\n";
    for (const SuggestedGains& g : a.suggestions) {
      relays += oscillation + g.rule + "," + std::to_string(g.words[0]) + "," +
                std::to_string(g.words[1]) + "," + std::to_string(g.words[2]) + "," +
                Fixed(g.kp, 3) + "," + Fixed(g.tiS, 5) + "," + Fixed(g.tdS, 5) + "\n";
    }
  }
  std::string text;
  // A header is written only above rows, so without any rows the result is empty text.
  if (!points.empty()) {
    text += "file,test,freq_hz,gain_db,phase_deg,residual_pct,coherence\n" + points;
  }
  if (!relays.empty()) {
    if (!text.empty()) text += "\n";
    text +=
        "file,test,tu_s,a_deg,d_deg,ku,switch_delay_frames,p_ultimate,rule,p,i,d,kp_duty_per_rad,"
        "ti_s,td_s\n" +
        relays;
  }
  return text;
}

// Gives null for an absent figure and also for NaN or infinity, so callers of ProbeJson see the
// null in the object itself, before it is dumped.
nlohmann::ordered_json Optional(bool present, double value) {
  return present && std::isfinite(value) ? nlohmann::ordered_json(value) : nullptr;
}

}  // namespace

nlohmann::ordered_json ProbeJson(const ProbeAnalysis& a) {
  nlohmann::ordered_json run;
  run["file"] = a.file;
  run["test"] = ProbeKindName(a.shape.kind);
  // Both branches are wrapped explicitly: a bare nullptr beside a std::string would be converted
  // to a string, not to a JSON null.
  run["joint"] = a.context.joint.empty() ? nlohmann::ordered_json(nullptr)
                                         : nlohmann::ordered_json(a.context.joint);
  run["gains"] = a.context.hasGains ? nlohmann::ordered_json(a.context.gains) : nullptr;
  run["centre_deg"] = a.shape.centreDeg;
  run["amplitude_deg"] = a.shape.amplitudeDeg;
  run["filled_frames"] = a.filledFrames;
  nlohmann::ordered_json points = nlohmann::ordered_json::array();
  for (const FrequencyPoint& p : a.points) {
    // A list becomes a JSON object only because each inner pair begins with a string key;
    // otherwise it would become an array.
    points.push_back({{"freq_hz", p.frequencyHz},
                      {"gain_db", p.gainDb},
                      {"phase_deg", p.phaseDeg},
                      {"residual_pct", Optional(p.fromSineFit, p.residualPct)},
                      {"coherence", p.coherence}});
  }
  run["response"] = points;
  const FrequencySummary& s = a.summary;
  // The summary describes a frequency response, so for a relay its five figures are null whatever
  // their flags say.
  const bool response = !a.hasRelay;
  run["bandwidth_hz"] = Optional(response && s.hasBandwidth, s.bandwidthHz);
  run["phase_at_bandwidth_deg"] = Optional(response && s.hasBandwidth, s.phaseAtBandwidthDeg);
  run["peak_db"] = Optional(response && s.hasPeak, s.peakDb);
  run["peak_hz"] = Optional(response && s.hasPeak, s.peakHz);
  run["phase_crossover_hz"] = Optional(response && s.hasPhaseCrossover, s.phaseCrossoverHz);
  // The keys relay and suggested_gains are added for relay runs only; in other runs they are
  // absent, not null.
  if (a.hasRelay) {
    const RelayOscillation& r = a.relay;
    // The arguments of Optional are evaluated first, so gains[0] is read for p_ultimate even when
    // hasGains is false and the result is dropped.
    run["relay"] = {
        {"tu_s", r.periodS},
        {"a_deg", r.amplitudeDeg},
        {"d_deg", r.heightDeg},
        {"ku", r.ultimateGain},
        {"cycles", r.cycles},
        {"switch_delay_frames", r.switchDelayFrames},
        {"servo_lag_deg", r.ServoLagDeg(a.frameS)},
        {"p_ultimate", Optional(a.context.hasGains, UltimatePWord(r, a.context.gains[0]))}};
    nlohmann::ordered_json rules = nlohmann::ordered_json::array();
    for (const SuggestedGains& g : a.suggestions) {
      rules.push_back({{"rule", g.rule},
                       {"p", g.words[0]},
                       {"i", g.words[1]},
                       {"d", g.words[2]},
                       {"shifts", a.context.scale.shifts},
                       {"kp_duty_per_rad", g.kp},
                       {"ti_s", g.tiS},
                       {"td_s", g.tdS},
                       {"held", g.held}});
    }
    run["suggested_gains"] = rules;
  }
  return run;
}

std::string ProbeGainsLabel(const ProbeContext& context) {
  // Heading relies on the empty string to leave out its "at" part.
  if (!context.hasGains) return "";
  return "P/I/D " + std::to_string(context.gains[0]) + "/" + std::to_string(context.gains[1]) +
         "/" + std::to_string(context.gains[2]);
}

std::string FormatProbeReport(const std::vector<ProbeAnalysis>& runs, ReportFormat format) {
  if (format == ReportFormat::kCsv) return Csv(runs);
  if (format == ReportFormat::kJson) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const ProbeAnalysis& a : runs) all.push_back(ProbeJson(a));
    // No runs give an empty array here, but empty text in the other two formats. dump throws if a
    // string is not valid UTF-8.
    return all.dump(2) + "\n";
  }
  return Table(runs);
}

}  // namespace tools
