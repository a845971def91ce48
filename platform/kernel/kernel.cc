/*
 * Carries messages between modules, each a process of its own reached through a link descriptor,
 * and system objects, whose handlers run in this process. A message is checked, copied and queued:
 * as a closure in systemWork_ for a system object, or in the target module's queue. Dispatch later
 * drains both, so sending never runs the receiver. A call that wants a reply also gets a token in
 * calls_, which CompleteCall uses up to find the way back to the caller. In fast mode baton_ names
 * the one module allowed to run; otherwise modules run side by side.
 */
#include "platform/kernel/kernel.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kernel/kernel_status.h"

namespace platform {

// By the time clock_ is built the settings parameter has been moved from, so it reads the member.
// Members are initialised in declaration order, so settings_ has to be declared before clock_.
Kernel::Kernel(EventLoop& loop, Console& console, KernelSettings settings)
    : loop_(loop),
      console_(console),
      settings_(std::move(settings)),
      clock_(loop, settings_.fast),
      packet_(module_link::kMaxPacket + 1) {}

// The link callbacks capture this and the loop is only borrowed, so every open link is unwatched
// before the kernel goes.
Kernel::~Kernel() {
  for (auto& module : modules_) {
    if (module->process.LinkFd() >= 0) loop_.Unwatch(module->process.LinkFd());
  }
}

// ---------------------------------------------------------------- objects

OID Kernel::AddSystemObject(std::unique_ptr<SystemObject> object) {
  // System objects and modules draw from the same counter, so an OID alone tells which object is
  // meant.
  const OID oid = nextOid_++;
  // The name must be read before the next line moves the object away. If two objects share a name,
  // the later one takes it over and the earlier stays reachable by OID only.
  names_[object->Name()] = oid;
  systemObjects_.push_back(SystemEntry{std::move(object), oid});
  return oid;
}

void Kernel::StartSystemObjects() {
  for (auto& entry : systemObjects_) entry.object->Start(*this, entry.oid);
}

// The pointers are borrowed; the kernel keeps ownership.
std::vector<SystemObject*> Kernel::SystemObjects() const {
  std::vector<SystemObject*> objects;
  for (const auto& entry : systemObjects_) objects.push_back(entry.object.get());
  return objects;
}

OID Kernel::FindObject(const std::string& name) const {
  const auto found = names_.find(name);
  return found == names_.end() ? kNoObject : found->second;
}

// Modules in state kGone are found too, so callers that need a live one must check the state
// themselves.
Kernel::Module* Kernel::FindModule(OID oid) {
  for (auto& module : modules_) {
    if (module->oid == oid) return module.get();
  }
  return nullptr;
}

const Kernel::Module* Kernel::FindModule(OID oid) const {
  for (const auto& module : modules_) {
    if (module->oid == oid) return module.get();
  }
  return nullptr;
}

SystemObject* Kernel::FindSystem(OID oid) const {
  for (const auto& entry : systemObjects_) {
    if (entry.oid == oid) return entry.object.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------- modules

OID Kernel::StartModule(const std::string& module, std::function<void(bool)> started,
                        std::string& error) {
  auto record = std::make_unique<Module>();
  const std::string path = ModuleProcess::ResolvePath(module, settings_.moduleDir);
  // The name shown in messages is the last path component: "/a/b/shell" gives "shell", and a path
  // without a slash is kept whole.
  const size_t slash = path.rfind('/');
  record->name = slash == std::string::npos ? path : path.substr(slash + 1);
  record->oid = nextOid_++;
  record->started = std::move(started);
  if (!record->process.Start(path, error)) {
    error = path + ": " + error;
    return kNoObject;
  }
  // The callback holds the OID, not a pointer, so each link event looks the module up afresh. The
  // copy is also needed because record is moved from before the return.
  const OID oid = record->oid;
  if (!loop_.Watch(record->process.LinkFd(), EPOLLIN | EPOLLRDHUP,
                   [this, oid](uint32_t events) { OnLinkEvent(oid, events); })) {
    error = "cannot watch the link of " + path;
    // The process is already running here, so it must be ended before its record is discarded.
    record->process.Kill();
    return kNoObject;
  }
  // Its static constructors run now; in fast mode nobody else runs meanwhile.
  if (settings_.fast && !schedulingStopped_) baton_ = oid;
  // Added only once both the process and the watch are in place, so a failed start leaves no entry
  // in modules_.
  modules_.push_back(std::move(record));
  return oid;
}

std::vector<OID> Kernel::LiveModules() const {
  std::vector<OID> live;
  for (const auto& module : modules_) {
    if (module->state != ModuleState::kGone) live.push_back(module->oid);
  }
  return live;
}

// Returns a reference, so the fallback has to be a static that outlives the call.
const std::string& Kernel::ModuleName(OID oid) const {
  static const std::string unknown = "?";
  const Module* module = FindModule(oid);
  return module == nullptr ? unknown : module->name;
}

pid_t Kernel::ModulePid(OID oid) const {
  const Module* module = FindModule(oid);
  return module == nullptr ? -1 : module->process.Pid();
}

// Also true while the entry is blocked waiting for something, since the state stays kInEntry and
// only wait changes.
bool Kernel::ModuleInEntry(OID oid) const {
  const Module* module = FindModule(oid);
  return module != nullptr && module->state == ModuleState::kInEntry;
}

OID Kernel::ModuleInConsoleRead() const {
  for (const auto& module : modules_) {
    if (module->state == ModuleState::kInEntry && module->wait == Wait::kConsole) {
      return module->oid;
    }
  }
  return kNoObject;
}

// Only marks the modules. StartNext sends the quit packet once a module is idle and its queue is
// empty, so messages already queued are still handled first.
void Kernel::QuitModules() {
  for (auto& module : modules_) {
    if (module->state == ModuleState::kGone) continue;
    module->quitPending = true;
    module->expectedEnd = true;
  }
}

void Kernel::AnnounceGone(OID oid) {
  Module* module = FindModule(oid);
  if (module == nullptr || module->goneAnnounced) return;
  // Set before the handlers run, so a handler that leads back here for the same OID does not
  // announce it twice.
  module->goneAnnounced = true;
  for (auto& entry : systemObjects_) entry.object->OnObjectGone(oid);
}

// The state is left alone here; ReapChildren drops each module when its process is collected.
void Kernel::KillModules() {
  for (auto& module : modules_) {
    if (module->state == ModuleState::kGone) continue;
    module->expectedEnd = true;
    module->killed = true;
    module->process.Kill();
  }
}

void Kernel::ReapChildren() {
  // Several children may have ended by the time this runs, so it collects until waitpid reports no
  // more: 0 when the rest still run, -1 when there are none.
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    for (auto& module : modules_) {
      if (module->process.Pid() != pid) continue;
      module->process.SetReaped(status);
      const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      // An unexpected end is reported even with exit status 0. After QuitModules only an unclean
      // end is, for example exit status 3; after KillModules none is.
      if (!module->expectedEnd || (!module->killed && !clean)) {
        char line[256];
        const int length = std::snprintf(line, sizeof line, "kineta: module %s (oid %08x) %s\n",
                                         module->name.c_str(), module->oid,
                                         module->process.EndDescription().c_str());
        // snprintf returns the length the full text would have had. For a 300-byte line that is
        // 300, but only 255 bytes plus the NUL are in the buffer, so 255 are written.
        if (length > 0) WriteStderr(line, std::min(sizeof line - 1, size_t(length)));
      }
      // The module may have been dropped before its process was collected; then only the exit
      // status was still to be recorded.
      if (module->state != ModuleState::kGone) Drop(*module, "");
    }
  }
}

// ---------------------------------------------------------------- routing

OStatus Kernel::CheckTarget(OID from, OID to, Selector selector, size_t size) const {
  if (size > kernel::kMaxMessageSize) return kernel::kErrorTooLarge;
  // System objects accept every selector, and neither the lifecycle rule nor the queue limit below
  // applies to them.
  if (FindSystem(to) != nullptr) return kernel::kOK;
  const Module* target = FindModule(to);
  // A module that was sent its quit packet no longer gets deliveries, so senders see it as already
  // gone.
  if (target == nullptr || target->state == ModuleState::kGone ||
      target->state == ModuleState::kQuitting) {
    return kernel::kErrorNoSuchObject;
  }
  // Only boot, restart and shutdown drive a module's lifecycle; anyone else
  // could halt or tear down a module behind the kernel's back.
  if (IsLifecycleSelector(selector) && from != kKernelOid) return kernel::kErrorNotAllowed;
  if (std::find(target->selectors.begin(), target->selectors.end(), selector) ==
      target->selectors.end()) {
    return kernel::kErrorNoSuchEntry;
  }
  // A sender that floods a module that has stopped taking messages hurts only itself.
  if (target->queue.size() >= kMaxQueuedMessages) return kernel::kErrorNoMemory;
  return kernel::kOK;
}

CallToken Kernel::NewCall(PendingCall call) {
  const CallToken token = nextCall_++;
  calls_.emplace(token, std::move(call));
  return token;
}

// The target must have passed CheckTarget. The bytes are copied before returning, so the sender
// may reuse its buffer at once. A call of 0 means nobody waits for a reply.
void Kernel::Post(OID from, OID to, Selector selector, const void* message, size_t size,
                  CallToken call) {
  const auto* bytes = static_cast<const uint8_t*>(message);
  Bytes copy(bytes, bytes + size);
  if (SystemObject* object = FindSystem(to)) {
    systemWork_.push_back([object, from, selector, copy = std::move(copy), call]() {
      // Handlers may read up to the largest message: zero-filled past the data.
      Bytes buffer(std::max(copy.size(), kernel::kMaxMessageSize), 0);
      // A 12-byte message arrives in a 4096-byte buffer with size 12. The buffer ends with this
      // closure, so a handler that answers later must copy what it needs.
      std::copy(copy.begin(), copy.end(), buffer.begin());
      IncomingMessage incoming;
      incoming.from = from;
      incoming.selector = selector;
      incoming.data = buffer.data();
      incoming.size = copy.size();
      incoming.call = call;
      object->OnMessage(incoming);
    });
    return;
  }
  FindModule(to)->queue.push_back(Queued{from, selector, std::move(copy), call});
}

OStatus Kernel::Send(OID from, OID to, Selector selector, const void* message, size_t size) {
  if (message == nullptr && size != 0) return kernel::kErrorBadArgument;
  const OStatus status = CheckTarget(from, to, selector, size);
  if (status != kernel::kOK) return status;
  Post(from, to, selector, message, size, 0);
  return kernel::kOK;
}

// With kOK, onReply runs later from systemWork_, never inside this call. With any other status it
// is not kept and will not run.
OStatus Kernel::SendForReply(OID from, OID to, Selector selector, const void* message, size_t size,
                             ReplyContinuation onReply) {
  if (message == nullptr && size != 0) return kernel::kErrorBadArgument;
  const OStatus status = CheckTarget(from, to, selector, size);
  if (status != kernel::kOK) return status;
  PendingCall call;
  call.caller = from;
  call.target = to;
  call.route = Route::kContinuation;
  call.continuation = std::move(onReply);
  Post(from, to, selector, message, size, NewCall(std::move(call)));
  return kernel::kOK;
}

// A token works once: a second reply to it gets kErrorNoMessage. kOK means the token was still
// open, not that the caller took the reply.
OStatus Kernel::Reply(CallToken call, const void* message, size_t size) {
  if (size > kernel::kMaxMessageSize) return kernel::kErrorTooLarge;
  if (message == nullptr && size != 0) return kernel::kErrorBadArgument;
  if (calls_.find(call) == calls_.end()) return kernel::kErrorNoMessage;
  CompleteCall(call, kernel::kOK, static_cast<const uint8_t*>(message), size);
  return kernel::kOK;
}

void Kernel::CompleteCall(CallToken token, OStatus status, const uint8_t* reply, size_t size) {
  const auto found = calls_.find(token);
  if (found == calls_.end()) return;
  PendingCall call = std::move(found->second);
  // Removed before anything is answered, so completing the same token again does nothing.
  calls_.erase(found);
  if (call.route == Route::kContinuation) {
    if (!call.continuation) return;
    // The continuation runs after this returns, when the replier's buffer may be gone, hence the
    // copy.
    Bytes copy(reply, reply + size);
    systemWork_.push_back(
        [continuation = std::move(call.continuation), status, copy = std::move(copy)]() {
          Bytes buffer(std::max(copy.size(), kernel::kMaxMessageSize), 0);
          std::copy(copy.begin(), copy.end(), buffer.begin());
          continuation(status, buffer.data(), copy.size());
        });
    return;
  }
  Module* caller = FindModule(call.caller);
  if (caller == nullptr || caller->state == ModuleState::kGone) return;
  if (call.route == Route::kBlockingCall) {
    AnswerBlockingCall(*caller, token, status, reply, size, call.capacity);
  } else {
    AnswerHandle(*caller, call.handle, status, reply, size);
  }
}

void Kernel::AnswerBlockingCall(Module& caller, CallToken token, OStatus status,
                                const uint8_t* reply, size_t size, size_t capacity) {
  // The answer counts only if the caller is still blocked on this very call; otherwise it is
  // discarded.
  if (caller.wait != Wait::kCall || caller.waitCall != token) return;
  Wake wake{};
  wake.answer.header.kind = module_link::Kind::kAnswer;
  wake.answer.status = status;
  // A 100-byte reply to a 64-byte buffer is cut to 64 with the status still kOK. A failed call
  // carries no bytes.
  const size_t kept = status == kernel::kOK ? std::min(size, capacity) : 0;
  wake.answer.size = static_cast<uint32_t>(kept);
  wake.bytes.assign(reply, reply + kept);
  caller.wait = Wait::kNone;
  caller.wake = std::move(wake);
  // In real time the caller goes on at once; in fast mode the scheduler decides.
  if (!settings_.fast && !schedulingStopped_) SendWake(caller);
}

// Stores the whole reply under its handle even if the module is not waiting yet, because the
// capacity is known only once it asks. If it is already waiting for this handle, the reply goes
// out now.
void Kernel::AnswerHandle(Module& caller, int32_t handle, OStatus status, const uint8_t* reply,
                          size_t size) {
  const auto slot = caller.handles.find(handle);
  if (slot == caller.handles.end()) return;
  slot->second.answered = true;
  slot->second.status = status;
  slot->second.reply.assign(reply, reply + size);
  if (caller.wait != Wait::kReceiveReply || caller.waitHandle != handle) return;
  Wake wake{};
  wake.answer.header.kind = module_link::Kind::kAnswer;
  wake.answer.status = status;
  wake.answer.handle = ReplyHandle{handle, 0};
  const size_t kept = status == kernel::kOK ? std::min(size, caller.waitCapacity) : 0;
  wake.answer.size = static_cast<uint32_t>(kept);
  wake.bytes.assign(reply, reply + kept);
  // The handle is used up once its reply has been copied into the wake.
  caller.handles.erase(slot);
  caller.wait = Wait::kNone;
  caller.wake = std::move(wake);
  if (!settings_.fast && !schedulingStopped_) SendWake(caller);
}

// ---------------------------------------------------------------- scheduling

void Kernel::Dispatch() {
  // Stops only after a pass that found no system work, gave no module anything and left the work
  // queue empty. Anything less may have made new work for the other side.
  for (;;) {
    const bool hadWork = !systemWork_.empty();
    RunSystemWork();
    if (!ScheduleModules() && !hadWork && systemWork_.empty()) return;
  }
}

void Kernel::RunSystemWork() {
  while (!systemWork_.empty()) {
    // Taken off the queue before it runs, because a task may queue more; those tasks run in this
    // same loop.
    auto work = std::move(systemWork_.front());
    systemWork_.pop_front();
    work();
  }
}

Kernel::Module* Kernel::BatonHolder() {
  if (baton_ == kNoObject) return nullptr;
  Module* holder = FindModule(baton_);
  if (holder == nullptr || holder->state == ModuleState::kGone) {
    // A baton left with an ended module would keep every other module from running in fast mode.
    baton_ = kNoObject;
    return nullptr;
  }
  return holder;
}

// Returns whether any module was given something. In real time each module gets one step per pass;
// in fast mode one module at most does.
bool Kernel::ScheduleModules() {
  if (schedulingStopped_) return false;
  if (!settings_.fast) {
    bool progressed = false;
    // The non-short-circuiting |= matters: with || the modules after the first one that progressed
    // would be skipped.
    for (auto& module : modules_) progressed |= StartNext(*module);
    return progressed;
  }
  if (Module* holder = BatonHolder()) {
    // The holder is still running or waiting, so nobody else may start until its answer is there
    // or the baton is free.
    if (!holder->wake.has_value()) return false;
    SendWake(*holder);
    return true;
  }
  for (auto& module : modules_) {
    if (StartNext(*module)) return true;
  }
  return false;
}

// Gives `module` its pending answer or its next message, if it has one and can
// take it now.
bool Kernel::StartNext(Module& module) {
  // Comes before the idle check because a module waiting for an answer is in the middle of an
  // entry and so not idle.
  if (module.wake.has_value()) {
    if (settings_.fast) baton_ = module.oid;
    SendWake(module);
    return true;
  }
  if (module.state != ModuleState::kIdle) return false;
  if (!module.queue.empty()) {
    if (settings_.fast) baton_ = module.oid;
    Deliver(module);
    return true;
  }
  if (module.quitPending) {
    module.quitPending = false;
    module.state = ModuleState::kQuitting;
    module_link::Header quit{module_link::Kind::kQuit, 0};
    // MSG_DONTWAIT keeps a full link from blocking the whole kernel, and MSG_NOSIGNAL turns a
    // closed link into an error instead of SIGPIPE. Either way the module is dropped.
    if (send(module.process.LinkFd(), &quit, sizeof quit, MSG_DONTWAIT | MSG_NOSIGNAL) !=
        static_cast<ssize_t>(sizeof quit)) {
      Drop(module, "");
    }
    return true;
  }
  return false;
}

// The module must be idle with a message queued. Marking it kInEntry keeps StartNext from sending
// a second message while this one runs.
void Kernel::Deliver(Module& module) {
  Queued message = std::move(module.queue.front());
  module.queue.pop_front();
  module.state = ModuleState::kInEntry;
  module.entryCall = message.call;
  module.entryFrom = message.from;
  module.entrySelector = message.selector;
  module.entryReplied = false;
  lastEntryMicros_ = clock_.NowMicros();
  // Header and message go out as one packet: a 20-byte message makes sizeof(Delivery) + 20 bytes,
  // with the true length in delivery.size.
  std::vector<uint8_t> packet(sizeof(module_link::Delivery) + message.bytes.size());
  module_link::Delivery delivery{};
  delivery.header.kind = module_link::Kind::kDeliver;
  delivery.from = message.from;
  delivery.selector = message.selector;
  delivery.size = static_cast<uint32_t>(message.bytes.size());
  delivery.callerWaits = message.call != 0 ? 1 : 0;
  std::memcpy(packet.data(), &delivery, sizeof delivery);
  std::copy(message.bytes.begin(), message.bytes.end(), packet.begin() + sizeof delivery);
  if (send(module.process.LinkFd(), packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL) !=
      static_cast<ssize_t>(packet.size())) {
    // The message counts as delivered: the caller hears that the target died.
    Drop(module, "its link failed");
  }
}

// Tasks set with ScheduleAt are not considered, so this can be true while one is still due. A
// module blocked in a console read does count as busy.
bool Kernel::AllIdle() const {
  if (!systemWork_.empty()) return false;
  for (const auto& module : modules_) {
    if (module->state == ModuleState::kGone) continue;
    if (module->state != ModuleState::kIdle || !module->queue.empty() || module->wake.has_value() ||
        module->quitPending) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- regions

OStatus Kernel::NewRegion(OID owner, size_t size, RegionID* id, uint8_t** base) {
  if (id == nullptr || base == nullptr) return kernel::kErrorBadArgument;
  RegionTable::Region* region = nullptr;
  OStatus status = regions_.Create(owner, size, &region);
  if (status != kernel::kOK) return status;
  size_t mappedSize = 0;
  status = regions_.MapForKineta(owner, region->id, base, &mappedSize);
  if (status != kernel::kOK) return status;
  *id = region->id;
  return kernel::kOK;
}

OStatus Kernel::AllowAttach(OID owner, RegionID id) {
  return regions_.AllowAttach(owner, id);
}

// Both outputs are required, even from a caller that has no use for the size.
OStatus Kernel::MapRegion(OID object, RegionID id, uint8_t** base, size_t* size) {
  if (base == nullptr || size == nullptr) return kernel::kErrorBadArgument;
  return regions_.MapForKineta(object, id, base, size);
}

OStatus Kernel::DeleteRegion(OID owner, RegionID id) {
  return regions_.Delete(owner, id);
}

// ---------------------------------------------------------------- the rest

void Kernel::ScheduleAt(uint64_t atMicros, std::function<void()> task) {
  clock_.ScheduleAt(atMicros, std::move(task));
}

// Stops nothing itself; the request goes to the registered handler and is dropped if there is
// none.
void Kernel::RequestShutdown(int exitStatus, const std::string& reason) {
  if (events_.shutdownRequested) events_.shutdownRequested(exitStatus, reason);
}

// The result of the write is ignored, so callers are not told when output fails.
void Kernel::WriteStdout(const char* text, size_t length) {
  (void)console_.Write(1, text, length);
}

void Kernel::WriteStderr(const char* text, size_t length) {
  (void)console_.Write(2, text, length);
}

}  // namespace platform
