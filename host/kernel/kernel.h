#pragma once
// The robot's kernel as its users see it: boot, shutdown, the tests and the
// system objects (through KernelPort). It runs inside the event loop and never
// waits: a module that waits (Call, ReceiveReply, a console read) simply gets
// its answer later. The kernel puts its parts together and owns what spans
// them, the life of each module process from start to reaping and the one way
// a module ends (Drop); the work itself belongs to the parts:
//   ObjectTable    which objects exist, by ID and by name;
//   Router         checked sends, module queues, pending calls and replies;
//   Scheduler      who runs next, the fast-mode baton, quiescence;
//   LinkRequests   decoding and checking what a module asks over its link;
//   ModuleLink     the socket traffic of one module's link;
//   ConsoleBroker  modules' console reads;
//   RegionTable    shared memory regions.
// The kernel reads no packet and sends nothing on a link itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/kernel/background_worker.h"
#include "host/kernel/console.h"
#include "host/kernel/console_broker.h"
#include "host/kernel/event_loop.h"
#include "host/kernel/kernel_events.h"
#include "host/kernel/limit_notices.h"
#include "host/kernel/link_requests.h"
#include "host/kernel/module.h"
#include "host/kernel/module_ends.h"
#include "host/kernel/object_table.h"
#include "host/kernel/region_table.h"
#include "host/kernel/router.h"
#include "host/kernel/scheduler.h"
#include "host/kernel/system_object.h"
#include "host/kernel/task_clock.h"

namespace platform {

struct KernelSettings {
  bool fast = false;
  std::string storageDir;
  std::string connectionTable;  // text; empty: built-in
  std::string moduleDir;        // where module names are looked up
};

class Kernel : public KernelPort, private ModuleEnds {
 public:
  // The kernel's own object ID: the only sender of lifecycle messages.
  static constexpr OID kKernelOid = ObjectTable::kKernelOid;

  Kernel(EventLoop& loop, Console& console, KernelSettings settings);
  ~Kernel() override;
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  void SetEvents(KernelEvents events) { events_ = std::move(events); }

  // ---- system objects ----
  OID AddSystemObject(std::unique_ptr<SystemObject> object);
  // Start() for each, in registration order.
  void StartSystemObjects();
  std::vector<SystemObject*> SystemObjects() const;

  // ---- modules ----
  // Starts a module process; `started` runs once its start routine has ended
  // (true) or it ended before (false). kNoObject and `error` if it cannot start.
  OID StartModule(const std::string& module, std::function<void(bool)> started, std::string& error);
  std::vector<OID> LiveModules() const;
  const std::string& ModuleName(OID module) const;
  pid_t ModulePid(OID module) const;
  // Whether `module` is running an entry (or waiting inside one).
  bool ModuleInEntry(OID module) const;
  // The first module waiting in a console read, or kNoObject.
  OID ModuleInConsoleRead() const;
  // Wall time module `oid` has spent blocked on the console (Module), 0 for
  // an unknown one.
  uint64_t ConsoleBlockedMicros(OID oid) const;
  // Sends Quit to each live module once it is between entries; static
  // destruction then runs with the link still served.
  void QuitModules();
  // Tells every system object that `module` is gone (once per module).
  void AnnounceGone(OID module);
  // SIGKILL to every module still there.
  void KillModules();
  // Ends one module, reported as "module NAME (oid ...) WHY: ended".
  void EndModule(OID module, const std::string& why);
  // Collects ended children (SIGCHLD).
  void ReapChildren();
  // Module processes that have not been collected yet, ended or not.
  size_t UnreapedModules() const;
  // Ends every module process still there and waits until each is collected,
  // so kineta never leaves one behind (as an orphan or a zombie) when it exits.
  void ReapAllNow();
  // In fast mode: no module runs at all from now on (shutdown with a module
  // stuck); time and the baton no longer matter.
  void StopScheduling() { scheduler_.Stop(); }

  // ---- the loop ----
  // Runs queued system object work and delivers to modules until nothing is
  // left to do right now.
  void Dispatch();
  // Every module is between entries with nothing queued or in flight, and no
  // system work waits (fast mode moves time only then).
  bool AllIdle() const;
  // Waits for what comes next and handles it: in real time the events of the
  // loop; in fast mode, where the modules speak on their shared-memory lanes,
  // the packets of the module that runs, with a look at the loop at least once
  // a millisecond of waiting. True when lane packets were handled and the loop
  // was not looked at.
  bool AwaitWork();
  uint64_t LastEntryMicros() const { return scheduler_.LastEntryMicros(); }
  uint64_t LastProgressMicros() const { return scheduler_.LastProgressMicros(); }
  TaskClock& Clock() { return clock_; }
  size_t RegionCount() const { return regions_.Count(); }

  // ---- KernelPort ----
  OStatus Send(OID from, OID to, Selector selector, const void* message, size_t size) override;
  OStatus SendForReply(OID from, OID to, Selector selector, const void* message, size_t size,
                       ReplyContinuation onReply) override;
  OStatus Reply(CallToken call, const void* message, size_t size) override;
  OID FindObject(const std::string& name) const override;
  OStatus NewRegion(OID owner, size_t size, RegionID* id, uint8_t** base) override;
  OStatus AllowAttach(OID owner, RegionID id) override;
  OStatus MapRegion(OID object, RegionID id, uint8_t** base, size_t* size) override;
  OStatus DeleteRegion(OID owner, RegionID id) override;
  uint64_t NowMicros() const override { return clock_.NowMicros(); }
  void ScheduleAt(uint64_t atMicros, std::function<void()> task) override;
  bool FastMode() const override { return settings_.fast; }
  void RequestShutdown(int exitStatus, const std::string& reason) override;
  const std::string& StorageDir() const override { return settings_.storageDir; }
  void WriteStdout(const char* text, size_t length) override;
  void WriteStderr(const char* text, size_t length) override;
  void WriteNote(const char* text, size_t length) override;
  const std::string& ConnectionTableText() const override { return settings_.connectionTable; }
  void NoteProgress() override { scheduler_.NoteProgress(); }
  std::string ObjectName(OID oid) const override;
  void NoteLostWork() override { lostWork_ = true; }
  // Whether work was lost to the host during the session: a data file not
  // saved, or a module's region the host refused.
  bool LostWork() const { return lostWork_ || notices_.HostRefused(); }
  void RunOffLoop(std::function<void()> work, std::function<void()> done) override {
    offLoop_.Run(std::move(work), std::move(done));
  }
  void WhenConsoleCaughtUp(std::function<void()> done) override {
    console_.WhenBacklogAtMost(LinkRequests::kMaxConsoleBacklog, std::move(done));
  }

 private:
  // ModuleEnds: the module's process, link, reads, calls and regions go.
  void Drop(Module& module, const std::string& why) override;
  // A line on stderr for an end nobody expected, `status` as waitpid gave it.
  void ReportEnd(const Module& module, int status);

  EventLoop& loop_;
  Console& console_;
  KernelSettings settings_;
  KernelEvents events_;
  TaskClock clock_;
  RegionTable regions_;
  ObjectTable objects_;
  Scheduler scheduler_;
  // What ServeLanes found.
  enum class LaneService {
    kHandled,       // packets from the lanes were handled
    kWaitedInVain,  // the one module that may speak sent nothing in the time given
    kNobodySpeaks,  // every module waits for the kernel: only the loop can wake it
    kSeveralSpeak,  // more than one module runs (all were told to quit)
  };
  // Handles what the lanes hold, or else waits up to `maxWaitMicros` for the
  // one module that runs now and handles what it sends.
  LaneService ServeLanes(uint64_t maxWaitMicros);

  Router router_;
  ConsoleBroker consoleReads_;
  LimitNotices notices_;
  bool lostWork_ = false;
  LinkRequests requests_;
  // Last, so it is destroyed first: its thread finishes what the system
  // objects handed it while they are still there.
  BackgroundWorker offLoop_{loop_};
};

}  // namespace platform
