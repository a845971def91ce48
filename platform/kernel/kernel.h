#pragma once
// The robot's kernel: the object table, message routing between module
// processes and the system objects in this process, calls and their replies,
// shared memory regions and the console traps. It runs inside the event loop
// and never waits: a module that waits (Call, ReceiveReply, a console read)
// simply gets its answer later.
//
// Scheduling. An object runs one entry at a time; messages that arrive
// meanwhile wait in its queue. In fast mode at most one module runs at a time
// (the one holding the "baton"): a module gives it up when its entry ends or
// when it waits for a reply; the next is the first in start order that has
// something to do. A module waiting for console input keeps it, so time and
// every other module stand still while the operator types.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/console.h"
#include "platform/kernel/event_loop.h"
#include "platform/kernel/link_records.h"
#include "platform/kernel/module_process.h"
#include "platform/kernel/region_table.h"
#include "platform/kernel/system_object.h"
#include "platform/kernel/task_clock.h"

namespace platform {

struct KernelSettings {
  bool fast = false;
  std::string storageDir;
  std::string connectionTable;  // text; empty: built-in
  std::string moduleDir;        // where module names are looked up
};

// What the kernel tells whoever drives boot and shutdown.
struct KernelEvents {
  std::function<void(int exitStatus, const std::string& reason)> shutdownRequested;
  // End of console input while `module` waits for a line.
  std::function<void(const std::string& module)> endOfInput;
  // A module has ended (died, was dropped, or quit).
  std::function<void(OID module)> moduleEnded;
  // A module began to wait for a console line, other than inside the Halt or
  // Teardown entry the kernel sent it.
  std::function<void(OID module)> consoleReadStarted;
};

class Kernel : public KernelPort {
 public:
  // The kernel's own object ID: the only sender of lifecycle messages.
  static constexpr OID kKernelOid = 0x100;
  // Init, Launch, Halt and Teardown: carried to a module only from the kernel.
  static constexpr Selector kFirstLifecycleSelector = 0;
  static constexpr Selector kLastLifecycleSelector = 3;
  static constexpr bool IsLifecycleSelector(Selector selector) {
    return selector >= kFirstLifecycleSelector && selector <= kLastLifecycleSelector;
  }
  // Messages a module may have waiting before senders are refused.
  static constexpr size_t kMaxQueuedMessages = 10000;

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
  // Sends Quit to each live module once it is between entries; static
  // destruction then runs with the link still served.
  void QuitModules();
  // Tells every system object that `module` is gone (once per module).
  void AnnounceGone(OID module);
  // SIGKILL to every module still there.
  void KillModules();
  // Collects ended children (SIGCHLD).
  void ReapChildren();
  // In fast mode: no module runs at all from now on (shutdown with a module
  // stuck); time and the baton no longer matter.
  void StopScheduling() { schedulingStopped_ = true; }

  // ---- the loop ----
  // Runs queued system object work and delivers to modules until nothing is
  // left to do right now.
  void Dispatch();
  // Every module is between entries with nothing queued or in flight, and no
  // system work waits (fast mode moves time only then).
  bool AllIdle() const;
  uint64_t LastEntryMicros() const { return lastEntryMicros_; }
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
  const std::string& ConnectionTableText() const override { return settings_.connectionTable; }

 private:
  using Bytes = std::vector<uint8_t>;

  enum class ModuleState { kStarting, kIdle, kInEntry, kQuitting, kGone };
  enum class Wait { kNone, kCall, kReceiveReply, kConsole };

  struct Queued {
    OID from;
    Selector selector;
    Bytes bytes;
    CallToken call;
  };
  struct Wake {
    module_link::Answer answer;
    Bytes bytes;
  };
  struct HandleSlot {
    CallToken call = 0;
    bool answered = false;
    OStatus status = 0;
    Bytes reply;
  };
  struct Module {
    OID oid = kNoObject;
    std::string name;
    ModuleProcess process;
    ModuleState state = ModuleState::kStarting;
    std::vector<Selector> selectors;
    bool tableRegistered = false;
    std::deque<Queued> queue;
    // the running entry
    CallToken entryCall = 0;
    OID entryFrom = kNoObject;
    Selector entrySelector = kNoSelector;
    bool entryReplied = false;
    // what it waits for inside the entry
    Wait wait = Wait::kNone;
    CallToken waitCall = 0;
    int32_t waitHandle = 0;
    size_t waitCapacity = 0;
    uint64_t consoleReader = 0;
    bool partialLine = false;  // its last console input did not end a line
    std::optional<Wake> wake;
    std::map<int32_t, HandleSlot> handles;
    int32_t nextHandle = 1;
    std::map<RegionID, bool> mapped;  // regions whose memfd this process has
    bool answerOwed = false;          // a request waits for its answer: no other may come
    bool quitPending = false;
    bool goneAnnounced = false;
    bool expectedEnd = false;  // quit or killed by the kernel: no report if it ends cleanly
    bool killed = false;       // the kernel ended it
    std::function<void(bool)> started;
  };
  enum class Route { kBlockingCall, kHandle, kContinuation };
  struct PendingCall {
    OID caller = kNoObject;
    OID target = kNoObject;
    Route route = Route::kContinuation;
    int32_t handle = 0;
    size_t capacity = 0;
    ReplyContinuation continuation;
  };
  struct SystemEntry {
    std::unique_ptr<SystemObject> object;
    OID oid;
  };

  // routing
  OStatus CheckTarget(OID from, OID to, Selector selector, size_t size) const;
  CallToken NewCall(PendingCall call);
  void Post(OID from, OID to, Selector selector, const void* message, size_t size, CallToken call);
  void CompleteCall(CallToken call, OStatus status, const uint8_t* reply, size_t size);
  void AnswerBlockingCall(Module& caller, CallToken call, OStatus status, const uint8_t* reply,
                          size_t size, size_t capacity);
  void AnswerHandle(Module& caller, int32_t handle, OStatus status, const uint8_t* reply,
                    size_t size);
  void RunSystemWork();
  bool ScheduleModules();
  bool StartNext(Module& module);
  void Deliver(Module& module);

  // module link
  void OnLinkEvent(OID oid, uint32_t events);
  void HandlePacket(Module& module, const uint8_t* packet, size_t size);
  void HandleMessageRequest(Module& module, const uint8_t* packet, size_t size);
  void HandleCall(Module& module, const module_link::MessageRequest& request,
                  const uint8_t* message);
  void HandleSendForReply(Module& module, const module_link::MessageRequest& request,
                          const uint8_t* message);
  void HandleReceiveReply(Module& module, const uint8_t* packet, size_t size);
  void HandleReply(Module& module, const uint8_t* packet, size_t size);
  void HandleFindObject(Module& module, const uint8_t* packet, size_t size);
  void HandleEntryTable(Module& module, const uint8_t* packet, size_t size, bool announce);
  void HandleFinishStartup(Module& module);
  void HandleRegion(Module& module, module_link::Kind kind, const uint8_t* packet, size_t size);
  void HandleAttach(Module& module, const module_link::RegionRequest& request);
  // The success answer naming `region`, with its descriptor on first use.
  void AnswerWithRegion(Module& module, const RegionTable::Region& region);
  void HandleConsole(Module& module, module_link::Kind kind, const uint8_t* packet, size_t size);
  void HandleEntryDone(Module& module, const uint8_t* packet, size_t size);
  void TakeReply(Module& module, const uint8_t* reply, size_t size);
  void Answer(Module& module, OStatus status);
  void SendAnswer(Module& module, module_link::Answer answer, const uint8_t* bytes, size_t size,
                  int fd = -1);
  void SendWake(Module& module);
  // Blocking waits give up the baton; it comes back with the wake.
  void BeginWait(Module& module, Wait wait);

  // ends of modules
  void Drop(Module& module, const std::string& why);
  void FailQueued(Module& module);
  void ForgetCallsOf(OID caller);

  Module* FindModule(OID oid);
  const Module* FindModule(OID oid) const;
  SystemObject* FindSystem(OID oid) const;
  Module* BatonHolder();

  EventLoop& loop_;
  Console& console_;
  KernelSettings settings_;
  KernelEvents events_;
  TaskClock clock_;
  RegionTable regions_;
  std::vector<SystemEntry> systemObjects_;
  std::map<std::string, OID> names_;
  std::vector<std::unique_ptr<Module>> modules_;  // in start order
  std::map<CallToken, PendingCall> calls_;
  std::deque<std::function<void()>> systemWork_;
  OID nextOid_ = kKernelOid + 1;
  CallToken nextCall_ = 1;
  OID baton_ = kNoObject;
  bool schedulingStopped_ = false;
  uint64_t lastEntryMicros_ = 0;
  std::vector<uint8_t> packet_;
};

}  // namespace platform
