#pragma once
// Who runs next. In real time every module that can take its next message or
// its pending answer gets it at once. In fast mode at most one module runs at
// a time, the one holding the baton: a module gives it up when its entry or
// its start-up ends or when it blocks on a reply; the next is the first in
// start order with something to do. A module waiting for console input keeps
// it, so time and every other module stand still while the operator types.
// The scheduler owns the baton and the moment the last entry began; it reads
// no packet, routes no message and never changes a module's queue except to
// take the message it delivers.

#include <cstdint>

#include "host/kernel/module.h"
#include "host/kernel/module_ends.h"
#include "host/kernel/object_table.h"
#include "host/kernel/task_clock.h"

namespace platform {

class Scheduler {
 public:
  Scheduler(ObjectTable& objects, TaskClock& clock, ModuleEnds& ends, bool fast)
      : objects_(objects), clock_(clock), ends_(ends), fast_(fast) {}

  // A module process has just started: in fast mode its static constructors
  // run with nobody else.
  void ModuleStarted(Module& module);
  // Gives modules what they can take now; whether anything was given.
  bool ScheduleModules();
  // Every live module is between entries with nothing queued, due or owed.
  bool AllModulesIdle() const;
  // From now on no module runs at all (shutdown with a module stuck).
  void Stop() { stopped_ = true; }

  // `module` has a wake ready: in real time it goes on at once; in fast mode
  // it waits for its turn.
  void Woken(Module& module);
  // Hands `module` its wake now.
  void SendWake(Module& module);
  // `module` blocks inside its entry; a blocking wait gives up the baton,
  // which comes back with the wake. A console wait keeps it.
  void BeginWait(Module& module, Module::Wait wait);
  // `module` has ended its entry or start-up, or is gone: it holds no baton.
  void Release(const Module& module);
  // `module` has ended its entry: it goes on to the message sent ahead, if
  // one was, keeping the baton; otherwise it gives it up.
  void EntryEnded(Module& module);

  uint64_t LastEntryMicros() const { return lastEntryMicros_; }
  // A module got somewhere now: the console, a message to another module or
  // to a system object that serves it, sensor data handed to it. Robot time
  // that passes without this is time the modules spin in place.
  void NoteProgress() { lastProgressMicros_ = clock_.NowMicros(); }
  uint64_t LastProgressMicros() const { return lastProgressMicros_; }
  // Fast mode: nothing moves while a module runs its entry.
  bool Fast() const { return fast_; }

 private:
  Module* BatonHolder();
  bool StartNext(Module& module);
  void Deliver(Module& module);
  void SendAhead(Module& module);

  ObjectTable& objects_;
  TaskClock& clock_;
  ModuleEnds& ends_;
  const bool fast_;
  OID baton_ = kNoObject;
  bool stopped_ = false;
  uint64_t lastEntryMicros_ = 0;
  uint64_t lastProgressMicros_ = 0;
};

}  // namespace platform
