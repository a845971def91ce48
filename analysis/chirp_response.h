#pragma once
// The frequency response of a chirp record: the angle's and the reference's
// spectra over the whole record, each less its least-squares line (a probe's
// record starts at rest at the held angle; the line takes off a joint's creep
// as well), under the same window (flat,
// its last kEndTaperS a half cosine down to 0, so the end, where the joint
// is still moving, leaks no edge into the spectra; a taper at the start would
// bias the ratio wherever it is steep against the loop's delay), zero-padded
// to a power of two. At each frequency of a grid of kPointsPerOctave points
// an octave from `fromHz` to `toHz`, the cross and auto spectra are summed
// over the bins within ±kSmoothingShare of it (at least the nearest bin and
// one either side):
//   H = Sxy / Sxx,  coherence = |Sxy|² / (Sxx·Syy),
// x the reference, y the angle. H is the response smoothed over the band;
// coherence near 1 says the angle there is the reference's doing, well below
// it that noise or a response to something else dominates.

#include <vector>

#include "analysis/probe_record.h"
#include "analysis/sine_fit.h"

namespace tools {

inline constexpr int kPointsPerOctave = 8;
inline constexpr double kSmoothingShare = 0.03;
inline constexpr double kEndTaperS = 0.5;

std::vector<FrequencyPoint> ChirpResponse(const std::vector<ProbeFrame>& frames, double frameS,
                                          double fromHz, double toHz);

}  // namespace tools
