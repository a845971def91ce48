// The kernel's side of the modules' shared-memory lanes in fast mode.

#include <algorithm>

#include "host/kernel/kernel.h"

namespace platform {
namespace {

// Whether `module` may put a packet on its lane now: it runs its start-up, an
// entry or its exit, and waits for no answer. In fast mode that is one module
// at a time, except while all of them quit.
bool MaySpeak(const Module& module) {
  switch (module.CurrentState()) {
    case Module::State::kStarting:
    case Module::State::kInEntry:
    case Module::State::kQuitting:
      return !module.Link().AnswerOwed();
    default:
      return false;
  }
}

}  // namespace

bool Kernel::AwaitWork() {
  if (!settings_.fast) {
    loop_.RunOnce(true);
    return false;
  }
  constexpr uint64_t kLaneWaitMicros = 1000;
  const uint64_t now = loop_.WallMicros();
  const uint64_t timer = loop_.NextTimerMicros();
  const uint64_t wait = timer <= now ? 0 : std::min(kLaneWaitMicros, timer - now);
  switch (ServeLanes(wait)) {
    case LaneService::kHandled:
      return true;
    case LaneService::kWaitedInVain:
      loop_.RunOnce(false);
      return false;
    case LaneService::kSeveralSpeak:
      loop_.RunOnceWithin(1);
      return false;
    case LaneService::kNobodySpeaks:
      loop_.RunOnce(true);
      return false;
  }
  return false;
}

Kernel::LaneService Kernel::ServeLanes(uint64_t maxWaitMicros) {
  bool handled = false;
  Module* speaker = nullptr;
  int speakers = 0;
  for (size_t i = 0; i < objects_.Modules().size(); ++i) {
    Module& module = *objects_.Modules()[i];
    if (module.Gone() || !module.Link().HasLane()) continue;
    if (module.Link().LaneHasPacket()) {
      handled |= requests_.DrainLane(module.Oid());
    } else if (MaySpeak(module)) {
      speaker = &module;
      ++speakers;
    }
  }
  if (handled) return LaneService::kHandled;
  if (speakers == 0) return LaneService::kNobodySpeaks;
  if (speakers > 1) return LaneService::kSeveralSpeak;
  if (!speaker->Link().WaitOnLane(maxWaitMicros * 1000)) return LaneService::kWaitedInVain;
  return requests_.DrainLane(speaker->Oid()) ? LaneService::kHandled : LaneService::kWaitedInVain;
}

}  // namespace platform
