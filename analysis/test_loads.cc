/*
 * Finds a run's holding and peak torque, copied from its journal entry when that has loads and
 * otherwise estimated from duty and speed, frame by frame.
 */
#include "analysis/test_loads.h"

#include <algorithm>
#include <cmath>

#include "sim/servo_parameters.h"

namespace tools {
namespace {

constexpr double kFrameSeconds = 0.008;
constexpr double kPwmFullScale = 32767.0;
constexpr size_t kHoldingFrames = 64;

}  // namespace

TestLoads LoadsFromDuty(const std::vector<StepFrame>& frames) {
  TestLoads loads;
  loads.source = "duty";
  if (frames.empty()) return loads;
  const robot::ServoParameters servo;
  // Torque goes with current, so this ratio also bounds the share of the stall torque.
  const double limit = servo.currentLimit / servo.stallCurrent;
  // A run of 64 frames or fewer is averaged whole.
  const size_t holdingFrom = frames.size() > kHoldingFrames ? frames.size() - kHoldingFrames : 0;
  double holdingSum = 0;
  for (size_t n = 0; n < frames.size(); ++n) {
    // The change into this frame; the first frame takes the change out of it.
    const size_t before = n > 0 ? n - 1 : 0;
    // With a single frame both indices are 0, so the speed is 0.
    const size_t after = n > 0 ? n : std::min<size_t>(1, frames.size() - 1);
    const double speed =
        robot::Degrees(frames[after].measured - frames[before].measured) / kFrameSeconds;
    // Half duty at a quarter of the no-load speed leaves a quarter of the stall torque, if the
    // limit allows it.
    const double share =
        std::clamp(frames[n].pwm / kPwmFullScale - speed / servo.noLoadSpeed, -limit, limit);
    const double torque = servo.stallTorque * share;
    loads.peakNm = std::max(loads.peakNm, std::fabs(torque));
    if (n >= holdingFrom) holdingSum += torque;
  }
  loads.holdingNm = holdingSum / static_cast<double>(frames.size() - holdingFrom);
  return loads;
}

TestLoads LoadsOfRun(const std::vector<StepFrame>& frames, const JournalEntry* entry) {
  if (entry == nullptr || !entry->context.hasLoads) return LoadsFromDuty(frames);
  TestLoads loads;
  loads.measured = true;
  loads.holdingNm = entry->context.holdingNm;
  loads.peakNm = entry->context.peakNm;
  // Loads without a physics name count as a body run's.
  loads.source = entry->origin.physics.empty() ? "body" : entry->origin.physics;
  return loads;
}

}  // namespace tools
