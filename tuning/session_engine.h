#pragma once
// What runs a batch of fresh fast sessions: this machine's own pool of them
// (LocalEngine), GNU parallel (ParallelEngine) or a Slurm job array
// (SlurmEngine). A sweep and a gain search hand every batch to one and read
// each session's storage folder afterwards, the same way whichever ran it, so
// the tables they print do not depend on the engine.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tools {

struct SessionJob {
  std::string storageDir;             // the session's medium; its journal lies beside it
  std::string answers;                // the whole dialogue, one answer a line
  std::vector<std::string> runWords;  // this session's own, after the engine's
};

struct SessionOutcome {
  bool ok = false;
  std::string error;         // why not: the exit status and kineta's last line on stderr
  bool interrupted = false;  // not run, or ended, because of SIGINT or SIGTERM
};

// Where the sessions of a batch stand; `running` and `pending` are what the
// engine knows of (a pool knows exactly, a scheduler from its tasks' files).
struct BatchCounts {
  size_t done = 0;  // ended well
  size_t running = 0;
  size_t pending = 0;
  size_t failed = 0;  // ended badly, or the engine ended without them
  size_t Total() const { return done + running + pending + failed; }
};

class SessionEngine {
 public:
  virtual ~SessionEngine() = default;
  using Progress = std::function<void(const BatchCounts&)>;
  // Told of each session that ran, with its outcome, as soon as the engine
  // knows of it and can spare the time (the local pool: once the slot it
  // left holds the next session; a batch engine: when the batch has ended).
  using Ended = std::function<void(size_t job, const SessionOutcome& outcome)>;
  // Runs every job, one outcome per job in order. On SIGINT, SIGTERM or
  // SIGHUP it starts nothing new and returns with InterruptGuard::Interrupted()
  // set.
  virtual std::vector<SessionOutcome> RunAll(const std::vector<SessionJob>& jobs,
                                             const Progress& progress, const Ended& ended) = 0;
};

}  // namespace tools
