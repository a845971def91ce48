#pragma once
// Ctrl-C (SIGINT) and SIGTERM during a batch of sessions: the process lives
// on, notes the signal, and whoever runs the sessions stops starting new
// ones (a scheduler's job is cancelled) and reports what ran. SIGPIPE is
// ignored meanwhile: a session that dies before reading its answers must not
// kill us.

namespace tools {

class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();  // the signals' earlier handling again; the note stays
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // Whether SIGINT or SIGTERM came while a guard was up, in this process's life.
  static bool Interrupted();
};

}  // namespace tools
