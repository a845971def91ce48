/*
 * One draw decides: with shares 0.1 late and 0.2 dropped, 0.25 gives 2.
 */
#include "sim/command_frame_timing.h"

namespace robot {

int32_t CommandFramesDue(const FrameTiming& timing, SeededDraws& draws) {
  const double draw = draws.NextShare();
  if (draw < timing.lateShare) return 0;
  if (draw < timing.lateShare + timing.droppedShare) return 2;
  return 1;
}

}  // namespace robot
