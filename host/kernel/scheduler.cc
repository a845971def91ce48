#include "host/kernel/scheduler.h"

namespace platform {

void Scheduler::ModuleStarted(Module& module) {
  if (fast_ && !stopped_) baton_ = module.Oid();
}

Module* Scheduler::BatonHolder() {
  if (baton_ == kNoObject) return nullptr;
  Module* holder = objects_.FindModule(baton_);
  if (holder == nullptr || holder->Gone()) {
    baton_ = kNoObject;
    return nullptr;
  }
  return holder;
}

bool Scheduler::ScheduleModules() {
  if (stopped_) return false;
  if (!fast_) {
    bool progressed = false;
    for (const auto& module : objects_.Modules()) progressed |= StartNext(*module);
    return progressed;
  }
  if (Module* holder = BatonHolder()) {
    if (!holder->HasWake()) return false;
    SendWake(*holder);
    return true;
  }
  for (const auto& module : objects_.Modules()) {
    if (StartNext(*module)) return true;
  }
  return false;
}

// Gives `module` its pending answer or its next message, if it has one and can
// take it now.
bool Scheduler::StartNext(Module& module) {
  if (module.HasWake()) {
    if (fast_) baton_ = module.Oid();
    SendWake(module);
    return true;
  }
  if (module.CurrentState() != Module::State::kIdle) return false;
  if (!module.Queue().empty()) {
    if (fast_) baton_ = module.Oid();
    Deliver(module);
    return true;
  }
  if (module.QuitDue()) {
    module.BeginQuit();
    if (!module.Link().SendQuit()) ends_.Drop(module, module.Link().SendFailure());
    return true;
  }
  return false;
}

void Scheduler::Deliver(Module& module) {
  const Module::Queued message = module.BeginEntry();
  lastEntryMicros_ = clock_.NowMicros();
  if (!module.Link().SendDelivery(message.from, message.selector, message.bytes,
                                  message.call != 0)) {
    // The message counts as delivered: the caller hears that the target died.
    // A link fails this way when the process has just died (a kill from
    // outside closes its socket before it can be reaped), so the reaper's line
    // says what happened, as for every other failed answer on the link. A
    // lane that refuses the packet is the module's own doing, and is said.
    ends_.Drop(module, module.Link().SendFailure());
    return;
  }
  SendAhead(module);
}

// On a fast session's lane the next message goes with the one just delivered
// when both were waiting: the module runs it when this entry ends, without a
// hand-over to the kernel and back between the two. Time stands still while a
// module runs, and the kernel still reads what the first entry sent, and runs
// the work it makes, before it reads anything of the second, so every object
// sees the same order as when the kernel delivers the second after the first
// ended. A call waits for its own entry: its caller hears of its delivery then.
void Scheduler::SendAhead(Module& module) {
  if (!fast_ || !module.Link().HasLane() || module.Queue().empty() || module.HasSentAhead() ||
      module.Queue().front().call != 0) {
    return;
  }
  const Module::Queued message = module.SendAhead();
  if (!module.Link().SendDelivery(message.from, message.selector, message.bytes, false)) {
    ends_.Drop(module, module.Link().SendFailure());
  }
}

void Scheduler::EntryEnded(Module& module) {
  const bool ahead = module.HasSentAhead();
  module.EndEntry();
  if (!ahead) {
    Release(module);
    return;
  }
  lastEntryMicros_ = clock_.NowMicros();
  SendAhead(module);
}

bool Scheduler::AllModulesIdle() const {
  for (const auto& module : objects_.Modules()) {
    if (module->Gone()) continue;
    if (module->CurrentState() != Module::State::kIdle || !module->Queue().empty() ||
        module->HasWake() || module->QuitDue()) {
      return false;
    }
  }
  return true;
}

void Scheduler::Woken(Module& module) {
  if (!fast_ && !stopped_) SendWake(module);
}

void Scheduler::SendWake(Module& module) {
  const Module::Wake wake = module.TakeWake();
  if (!module.Link().SendAnswer(wake.answer, wake.bytes.data(), wake.bytes.size())) {
    ends_.Drop(module, module.Link().SendFailure());
  }
}

void Scheduler::BeginWait(Module& module, Module::Wait wait) {
  module.BeginWait(wait);
  if (wait != Module::Wait::kConsole && fast_ && baton_ == module.Oid()) baton_ = kNoObject;
}

void Scheduler::Release(const Module& module) {
  if (baton_ == module.Oid()) baton_ = kNoObject;
}

}  // namespace platform
