#pragma once
// The one CPU a session keeps to. In fast mode only one of kineta's processes
// runs at a time, so keeping them all on one CPU turns each hand-over between
// kineta and a module into a switch on that CPU, where a wake-up on another
// CPU costs tens of microseconds; sessions run side by side, each on a CPU of
// its own, do not slow one another.

#include <string>

namespace platform {

inline constexpr int kAnyCpu = -1;

// Keeps this process, and every module it starts later, to `requested`; with
// kAnyCpu to the CPU the system placed this process on when it started (a new
// program goes to the least loaded CPU). The CPU kept to, or kAnyCpu with
// `error` when `requested` is not a CPU this process may run on.
int KeepToOneCpu(int requested, std::string& error);

}  // namespace platform
