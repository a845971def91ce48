#pragma once
// Boot, run and shutdown of the robot, as continuations of the event loop:
//   1. system objects start;
//   2. each module process starts, one at a time, and registers its entries;
//   3. Init to each module, one at a time, waiting for its status reply
//      (start-up, Init and Launch each with a time limit);
//   4. every system object takes the kModulesInitialised step (the service
//      manager connects the connection table's pairs);
//   5. Launch to each module, then the kModulesLaunched step;
//   6. run until shutdown: the power manager's request, SIGINT/SIGTERM/SIGHUP, end of
//      console input at a prompt, or (fast mode) 60 simulated seconds without
//      an entry or without any module getting anywhere; at each restart time (robot time, a
//      developer's option): Halt to each module (with a time limit), Launch to each, then the
//      kModulesLaunched step again;
//   7. kShutdownStarting, Halt to each module, Teardown to each (each with a
//      time limit), Quit, and the exit once every module process has ended.
// A module stuck in a console read cannot take Halt: at shutdown the modules
// are then ended at once; a restart waits until every module is between
// entries, so after the operator's answer.
// The sequence owns the order of these steps and their time limits; it talks
// to modules only through the kernel's public calls and never touches a
// module record, a link or the console's readers itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/kernel/console.h"
#include "host/kernel/event_loop.h"
#include "host/kernel/kernel.h"
#include "wire/lifecycle_message.h"

namespace platform {

class BootSequence {
 public:
  static constexpr uint64_t kHaltLimitMicros = 3000000;
  static constexpr uint64_t kTeardownLimitMicros = 3000000;
  static constexpr uint64_t kExitLimitMicros = 3000000;
  static constexpr uint64_t kStallLimitMicros = 60000000;  // fast mode, simulated
  // Wall time for a module's start-up, and for its answer to Init and to
  // Launch at boot, in fast mode too (robot time stands still inside an
  // entry there). A module past it is named and ended; the others boot on.
  static constexpr uint64_t kBootLimitMicros = 10000000;
  // The shortest wait before a boot limit looks again at a module that is
  // blocked on the console, so a long block does not spin the loop.
  static constexpr uint64_t kBootLimitRecheckMicros = 50000;
  // How often a restart that waits for the modules' entries to end looks again (wall time).
  static constexpr uint64_t kRestartRetryMicros = 2000;

  BootSequence(EventLoop& loop, Console& console, Kernel& kernel, std::vector<std::string> modules);

  // Blocks SIGINT, SIGTERM, SIGHUP and SIGCHLD so they arrive through a signalfd.
  // Call before anything starts a process.
  static bool BlockSignals();

  // Robot times (microseconds since boot) at which every module is halted and
  // launched again, once boot has launched them. Call before Run.
  void RestartAt(std::vector<uint64_t> robotMicros);

  // What an interrupt (SIGINT, SIGTERM, SIGHUP) stops besides the modules,
  // for its line on stderr ("while recording a test of ..."); "" when it stops
  // nothing the operator would miss, and then no line is written.
  void DescribeInterruptWith(std::function<std::string()> describe) {
    describeInterrupt_ = std::move(describe);
  }

  // Runs the robot until it ends; returns kineta's exit status.
  int Run();

 private:
  // Which sequence a lifecycle message belongs to: boot and restarts give way
  // when shutdown begins, shutdown itself never does.
  enum class Pass { kBoot, kRestart, kShutdown };
  static constexpr Selector kInit = lifecycle::kInitSelector;
  static constexpr Selector kLaunch = lifecycle::kLaunchSelector;
  static constexpr Selector kHalt = lifecycle::kHaltSelector;
  static constexpr Selector kTeardown = lifecycle::kTeardownSelector;
  struct LifecycleStep {
    Pass pass;
    Selector selector;
    const char* what;
    uint64_t limitMicros;  // wall time for each module's reply; 0: none
  };

  void WatchSignals();
  void OnSignal(int signal);

  void StartModules(size_t index);
  void SendLifecycle(const LifecycleStep& step, size_t index, std::function<void()> next);
  bool SkipsModule(const LifecycleStep& step, OID module) const;
  void ArmReplyLimit(const LifecycleStep& step, OID module,
                     std::shared_ptr<std::function<void()>> once, std::function<void()> advance);
  // A boot limit counts only the module's own time: from the moment it is
  // armed, less what the module spends blocked on the console (waiting for
  // the operator's answer, or for a terminal that does not take its output).
  struct OwnClock {
    uint64_t startWallMicros;
    uint64_t blockedAtStartMicros;
  };
  OwnClock StartOwnClock(OID module) const;
  uint64_t OwnMicros(OID module, const OwnClock& clock) const;
  // Runs `late` once `module` has had the boot limit of its own time, unless
  // `settled` says by then that it no longer matters.
  void ArmBootLimit(OID module, OwnClock clock, uint64_t afterMicros, std::function<bool()> settled,
                    std::function<void()> late);
  void OnReplyLate(const LifecycleStep& step, OID module);
  static uint64_t BootLimitFromEnvironment();
  std::string BootLimitText() const;
  void RunBootStep(BootStep step, size_t index, std::function<void()> next);

  // restarts (boot_restart.cc)
  void ScheduleNextRestart();
  void Restart();
  bool AnyModuleInEntry() const;

  void Shutdown(int exitStatus, const std::string& reason);
  void EndNow(int exitStatus);
  void QuitAndWait();
  void Finish(int exitStatus);
  void PollBetweenFrames();
  void AdvanceFastTime();
  void ReportLine(const std::string& line);
  // The line for modules ended at a console prompt instead of taking `what`.
  void ReportEndAtPrompt(OID reader, const std::string& what);

  EventLoop& loop_;
  Console& console_;
  Kernel& kernel_;
  std::vector<std::string> moduleNames_;
  std::vector<OID> modules_;  // started ones, in start order
  uint64_t bootLimitMicros_;
  std::vector<uint64_t> restartTimes_;  // sorted
  size_t nextRestart_ = 0;
  // Modules a restart has sent Halt and not yet Launch: shutdown does not halt them twice.
  std::set<OID> haltedByRestart_;
  int signalFd_ = -1;
  bool shuttingDown_ = false;
  bool finished_ = false;
  uint64_t lastIdlePollMicros_ = 0;  // wall time of the last look at events in a busy simulation
  int exitStatus_ = 0;
  std::function<std::string()> describeInterrupt_;
};

}  // namespace platform
