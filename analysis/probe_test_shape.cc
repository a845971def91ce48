#include "analysis/probe_test_shape.h"

#include <algorithm>
#include <cmath>

#include "analysis/chirp_response.h"
#include "analysis/sine_fit.h"

namespace tools {
namespace {

// Levels closer than this (degrees) are one: the module writes its
// reference with six decimals.
constexpr double kLevelTolerance = 1e-4;
// Periods within this share of a run's first may be the same frequency (the
// crossings are interpolated between frames, a few frames a period at the
// top of the range)...
constexpr double kSamePeriod = 0.03;
// ... and are when one sine fits the run's reference this closely (RMS
// residual over amplitude): a dwell's reference is a sine to the six decimals
// it is written with, a chirp's bends away from any one sine within periods.
constexpr double kDwellFit = 0.005;
// A sine dwell's runs cover at least this share of the record's periods.
constexpr double kDwellCover = 0.6;

struct Crossing {
  double timeS = 0;
  size_t frame = 0;  // the first frame at or above the centre
};

std::vector<Crossing> UpwardCrossings(const ProbeRecord& record, double centre) {
  std::vector<Crossing> crossings;
  const std::vector<ProbeFrame>& f = record.frames;
  for (size_t k = 1; k < f.size(); ++k) {
    const double before = f[k - 1].referenceDeg - centre;
    const double after = f[k].referenceDeg - centre;
    if (!(before < 0 && after >= 0)) continue;
    const double share = before / (before - after);
    crossings.push_back({(static_cast<double>(k - 1) + share) * record.frameS, k});
  }
  return crossings;
}

bool IsRelay(const std::vector<ProbeFrame>& frames, double low, double high, double centre) {
  size_t lows = 0, highs = 0;
  for (const ProbeFrame& f : frames) {
    const double r = f.referenceDeg;
    if (std::fabs(r - low) <= kLevelTolerance) {
      ++lows;
    } else if (std::fabs(r - high) <= kLevelTolerance) {
      ++highs;
    } else if (std::fabs(r - centre) > kLevelTolerance) {
      return false;
    }
  }
  return lows >= 2 && highs >= 2;
}

// Consecutive periods of one length, as [first crossing, last crossing].
struct Run {
  size_t from = 0;
  size_t to = 0;
};

std::vector<Run> EqualPeriodRuns(const std::vector<Crossing>& c) {
  std::vector<Run> runs;
  if (c.size() < 2) return runs;
  auto period = [&](size_t j) { return c[j + 1].timeS - c[j].timeS; };
  const size_t periods = c.size() - 1;
  size_t first = 0;
  for (size_t j = 1; j <= periods; ++j) {
    if (j == periods || std::fabs(period(j) - period(first)) > kSamePeriod * period(first)) {
      runs.push_back({first, j});
      first = j;
    }
  }
  return runs;
}

std::vector<double> ReferenceOf(const std::vector<ProbeFrame>& frames, size_t first, size_t count) {
  std::vector<double> values;
  for (size_t k = first; k < first + count; ++k) values.push_back(frames[k].referenceDeg);
  return values;
}

void FindDwells(const ProbeRecord& record, const std::vector<Crossing>& crossings,
                ProbeShape* shape) {
  std::vector<SineDwell> dwells;
  size_t covered = 0;  // periods in dwells
  for (const Run& run : EqualPeriodRuns(crossings)) {
    const size_t periods = run.to - run.from;
    if (periods < 2) continue;
    const double estimate =
        static_cast<double>(periods) / (crossings[run.to].timeS - crossings[run.from].timeS);
    const size_t from = crossings[run.from].frame;
    const size_t to = crossings[run.to].frame;
    const double f = RefineFrequency(ReferenceOf(record.frames, from, to - from), record.frameS,
                                     estimate * (1 - kSamePeriod), estimate * (1 + kSamePeriod));
    const SineDwell dwell = DwellWindow(f, from, to, record.frameS);
    if (dwell.count == 0) continue;
    const std::vector<double> fitted = ReferenceOf(record.frames, dwell.first, dwell.count);
    if (FitSineAt(fitted, record.frameS, f).rmsResidual > kDwellFit * shape->amplitudeDeg) continue;
    dwells.push_back(dwell);
    covered += periods;
  }
  if (crossings.size() < 3 ||
      static_cast<double>(covered) < kDwellCover * static_cast<double>(crossings.size() - 1)) {
    return;
  }
  shape->kind = ProbeKind::kSine;
  shape->dwells = dwells;
}

// The frequency at the first frame of the sweep: the periods' frequencies
// at their middles, the line through the first two carried to that frame.
double SweepStart(const std::vector<Crossing>& c, double atS) {
  auto frequency = [&](size_t j) { return 1 / (c[j + 1].timeS - c[j].timeS); };
  auto middle = [&](size_t j) { return (c[j + 1].timeS + c[j].timeS) / 2; };
  if (c.size() < 3) return frequency(0);
  const double slope = (frequency(1) - frequency(0)) / (middle(1) - middle(0));
  return frequency(0) + slope * (atS - middle(0));
}

// The frequency at `atS` near the sweep's end: the straight line fitted to
// the frequencies of the last kEndPeriods periods (a few frames a period at
// the top of the range make each one alone uneven).
double SweepEndAt(const std::vector<Crossing>& c, double atS) {
  constexpr size_t kEndPeriods = 12;
  const size_t periods = c.size() - 1;
  const size_t first = periods > kEndPeriods ? periods - kEndPeriods : 0;
  double st = 0, sf = 0, stt = 0, stf = 0;
  const auto n = static_cast<double>(periods - first);
  for (size_t j = first; j < periods; ++j) {
    const double t = (c[j + 1].timeS + c[j].timeS) / 2;
    const double f = 1 / (c[j + 1].timeS - c[j].timeS);
    st += t;
    sf += f;
    stt += t * t;
    stf += t * f;
  }
  const double spread = n * stt - st * st;
  if (n < 2 || !(spread > 0)) return sf / n;
  const double slope = (n * stf - st * sf) / spread;
  return (sf - slope * st) / n + slope * atS;
}

// The frames the reference is away from the held angle: from the first that
// leaves it to the last before it returns for good.
void ActiveFrames(const ProbeRecord& record, double centre, size_t* first, size_t* last) {
  const std::vector<ProbeFrame>& f = record.frames;
  *first = 0;
  *last = f.size() - 1;
  while (*first + 1 < f.size() && std::fabs(f[*first].referenceDeg - centre) <= kLevelTolerance) {
    ++*first;
  }
  while (*last > *first && std::fabs(f[*last].referenceDeg - centre) <= kLevelTolerance) --*last;
}

void FindSweepBand(const ProbeRecord& record, const std::vector<Crossing>& crossings,
                   ProbeShape* shape) {
  size_t first = 0, last = 0;
  ActiveFrames(record, shape->centreDeg, &first, &last);
  std::vector<Crossing> inside;
  for (const Crossing& c : crossings) {
    if (c.frame > first && c.frame <= last) inside.push_back(c);
  }
  if (inside.size() < 2) inside = crossings;
  const double from = SweepStart(inside, static_cast<double>(first) * record.frameS);
  // The spectra's window tapers the record's last kEndTaperS: what the sweep
  // drove there is not measured in full.
  const double end = static_cast<double>(record.frames.size() - 1) * record.frameS;
  const double sweepEnd = static_cast<double>(last) * record.frameS;
  const double to = SweepEndAt(inside, std::min(sweepEnd, std::max(end - kEndTaperS, end / 2)));
  shape->fromHz = std::max(std::min(from, to), 0.0);
  shape->toHz = std::max(from, to);
}

}  // namespace

const char* ProbeKindName(ProbeKind kind) {
  switch (kind) {
    case ProbeKind::kSine:
      return "sine";
    case ProbeKind::kRelay:
      return "relay";
    default:
      return "chirp";
  }
}

SineDwell DwellWindow(double frequencyHz, size_t from, size_t to, double frameS) {
  SineDwell dwell;
  dwell.frequencyHz = frequencyHz;
  const double period = 1 / (frequencyHz * frameS);  // in frames
  const double available = static_cast<double>(to - from);
  double skip = std::ceil(std::max(1.0, kTransientS * frequencyHz)) * period;
  // A short dwell keeps at least one whole period, transient or not.
  if (available - skip < period) skip = available >= 2 * period ? period : 0;
  const double periods = std::floor((available - skip) / period + 1e-6);
  if (periods < 1) return dwell;
  dwell.first = from + static_cast<size_t>(std::lround(skip));
  dwell.count = static_cast<size_t>(std::lround(periods * period));
  return dwell;
}

double RefineFrequency(const std::vector<double>& values, double frameS, double lowHz,
                       double highHz) {
  const double golden = (std::sqrt(5.0) - 1) / 2;
  auto cost = [&](double f) { return FitSineAt(values, frameS, f).rmsResidual; };
  double a = lowHz, b = highHz;
  double x1 = b - golden * (b - a), x2 = a + golden * (b - a);
  double c1 = cost(x1), c2 = cost(x2);
  for (int n = 0; n < 30; ++n) {
    if (c1 < c2) {
      b = x2;
      x2 = x1;
      c2 = c1;
      x1 = b - golden * (b - a);
      c1 = cost(x1);
    } else {
      a = x1;
      x1 = x2;
      c1 = c2;
      x2 = a + golden * (b - a);
      c2 = cost(x2);
    }
  }
  return (a + b) / 2;
}

bool DetectProbeShape(const ProbeRecord& record, ProbeShape* shape, std::string* error) {
  *shape = ProbeShape{};
  double low = record.frames.front().referenceDeg, high = low;
  for (const ProbeFrame& f : record.frames) {
    low = std::min(low, f.referenceDeg);
    high = std::max(high, f.referenceDeg);
  }
  shape->centreDeg = (low + high) / 2;
  shape->amplitudeDeg = (high - low) / 2;
  if (!(high - low > 2 * kLevelTolerance)) {
    *error = "the reference stands still: no test in this file";
    return false;
  }
  if (IsRelay(record.frames, low, high, shape->centreDeg)) {
    shape->kind = ProbeKind::kRelay;
    return true;
  }
  const std::vector<Crossing> crossings = UpwardCrossings(record, shape->centreDeg);
  if (crossings.size() < 2) {
    *error = "the reference does not swing about its centre: no sine, chirp or relay";
    return false;
  }
  FindDwells(record, crossings, shape);
  if (shape->kind == ProbeKind::kChirp) FindSweepBand(record, crossings, shape);
  return true;
}

}  // namespace tools
