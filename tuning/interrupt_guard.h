#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal closed) during a batch of
// sessions: the process lives on, notes the signal, and whoever runs the
// sessions stops starting new ones (a scheduler's job is cancelled) and
// reports what ran. A SIGHUP that was ignored when the guard went up (nohup)
// stays ignored: the user asked for the batch to outlive the terminal.
// SIGPIPE is ignored meanwhile: a session that dies before reading its
// answers must not kill us.

namespace tools {

class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();  // the signals' earlier handling again; the note stays
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // Whether SIGINT, SIGTERM or SIGHUP came while a guard was up, in this
  // process's life.
  static bool Interrupted();
  // The first of them that came, 0 if none.
  static int Signal();
  // 128 + that signal (130 for Ctrl-C), as a shell reports a command it ended.
  static int ExitStatus();
};

}  // namespace tools
