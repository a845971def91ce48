// Restarts while the robot runs: at each restart time every module is halted
// and launched again, without a new Init or Teardown, so a module's Launch
// must take it from wherever its Halt left it.

#include <algorithm>
#include <cstdio>

#include "host/kernel/boot_sequence.h"

namespace platform {

void BootSequence::RestartAt(std::vector<uint64_t> robotMicros) {
  std::sort(robotMicros.begin(), robotMicros.end());
  restartTimes_ = std::move(robotMicros);
  nextRestart_ = 0;
}

// One restart at a time: a time that passed meanwhile is taken at once.
void BootSequence::ScheduleNextRestart() {
  if (nextRestart_ >= restartTimes_.size() || shuttingDown_ || finished_) return;
  kernel_.ScheduleAt(restartTimes_[nextRestart_++], [this]() { Restart(); });
}

bool BootSequence::AnyModuleInEntry() const {
  const std::vector<OID> live = kernel_.LiveModules();
  return std::any_of(live.begin(), live.end(),
                     [this](OID module) { return kernel_.ModuleInEntry(module); });
}

void BootSequence::Restart() {
  if (shuttingDown_ || finished_) return;
  // The restart comes between entries, as robot time does in fast mode: a
  // module inside one, or blocked in it at a console prompt until the
  // operator answers, ends it first. Otherwise Halt would wait in its queue
  // while the entry goes on talking to the operator.
  if (AnyModuleInEntry()) {
    (void)loop_.AddTimer(loop_.WallMicros() + kRestartRetryMicros, [this]() { Restart(); });
    return;
  }
  char line[96];
  std::snprintf(line, sizeof line, "restart at %.3f s: Halt, then Launch to every module",
                static_cast<double>(kernel_.NowMicros()) / 1e6);
  ReportLine(line);
  SendLifecycle({Pass::kRestart, kHalt, "Halt", kHaltLimitMicros}, 0, [this]() {
    SendLifecycle({Pass::kRestart, kLaunch, "Launch", 0}, 0, [this]() {
      RunBootStep(BootStep::kModulesLaunched, 0, [this]() { ScheduleNextRestart(); });
    });
  });
}

}  // namespace platform
