#pragma once
// The bare 17-joint servo model, no kineta around it: the work a session's
// robot does, and so the yardstick of what kineta and its modules add.

namespace bench {

// Simulated seconds per wall second of the built-in robot's 17 joints with
// every effect on (or every one off), at their default gains, every joint
// stepping back and forth between two angles every second so the loops work
// all the time, over `frames` frames run as the robot runs them.
double BareModelRatio(int frames, bool effects = true);

}  // namespace bench
