/*
 * Fits a straight line to the last frames up to the step: scatter about it gives the noise, its
 * slope the motion.
 */
#include "analysis/rest_before_step.h"

#include <algorithm>
#include <cmath>

#include "analysis/step_metrics.h"
#include "analysis/straight_line_fit.h"

namespace tools {

RestReading ReadRest(const std::vector<double>& y, size_t zero) {
  RestReading rest;
  const size_t count = std::min(kRestFrames, zero + 1);
  if (count < kFewestRestFrames) return rest;
  // With zero at 20, eight frames are read, 13 to 20.
  const size_t first = zero + 1 - count;
  const LineFit fit = FitLine(y, first, zero + 1);
  rest.frames = count;
  rest.sigmaDeg = fit.residualSigma;
  rest.countsPerFrame = std::fabs(fit.slope) / kEncoderCountDeg;
  return rest;
}

}  // namespace tools
