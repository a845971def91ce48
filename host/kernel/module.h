#pragma once
// One module as the kernel sees it: its process and link, where it stands in
// its life (starting, between entries, inside one, quitting, gone), the entry
// it runs and what it waits for inside it, the messages queued for it, its
// open reply handles and how its end is to be reported. It owns only this
// record and the rules of its state changes; it sends nothing, routes nothing
// and decides nothing about who runs next: the other parts of the kernel do
// that and move it from state to state through these methods.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/kernel/module_link.h"
#include "host/kernel/module_process.h"
#include "host/kernel/system_object.h"
#include "wire/link_records.h"

namespace platform {

class Module {
 public:
  enum class State { kStarting, kIdle, kInEntry, kQuitting, kGone };
  // What a module inside an entry is blocked on.
  enum class Wait { kNone, kCall, kReceiveReply, kConsole };
  // How the end of its process is reported: an unexpected end always; after
  // Quit only an unclean one; an end the kernel caused (and said why) never.
  enum class Ending { kUnexpected, kQuitRequested, kEndedByKernel };

  struct Queued {
    OID from = kNoObject;
    Selector selector = kNoSelector;
    std::vector<uint8_t> bytes;
    CallToken call = 0;
  };
  // The answer a blocked module gets when it may go on.
  struct Wake {
    module_link::Answer answer;
    std::vector<uint8_t> bytes;
  };
  struct HandleSlot {
    CallToken call = 0;
    bool answered = false;
    OStatus status = 0;
    std::vector<uint8_t> reply;
  };
  struct Entry {
    OID from = kNoObject;
    Selector selector = kNoSelector;
    // The call whose caller still waits for this entry's reply; 0 once the
    // entry has replied, or when nobody waits.
    CallToken owedCall = 0;
  };

  Module(OID oid, std::string name, std::function<void(bool)> started);
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  OID Oid() const { return oid_; }
  const std::string& Name() const { return name_; }
  ModuleProcess& Process() { return process_; }
  const ModuleProcess& Process() const { return process_; }
  ModuleLink& Link() { return link_; }
  const ModuleLink& Link() const { return link_; }

  State CurrentState() const { return state_; }
  bool Gone() const { return state_ == State::kGone; }
  // Gone, or told to quit: no new message may reach it.
  bool TakesNoMessages() const { return state_ == State::kGone || state_ == State::kQuitting; }

  // ---- state changes ----
  // kStarting -> kIdle; false (and no change) in any other state.
  [[nodiscard]] bool FinishStartup();
  // kIdle -> kInEntry with the first queued message, which it returns.
  Queued BeginEntry();
  // kInEntry -> kIdle: the entry and any wait inside it end; with a message
  // sent ahead (SendAhead), kInEntry again, running that one.
  void EndEntry();
  // Inside an entry: takes the first queued message as the one to run next,
  // sent to the module before this entry ends, so that it goes on to it without
  // waiting for the kernel. The caller sends it. Only one at a time.
  Queued SendAhead();
  bool HasSentAhead() const { return ahead_.has_value(); }
  // kIdle -> kQuitting once Quit has been asked for.
  void BeginQuit();
  // Any state -> kGone; returns whether it was inside an entry.
  bool MarkGone();

  // ---- the running entry ----
  const Entry& RunningEntry() const { return entry_; }
  // The call still owed a reply (0 if none), which is no longer owed after this.
  CallToken TakeOwedCall();

  // ---- waits inside the entry ----
  Wait Waiting() const { return wait_; }
  void BeginWait(Wait wait);
  // The wait ends with `wake`, given to the module when the scheduler says.
  void EndWait(Wake wake);
  bool HasWake() const { return wake_.has_value(); }
  Wake TakeWake();

  // ---- time blocked on the console ----
  // A module waits on the console for an operator's line (Wait::kConsole) or
  // for the terminal to take its output (a write past the backlog is answered
  // late). Limits on a module's own work leave this time out.
  void BeginConsoleOutputWait() { BeginConsoleBlock(); }
  void EndConsoleOutputWait() { EndConsoleBlock(); }
  // Wall time blocked so far, the wait under way included, in microseconds.
  uint64_t ConsoleBlockedMicros() const;

  // ---- the entry table ----
  bool HasEntryTable() const { return selectors_.has_value(); }
  size_t EntryCount() const { return selectors_ ? selectors_->size() : 0; }
  bool HasEntry(Selector selector) const;
  void SetEntryTable(std::vector<Selector> selectors) { selectors_ = std::move(selectors); }

  // ---- messages and reply handles ----
  std::deque<Queued>& Queue() { return queue_; }
  const std::deque<Queued>& Queue() const { return queue_; }
  std::map<int32_t, HandleSlot>& Handles() { return handles_; }
  int32_t NewHandle() { return nextHandle_++; }
  // What the module's ReceiveReply waits for.
  int32_t AwaitedHandle() const { return awaitedHandle_; }
  size_t AwaitedCapacity() const { return awaitedCapacity_; }
  void AwaitHandle(int32_t handle, size_t capacity);
  CallToken AwaitedCall() const { return awaitedCall_; }
  void AwaitCall(CallToken call) { awaitedCall_ = call; }

  // ---- its end ----
  Ending HowItEnds() const { return ending_; }
  void RequestQuit();
  void ExpectEndByKernel() { ending_ = Ending::kEndedByKernel; }
  // Asked to quit, and Quit not sent yet.
  bool QuitDue() const;
  // Whether an end with this exit (clean: status 0) is worth a line.
  bool EndNeedsReport(bool clean) const;
  // The start-up callback, once: the caller runs it with how start-up ended.
  std::function<void(bool)> TakeStarted();

 private:
  void BeginConsoleBlock();
  void EndConsoleBlock();

  OID oid_;
  std::string name_;
  ModuleProcess process_;
  ModuleLink link_;
  State state_ = State::kStarting;
  Ending ending_ = Ending::kUnexpected;
  std::optional<std::vector<Selector>> selectors_;
  std::deque<Queued> queue_;
  Entry entry_;
  std::optional<Entry> ahead_;
  Wait wait_ = Wait::kNone;
  CallToken awaitedCall_ = 0;
  int32_t awaitedHandle_ = 0;
  size_t awaitedCapacity_ = 0;
  std::optional<Wake> wake_;
  std::map<int32_t, HandleSlot> handles_;
  int32_t nextHandle_ = 1;
  std::function<void(bool)> started_;
  std::optional<std::chrono::steady_clock::time_point> consoleBlockedSince_;
  std::chrono::steady_clock::duration consoleBlocked_{};
};

}  // namespace platform
