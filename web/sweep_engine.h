#pragma once
// The page's tests run as `kineta sweep` runs its cases: a child process
// `kineta sweep --keep WORK ...` (no shell; its arguments are the checked
// values), on the robot description, seed and physics the page was started
// with, and then the kept data file is moved into the storage folder under
// the run's name with its journal line. So a run from the page and the same
// case from the command line give the same data file, byte for byte.
//
// The child has a process group of its own, every signal at its default and
// none blocked, whatever the server's threads have blocked.

#include <atomic>
#include <string>
#include <vector>

#include "web/test_engine.h"

namespace web {

struct SweepEngineSettings {
  std::string kineta;                   // kineta's own path
  std::vector<std::string> robotWords;  // e.g. "--robot", FILE, "--seed", N
  std::string storageDir;               // where a step test's run goes
  std::string resultsDir;               // where grids are kept, made when needed
};

class SweepEngine : public TestEngine {
 public:
  explicit SweepEngine(SweepEngineSettings settings) : settings_(std::move(settings)) {}

  bool RunStep(const StepTest& step, const std::string& name, std::string* error) override;
  bool RunGrid(const GridTest& grid, const std::string& name, std::string* error) override;
  void Interrupt() override;

  // The words after "kineta" that run the test (for the tests of this class).
  std::vector<std::string> StepWords(const StepTest& step, const std::string& keep) const;
  std::vector<std::string> GridWords(const GridTest& grid, const std::string& keep) const;

 private:
  bool RunSweep(const std::vector<std::string>& words, const std::string& logPath,
                std::string* error);

  const SweepEngineSettings settings_;
  std::atomic<int> child_{0};             // the running sweep's pid, 0 when none
  std::atomic<bool> interrupted_{false};  // no sweep starts after Interrupt
};

// Copies `keepDir`'s data file `caseName` into `storageDir`'s data folder as
// `name` (through a hidden file, flushed, then renamed, as a session saves)
// and journals it there with the kept journal's line for it.
[[nodiscard]] bool AdoptKeptRun(const std::string& keepDir, const std::string& caseName,
                                const std::string& storageDir, const std::string& name,
                                std::string* error);

}  // namespace web
