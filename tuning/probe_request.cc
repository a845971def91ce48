/*
 * Checks a probe test against its limits and writes the dialogue answers that ask for it.
 * CheckProbeRequest looks first at what is particular to the kind, the frequencies and the length,
 * then at the amplitude against the joint's stops, and ends at the first failure with one line of
 * text. ProbeDialogueAnswers checks nothing itself, so a request should pass CheckProbeRequest
 * before its answers are used.
 */
#include "tuning/probe_request.h"

#include <cmath>
#include <cstdio>

namespace tools {
namespace {

constexpr double kSettleS = 0.5;
constexpr double kMeasureS = 2.0;
constexpr int kMeasurePeriods = 4;

// The standing posture the probe holds the robot in, joint by joint.
constexpr double kHeldDeg[17] = {0, 0, 0, 59, 0, 30, 59, 0, 30, -119, 4, 122, -119, 4, 122, 0, 0};

// The 1e-9 keeps a product that rounding left a hair above a whole number from costing an extra
// period. 0.5 s at 3 Hz is 1.5 periods and becomes 2.
double WholePeriods(double seconds, double hz, int least) {
  return std::max(static_cast<double>(least), std::ceil(seconds * hz - 1e-9));
}

std::string Number(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

bool CheckFrequency(const char* what, double hz, std::string* error) {
  // Written as a negation so that NaN, which fails the comparison, is refused too.
  if (!(hz > 0)) {
    *error = std::string(what) + " " + Number(hz) + " Hz: a frequency is above 0 Hz";
    return false;
  }
  if (hz > kProbeMaxHz) {
    *error = std::string(what) + " " + Number(hz) + " Hz is above " + Number(kProbeMaxHz) +
             " Hz, the highest an 8 ms frame follows with 4 frames a period";
    return false;
  }
  return true;
}

bool CheckShape(const ProbeRequest& r, std::string* error) {
  if (r.kind == ProbeKind::kSine) {
    if (r.sineHz.empty() || r.sineHz.size() > static_cast<size_t>(kProbeMaxFrequencies)) {
      *error = "--sine takes 1 to " + std::to_string(kProbeMaxFrequencies) + " frequencies";
      return false;
    }
    // Each frequency is checked before the dwells are summed, as the sum divides by it.
    for (double hz : r.sineHz) {
      if (!CheckFrequency("--sine", hz, error)) return false;
    }
    if (SineDwellsSeconds(r.sineHz) > kProbeMaxTestS) {
      char text[128];
      std::snprintf(text, sizeof text,
                    "--sine: these dwells would take %.1f s; a test takes at most %g s",
                    SineDwellsSeconds(r.sineHz), kProbeMaxTestS);
      *error = text;
      return false;
    }
  }
  if (r.kind == ProbeKind::kChirp) {
    if (!CheckFrequency("--chirp", r.fromHz, error) || !CheckFrequency("--chirp", r.toHz, error)) {
      return false;
    }
    if (!(r.toHz > r.fromHz)) {
      *error = "--chirp F0:F1: F1 must be above F0";
      return false;
    }
    if (!(r.durationS > 0) || r.durationS > kProbeMaxTestS) {
      *error = "--duration " + Number(r.durationS) + " s: above 0 s and at most " +
               Number(kProbeMaxTestS) + " s";
      return false;
    }
  }
  return true;
}

}  // namespace

double ProbeHeldDeg(int jointIndex) {
  // An index outside the table, such as the default -1, counts as held at 0 degrees.
  return jointIndex >= 0 && jointIndex < 17 ? kHeldDeg[jointIndex] : 0;
}

double SineDwellsSeconds(const std::vector<double>& hz) {
  double seconds = 0;
  for (double f : hz) {
    // At 0.5 Hz the minimums apply: 1 + 4 periods take 10 s. At 10 Hz the times do: 5 + 20 periods
    // take 2.5 s.
    seconds += (WholePeriods(kSettleS, f, 1) + WholePeriods(kMeasureS, f, kMeasurePeriods)) / f;
  }
  return seconds;
}

bool CheckProbeRequest(const ProbeRequest& r, double minDeg, double maxDeg, std::string* error) {
  if (!CheckShape(r, error)) return false;
  const char* what = r.kind == ProbeKind::kRelay ? "--relay" : "--amplitude";
  if (!(r.amplitudeDeg >= kProbeMinAmplitudeDeg)) {
    *error = std::string(what) + " " + Number(r.amplitudeDeg) + " deg: at least " +
             Number(kProbeMinAmplitudeDeg) + " deg";
    return false;
  }
  const double held = ProbeHeldDeg(r.jointIndex);
  // The test swings both ways about the held angle: joint 3 is held at 59, so an amplitude of 5
  // needs 54 to 64 within its stops. Reaching a stop exactly is allowed.
  if (held - r.amplitudeDeg < minDeg || held + r.amplitudeDeg > maxDeg) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s %g deg takes %s beyond its range: it holds %.1f deg, its stops are %.1f "
                  "and %.1f deg",
                  what, r.amplitudeDeg, r.joint.c_str(), held, minDeg, maxDeg);
    *error = text;
    return false;
  }
  return true;
}

std::string ProbeDialogueAnswers(const ProbeRequest& r, const std::string& fileName) {
  std::string answers = r.joint + "\n";
  for (int gain : {r.p, r.i, r.d}) answers += std::to_string(gain) + "\n";
  answers += std::string(ProbeKindName(r.kind)) + "\n" + Number(r.amplitudeDeg) + "\n";
  // A relay test has no further answers, so the file name follows its amplitude directly.
  if (r.kind == ProbeKind::kSine) {
    std::string list;
    // Appended piece by piece: GCC 12 at -O2 warns (-Werror=restrict) on
    // const char* + std::string.
    for (double hz : r.sineHz) {
      if (!list.empty()) list += ',';
      list += Number(hz);
    }
    answers += list + "\n";
  } else if (r.kind == ProbeKind::kChirp) {
    answers += Number(r.fromHz) + "\n" + Number(r.toHz) + "\n" + Number(r.durationS) + "\n";
  }
  return answers + fileName + "\nn\n";
}

}  // namespace tools
