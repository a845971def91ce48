#pragma once
// What test a probe file holds, read from its reference column alone, so a
// file needs nothing beside it to be analysed:
// - relay: the reference takes two levels (and perhaps the held angle before
//   the first switch), the centre ± the relay's height d;
// - sine dwell: the reference's periods (between its upward crossings of the
//   centre) fall into runs of equal length, each run at least two periods,
//   and the runs cover most of the record; each run is one frequency;
// - chirp: anything else that crosses its centre, the frequency changing
//   from period to period.
// The centre is the middle of the reference's range: the angle the joint held.

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/probe_record.h"

namespace tools {

enum class ProbeKind { kSine, kChirp, kRelay };

const char* ProbeKindName(ProbeKind kind);

struct SineDwell {
  double frequencyHz = 0;
  size_t first = 0;  // the frames fitted: whole periods after the transient
  size_t count = 0;
};

struct ProbeShape {
  ProbeKind kind = ProbeKind::kChirp;
  double centreDeg = 0;
  double amplitudeDeg = 0;  // the sine's or chirp's amplitude; the relay's height d
  std::vector<SineDwell> dwells;
  // chirp: the band swept, from the frequencies of the first two and the
  // last two periods, each pair's trend carried to the sweep's first frame
  // or to where the spectra's end taper begins (chirp_response.h)
  double fromHz = 0;
  double toHz = 0;
};

// False with a reason when the reference shows no test (it never crosses its
// centre, or stands still).
[[nodiscard]] bool DetectProbeShape(const ProbeRecord& record, ProbeShape* shape,
                                    std::string* error);

// The frames of a dwell at `frequencyHz` that lie between `from` and `to`
// (frame indexes) to fit: the transient skipped (one period, at least
// kTransientS), then as many whole periods as fit. Count 0 when not one does.
SineDwell DwellWindow(double frequencyHz, size_t from, size_t to, double frameS);

// The time the transient of a new frequency is given to die away before the
// fit, as the probe module gives it: the servo at its default gains settles
// within 0.2 s, a lightly damped loop takes longer.
inline constexpr double kTransientS = 0.5;

// The frequency in [lowHz, highHz] at which a sine fits `values` best (least
// residual), by golden-section search.
double RefineFrequency(const std::vector<double>& values, double frameS, double lowHz,
                       double highHz);

}  // namespace tools
