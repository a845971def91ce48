#pragma once
// Command frames that do not come on time (the frame_timing effect): each
// frame, by a draw, the robot plays the next command frame (on time), none
// (the frame comes late: the joints hold the frame before once more, and the
// commands play one frame later from then on) or two (one is lost: its joints
// go straight on to the next).

#include <cstdint>

#include "sim/robot_description.h"
#include "sim/seeded_draws.h"

namespace robot {

// The command frames to play this frame: 1, 0 (late) or 2 (one lost).
int32_t CommandFramesDue(const FrameTiming& timing, SeededDraws& draws);

}  // namespace robot
