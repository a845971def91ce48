#pragma once
// Runs fresh `kineta run --fast` sessions, several at once, each fed its
// dialogue answers on stdin as an operator would type them and each pinned to
// one CPU of its own for its whole life (`kineta run --cpu N` keeps kineta and
// its module processes there), so parallel sessions do not compete for a core.
// The CPU is either a fixed one per slot or, on a shared machine, the idlest
// one when the session starts (IdleCpus).

#include <functional>
#include <string>
#include <vector>

#include "tuning/idle_cpus.h"
#include "tuning/session_engine.h"

namespace tools {

class SessionPool {
 public:
  // `jobs` sessions at most run at once; slot k runs on cpus[k % size].
  // `runWords` follow "run --fast --storage DIR" on every session's command
  // line (the robot to simulate, for instance).
  SessionPool(std::string kinetaPath, int jobs, std::vector<int> cpus,
              std::vector<std::string> runWords = {});
  // Each session on the CPU `idle` chooses when it starts; `idle` outlives the pool.
  SessionPool(std::string kinetaPath, int jobs, IdleCpus& idle,
              std::vector<std::string> runWords = {});

  using Progress = std::function<void(size_t done, size_t total)>;
  // Told of each session that ran, with its outcome, once the slot it left
  // holds the next session: what it does costs the batch no idle CPU.
  using Ended = std::function<void(size_t job, const SessionOutcome& outcome)>;

  // Runs every job and returns one outcome per job, in order. On SIGINT,
  // SIGTERM or SIGHUP it starts no new session, waits for the running ones
  // and returns with `Interrupted()` set. SIGTERM and SIGHUP are passed on to
  // the running sessions (Ctrl-C reaches them from the terminal itself).
  std::vector<SessionOutcome> RunAll(const std::vector<SessionJob>& jobs,
                                     const Progress& progress = {}, const Ended& ended = {});

  static bool Interrupted();

 private:
  struct Running;
  int Start(const SessionJob& job, int cpu, std::string* error) const;
  int CpuFor(size_t slot) const;

  std::string kinetaPath_;
  int jobs_;
  std::vector<int> cpus_;
  IdleCpus* idle_ = nullptr;
  std::vector<std::string> runWords_;
};

// Where the session's stderr goes: beside its storage folder.
std::string SessionLogPath(const std::string& storageDir);

}  // namespace tools
