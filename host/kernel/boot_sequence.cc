#include "host/kernel/boot_sequence.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kernel/kernel_status.h"
#include "wire/lifecycle_message.h"
#include "wire/status_reply.h"

namespace platform {
namespace {

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);  // the terminal went away: shut down as for SIGTERM
  sigaddset(&set, SIGCHLD);
  return set;
}

}  // namespace

BootSequence::BootSequence(EventLoop& loop, Console& console, Kernel& kernel,
                           std::vector<std::string> modules)
    : loop_(loop),
      console_(console),
      kernel_(kernel),
      moduleNames_(std::move(modules)),
      bootLimitMicros_(BootLimitFromEnvironment()) {}

// KINETA_BOOT_LIMIT_MS, a developer's setting, shortens the limit so that a
// test of a module stuck at boot need not wait ten seconds.
uint64_t BootSequence::BootLimitFromEnvironment() {
  const char* text = std::getenv("KINETA_BOOT_LIMIT_MS");
  if (text == nullptr || *text == '\0') return kBootLimitMicros;
  char* end = nullptr;
  const unsigned long long millis = std::strtoull(text, &end, 10);
  if (*end != '\0' || millis == 0 || millis > kBootLimitMicros / 1000) return kBootLimitMicros;
  return millis * 1000;
}

std::string BootSequence::BootLimitText() const {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(bootLimitMicros_) / 1e6);
  return text;
}

bool BootSequence::BlockSignals() {
  const sigset_t set = HandledSignals();
  return sigprocmask(SIG_BLOCK, &set, nullptr) == 0;
}

void BootSequence::ReportLine(const std::string& line) {
  console_.EndPromptLine();
  const std::string text = "kineta: " + line + "\n";
  kernel_.WriteStderr(text.data(), text.size());
}

// A module in a console read cannot take a lifecycle message, which is how a
// prompt works, not a fault: the line says what happens, as a notice.
void BootSequence::ReportEndAtPrompt(OID reader, const std::string& what) {
  ReportLine("stopping: " + kernel_.ModuleName(reader) +
             " is at its console prompt, so the modules end there, without " + what);
}

// ---------------------------------------------------------------- signals

void BootSequence::WatchSignals() {
  const sigset_t set = HandledSignals();
  signalFd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalFd_ < 0) return;
  (void)loop_.Watch(signalFd_, EPOLLIN, [this](uint32_t) {
    signalfd_siginfo info{};
    while (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      OnSignal(static_cast<int>(info.ssi_signo));
    }
  });
}

void BootSequence::OnSignal(int signal) {
  if (signal == SIGCHLD) {
    kernel_.ReapChildren();
    return;
  }
  const int status = 128 + signal;  // 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP
  if (shuttingDown_) {
    ReportLine("interrupted again; ending the modules now");
    EndNow(status);
    return;
  }
  // At a prompt, the prompt's own line says what happens.
  if (describeInterrupt_ && kernel_.ModuleInConsoleRead() == kNoObject) {
    const std::string stopped = describeInterrupt_();
    const char* cause = signal == SIGINT   ? "interrupted"
                        : signal == SIGHUP ? "hung up"
                                           : "terminated";
    if (!stopped.empty()) ReportLine(std::string(cause) + " " + stopped);
  }
  Shutdown(status, "");
}

// ---------------------------------------------------------------- boot

int BootSequence::Run() {
  WatchSignals();
  KernelEvents events;
  events.shutdownRequested = [this](int status, const std::string& reason) {
    Shutdown(status, reason);
  };
  events.endOfInput = [this](const std::string& module) {
    if (finished_) return;
    ReportLine("end of console input while " + module + " waits for a line; stopping");
    EndNow(1);
  };
  // A module that reaches a prompt while shutdown waits for it can never take Halt.
  events.consoleReadStarted = [this](OID module) {
    if (!shuttingDown_ || finished_ || kernel_.ModuleInConsoleRead() != module) return;
    ReportEndAtPrompt(module, "Halt");
    EndNow(exitStatus_ == 0 ? 1 : exitStatus_);
  };
  events.moduleEnded = [this](OID) {
    if (shuttingDown_ && !finished_ && kernel_.LiveModules().empty()) Finish(exitStatus_);
  };
  kernel_.SetEvents(std::move(events));
  kernel_.StartSystemObjects();
  StartModules(0);

  while (!finished_) {
    kernel_.Dispatch();
    if (finished_) break;
    if (kernel_.FastMode() && !shuttingDown_ && kernel_.AllIdle()) {
      PollBetweenFrames();
      if (!finished_ && !shuttingDown_ && kernel_.AllIdle()) AdvanceFastTime();
      continue;
    }
    // Between the packets of a fast session the loop gets its look as between frames.
    if (kernel_.AwaitWork()) PollBetweenFrames();
  }
  kernel_.Dispatch();
  console_.Drain(2000);
  return exitStatus_;
}

void BootSequence::StartModules(size_t index) {
  if (index == moduleNames_.size()) {
    if (modules_.empty()) {
      ReportLine("no module could be started");
      Finish(1);
      return;
    }
    SendLifecycle({Pass::kBoot, kInit, "Init", bootLimitMicros_}, 0, [this]() {
      RunBootStep(BootStep::kModulesInitialised, 0, [this]() {
        SendLifecycle({Pass::kBoot, kLaunch, "Launch", bootLimitMicros_}, 0, [this]() {
          RunBootStep(BootStep::kModulesLaunched, 0, [this]() { ScheduleNextRestart(); });
        });
      });
    });
    return;
  }
  std::string error;
  auto startedOid = std::make_shared<OID>(kNoObject);
  auto endedByLimit = std::make_shared<bool>(false);
  auto done = std::make_shared<bool>(false);
  const OID oid = kernel_.StartModule(
      moduleNames_[index],
      [this, index, startedOid, endedByLimit, done](bool ok) {
        *done = true;
        if (ok) {
          modules_.push_back(*startedOid);
        } else if (!*endedByLimit) {
          ReportLine("module " + moduleNames_[index] + " ended during start-up");
        }
        if (!shuttingDown_) StartModules(index + 1);
      },
      error);
  *startedOid = oid;
  if (oid == kNoObject) {
    ReportLine("cannot start module " + error);
    StartModules(index + 1);
    return;
  }
  // A start routine that never ends would hold up every module after it.
  ArmBootLimit(
      oid, StartOwnClock(oid), bootLimitMicros_, [done]() { return *done; },
      [this, oid, endedByLimit]() {
        *endedByLimit = true;
        kernel_.EndModule(oid, "did not finish its start-up within " + BootLimitText());
      });
}

BootSequence::OwnClock BootSequence::StartOwnClock(OID module) const {
  return {loop_.WallMicros(), kernel_.ConsoleBlockedMicros(module)};
}

uint64_t BootSequence::OwnMicros(OID module, const OwnClock& clock) const {
  const uint64_t elapsed = loop_.WallMicros() - clock.startWallMicros;
  const uint64_t blocked = kernel_.ConsoleBlockedMicros(module) - clock.blockedAtStartMicros;
  return elapsed > blocked ? elapsed - blocked : 0;
}

void BootSequence::ArmBootLimit(OID module, OwnClock clock, uint64_t afterMicros,
                                std::function<bool()> settled, std::function<void()> late) {
  (void)loop_.AddTimer(loop_.WallMicros() + afterMicros, [this, module, clock, settled, late]() {
    if (finished_ || settled()) return;
    const uint64_t own = OwnMicros(module, clock);
    if (own < bootLimitMicros_) {
      ArmBootLimit(module, clock, std::max(bootLimitMicros_ - own, kBootLimitRecheckMicros),
                   settled, late);
      return;
    }
    late();
  });
}

void BootSequence::SendLifecycle(const LifecycleStep& step, size_t index,
                                 std::function<void()> next) {
  if (finished_) return;
  // A shutdown during boot or a restart ends it: Halt follows whatever was sent.
  if (shuttingDown_ && step.pass != Pass::kShutdown) return;
  if (index >= modules_.size()) {
    next();
    return;
  }
  const OID oid = modules_[index];
  // Runs `next` once: on the reply, or when the time limit passes first.
  auto once = std::make_shared<std::function<void()>>(
      [this, step, index, next]() { SendLifecycle(step, index + 1, next); });
  auto advance = [once]() {
    if (!*once) return;
    auto onward = std::move(*once);
    *once = nullptr;
    onward();
  };
  if (SkipsModule(step, oid)) {
    advance();
    return;
  }
  const LifecycleMessage message{0, 0, 0};
  const std::string name = kernel_.ModuleName(oid);
  const char* what = step.what;
  const Selector selector = step.selector;
  const OStatus sent =
      kernel_.SendForReply(Kernel::kKernelOid, oid, selector, &message, sizeof message,
                           [this, advance, name, what, selector, oid](
                               OStatus status, const uint8_t* reply, size_t size) {
                             if (status == kernel::kOK && size >= sizeof(StatusReply)) {
                               StatusReply answer{};
                               std::memcpy(&answer, reply, sizeof answer);
                               if (answer.status != 0) {
                                 ReportLine("module " + name + " answered " + what +
                                            " with status " + std::to_string(answer.status));
                               }
                             } else if (status != kernel::kErrorPeerDied) {
                               ReportLine("module " + name + " gave no status reply to " + what +
                                          " (error " + std::to_string(status) + ")");
                             }
                             if (selector == kTeardown) kernel_.AnnounceGone(oid);
                             advance();
                           });
  if (sent != kernel::kOK) {
    advance();
    return;
  }
  if (step.pass == Pass::kRestart) {
    if (selector == kHalt) haltedByRestart_.insert(oid);
    if (selector == kLaunch) haltedByRestart_.erase(oid);
  }
  if (step.limitMicros == 0) return;
  ArmReplyLimit(step, oid, once, advance);
}

void BootSequence::ArmReplyLimit(const LifecycleStep& step, OID module,
                                 std::shared_ptr<std::function<void()>> once,
                                 std::function<void()> advance) {
  auto late = [this, step, module, advance]() {
    OnReplyLate(step, module);
    if (!finished_) advance();
  };
  auto answered = [once]() { return !*once; };
  // At boot, time the operator takes to answer a prompt inside Init or Launch,
  // or a terminal takes to read what the module printed, is not the module's.
  if (step.pass == Pass::kBoot) {
    ArmBootLimit(module, StartOwnClock(module), step.limitMicros, answered, late);
    return;
  }
  (void)loop_.AddTimer(loop_.WallMicros() + step.limitMicros, [this, answered, late]() {
    if (finished_ || answered()) return;
    late();
  });
}

// A module a restart has halted already takes no second Halt at shutdown.
bool BootSequence::SkipsModule(const LifecycleStep& step, OID module) const {
  return step.pass == Pass::kShutdown && step.selector == kHalt &&
         haltedByRestart_.count(module) != 0;
}

void BootSequence::OnReplyLate(const LifecycleStep& step, OID module) {
  const OID reader = kernel_.ModuleInConsoleRead();
  if (step.pass == Pass::kShutdown && reader != kNoObject) {
    ReportEndAtPrompt(reader, step.what);
    EndNow(exitStatus_ == 0 ? 1 : exitStatus_);
  } else if (step.pass == Pass::kBoot) {
    // Stuck in Init or Launch: the others boot on without it.
    kernel_.EndModule(module,
                      std::string("did not answer ") + step.what + " within " + BootLimitText());
  } else if (reader == module) {
    // Its messages keep their order: it takes this one after its answer.
    ReportLine(kernel_.ModuleName(reader) + " is at its console prompt: it takes " + step.what +
               " once it has its answer");
  } else {
    ReportLine("module " + kernel_.ModuleName(module) + " did not answer " + step.what +
               " in time");
  }
}

void BootSequence::RunBootStep(BootStep step, size_t index, std::function<void()> next) {
  if (finished_) return;
  if (shuttingDown_ && step != BootStep::kShutdownStarting) return;
  const auto objects = kernel_.SystemObjects();
  if (index >= objects.size()) {
    next();
    return;
  }
  auto once = std::make_shared<bool>(false);
  objects[index]->OnBootStep(step, [this, step, index, next, once]() {
    if (*once) return;
    *once = true;
    RunBootStep(step, index + 1, next);
  });
}

// ---------------------------------------------------------------- time

// Signals and hang-ups still count in a busy simulation, but only every idle
// module could have caused them, so a look once a millisecond of wall time is
// enough; a look at every frame would be a system call per 8 ms of robot time.
void BootSequence::PollBetweenFrames() {
  constexpr uint64_t kPollEveryMicros = 1000;
  const uint64_t now = loop_.WallMicros();
  if (now - lastIdlePollMicros_ < kPollEveryMicros) return;
  lastIdlePollMicros_ = now;
  loop_.RunOnce(false);
  kernel_.Dispatch();
}

void BootSequence::AdvanceFastTime() {
  TaskClock& clock = kernel_.Clock();
  if (!clock.HasTasks() || clock.NextDue() > kernel_.LastEntryMicros() + kStallLimitMicros) {
    ReportLine("no module ran an entry for 60 simulated seconds; stopping");
    Shutdown(1, "");
    return;
  }
  if (clock.NextDue() > kernel_.LastProgressMicros() + kStallLimitMicros) {
    ReportLine(
        "modules ran for 60 simulated seconds without getting anywhere (no console use, no "
        "message to another module or a system service, no sensor data handed out); stopping");
    Shutdown(1, "");
    return;
  }
  clock.AdvanceToNextTask();
}

// ---------------------------------------------------------------- shutdown

void BootSequence::Shutdown(int exitStatus, const std::string& reason) {
  if (shuttingDown_ || finished_) return;
  shuttingDown_ = true;
  exitStatus_ = exitStatus;
  if (!reason.empty() && exitStatus != 0) ReportLine(reason);
  const OID reader = kernel_.ModuleInConsoleRead();
  if (reader != kNoObject) {
    ReportEndAtPrompt(reader, "Halt");
    EndNow(exitStatus == 0 ? 1 : exitStatus);
    return;
  }
  RunBootStep(BootStep::kShutdownStarting, 0, [this]() {
    SendLifecycle({Pass::kShutdown, kHalt, "Halt", kHaltLimitMicros}, 0, [this]() {
      SendLifecycle({Pass::kShutdown, kTeardown, "Teardown", kTeardownLimitMicros}, 0,
                    [this]() { QuitAndWait(); });
    });
  });
}

void BootSequence::QuitAndWait() {
  if (finished_) return;
  if (kernel_.LiveModules().empty()) {
    Finish(exitStatus_);
    return;
  }
  kernel_.QuitModules();
  (void)loop_.AddTimer(loop_.WallMicros() + kExitLimitMicros, [this]() {
    if (finished_) return;
    ReportLine("modules did not end in time; ending them");
    EndNow(exitStatus_);
  });
}

void BootSequence::EndNow(int exitStatus) {
  shuttingDown_ = true;
  kernel_.StopScheduling();
  kernel_.KillModules();
  Finish(exitStatus);
}

void BootSequence::Finish(int exitStatus) {
  if (finished_) return;
  finished_ = true;
  if (exitStatus == 0 && kernel_.LostWork()) {
    ReportLine(
        "ending with status 1: the host refused some of the session's work (see the lines above)");
    exitStatus = 1;
  }
  exitStatus_ = exitStatus;
  // Let the modules finish their own exit briefly (they are already going),
  // then end what is left: every one is collected before kineta exits.
  for (int tries = 0; tries < 50 && kernel_.UnreapedModules() != 0; ++tries) {
    kernel_.ReapChildren();
    if (kernel_.UnreapedModules() == 0) break;
    usleep(10000);
  }
  kernel_.ReapAllNow();
}

}  // namespace platform
