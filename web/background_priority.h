#pragma once
// The web side's threads run at a lower scheduling priority than the kernel's
// loop: on a busy machine the robot's frames get the CPU first, and the page
// waits. Threads inherit it from the thread that creates them.

namespace web {

// Lowers the calling thread's priority (nice +10); best effort.
void LowerThisThreadsPriority();

}  // namespace web
