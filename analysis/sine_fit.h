#pragma once
// Least-squares sine fit at a known frequency: the reference and the angle
// are each fitted with c + a·cos ωt + b·sin ωt + s·t over the same frames, and
// the angle's phasor over the reference's gives the gain and phase at that
// frequency. The slope s takes up a joint that creeps (gravity against a
// weak I term) without tilting the sine. Fitted over a whole number of
// periods the sine terms are nearly orthogonal to the rest, so the phasors
// are the first harmonics of the two signals.

#include <complex>
#include <cstddef>
#include <vector>

#include "analysis/probe_record.h"

namespace tools {

struct SineFit {
  std::complex<double> phasor;  // a − j·b: the signal is Re(phasor·e^{jωt}) about its centre
  double rmsResidual = 0;       // of the fit, in the signal's units
};

// Fits `values` (one per frame, `frameS` apart, the first at t = 0) at
// `frequencyHz`. Needs at least 5 values.
SineFit FitSineAt(const std::vector<double>& values, double frameS, double frequencyHz);

struct FrequencyPoint {
  double frequencyHz = 0;
  double gainDb = 0;    // 20·log10 |angle / reference|
  double phaseDeg = 0;  // arg(angle / reference), negative for a lag
  double residualPct =
      0;  // sine fit: RMS residual of the angle's fit in % of the fitted sine's RMS
  // chirp: |Sxy|² / (Sxx·Syy) over the smoothing band; sine: the share of the
  // angle's power about its centre that the fitted sine explains
  double coherence = 0;
  double referencePower = 0;  // chirp: the reference's power per bin over the band
  bool fromSineFit = false;
};

// The response at `frequencyHz` over frames [first, first + count).
FrequencyPoint FitResponse(const std::vector<ProbeFrame>& frames, size_t first, size_t count,
                           double frameS, double frequencyHz);

}  // namespace tools
