#pragma once
// `--engine local|parallel|slurm` and the options that go with it, shared by
// `kineta sweep` and `kineta tune`: what runs the sessions, and how the batch
// engines are told to run them.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/argument_reader.h"
#include "cli/robot_options.h"
#include "tuning/session_engine.h"
#include "tuning/session_pool.h"

namespace tools {

enum class EngineKind { kLocal, kParallel, kSlurm };

struct EngineOptions {
  EngineKind kind = EngineKind::kLocal;
  std::string bundle;  // lines a task
  std::string partition;
  std::string account;
  std::string timeLimit;
  std::string cpusPerTask;
  std::vector<std::string> sbatchWords;
  std::set<std::string> given;  // the engine options on the command line
};

// The lines of the usage text that describe these options.
extern const char kEngineUsage[];

// Takes an engine option at the reader's current argument; kBad sets `error`.
platform::OptionTaken TakeEngineOption(ArgumentReader& args, EngineOptions* options,
                                       std::string* error);

// The numbers in range, and the options only a batch engine (or only Slurm)
// takes refused with another engine.
[[nodiscard]] bool CheckEngineOptions(const EngineOptions& options, std::string* error);

// The programs the engine runs are on PATH (sbatch, squeue and scancel;
// parallel), checked before anything is written or submitted.
[[nodiscard]] bool CheckEngineTools(const EngineOptions& options, std::string* error);

// The engine a batch engine option names; `jobs` is the sessions (for Slurm,
// the tasks) at once, 0 for no limit of ours. Null for the local engine,
// which the command makes from its own pool.
std::unique_ptr<SessionEngine> MakeBatchEngine(const EngineOptions& options, int jobs,
                                               const std::string& kineta,
                                               const std::vector<std::string>& runWords,
                                               const std::string& label, bool announce = true);

// One line on stderr when `folder` lies where a cluster's nodes cannot see
// it (under /tmp, /var/tmp, /dev/shm or /run): each node has its own.
void WarnWhenNotShared(const EngineOptions& options, const std::string& folder,
                       const std::string& label);

// "local", "parallel", "slurm".
const char* EngineName(EngineKind kind);

}  // namespace tools
