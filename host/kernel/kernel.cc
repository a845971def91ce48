/*
 * Runs the module processes and joins the parts that serve them. StartModule starts a process,
 * watches its link and puts its record into the object table; from then on link events go to
 * requests_, messages through router_, and scheduler_ gives the modules their turns. Dispatch
 * alternates system work and scheduling until both run dry. A module leaves through Drop, whether
 * EndModule asks for it or ReapChildren finds its process ended, and Drop clears what the other
 * parts hold for it. Modules are looked up by oid each time, and a failed lookup gives a neutral
 * answer rather than an error.
 */
#include "host/kernel/kernel.h"

#include <sys/epoll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "kernel/kernel_status.h"

namespace platform {

Kernel::Kernel(EventLoop& loop, Console& console, KernelSettings settings)
    : loop_(loop),
      console_(console),
      settings_(std::move(settings)),
      clock_(loop, settings_.fast),
      scheduler_(objects_, clock_, *this, settings_.fast),
      router_(objects_, scheduler_),
      consoleReads_(console_, objects_, router_, events_),
      notices_(console_),
      requests_(LinkRequests::Parts{objects_, router_, scheduler_, consoleReads_, console_,
                                    regions_, *this, notices_}) {
  router_.SetNotices(notices_);
}

Kernel::~Kernel() {
  for (const auto& module : objects_.Modules()) {
    // The loop is not owned by the kernel and its link handlers hold this pointer, so none may
    // stay behind. A negative descriptor has no watch to remove.
    if (module->Process().LinkFd() >= 0) loop_.Unwatch(module->Process().LinkFd());
  }
}

// ---------------------------------------------------------------- objects

OID Kernel::AddSystemObject(std::unique_ptr<SystemObject> object) {
  return objects_.AddSystemObject(std::move(object));
}

void Kernel::StartSystemObjects() {
  objects_.StartSystemObjects(*this);
}

std::vector<SystemObject*> Kernel::SystemObjects() const {
  return objects_.SystemObjects();
}

OID Kernel::FindObject(const std::string& name) const {
  return objects_.FindObject(name);
}

// ---------------------------------------------------------------- modules

namespace {

// A bare name typed in a module's own folder means the module there, but it
// was looked for beside kineta: say where, and how to name one's own.
std::string NotBesideHint(const std::string& module, const std::string& path) {
  // No hint when the name has a slash, or when the file exists and the start failed for another
  // reason.
  if (module.find('/') != std::string::npos || access(path.c_str(), F_OK) == 0) return "";
  const std::string dir = path.substr(0, path.rfind('/'));
  return "; a bare name is looked for beside kineta (" + dir +
         "), a module of your own is given by its path, e.g. ./build/" + module;
}

}  // namespace

// Returns the new module's oid, or kNoObject with the reason in error. Success means only that the
// process was started and its link is watched; the outcome of the start-up comes later through
// started, which Drop calls with false if the record still holds it.
OID Kernel::StartModule(const std::string& module, std::function<void(bool)> started,
                        std::string& error) {
  const std::string path = ModuleProcess::ResolvePath(module, settings_.moduleDir);
  const size_t slash = path.rfind('/');
  auto record = std::make_unique<Module>(objects_.NewModuleOid(),
                                         slash == std::string::npos ? path : path.substr(slash + 1),
                                         std::move(started));
  if (!record->Process().Start(path, error, settings_.fast)) {
    error = path + ": " + error + NotBesideHint(module, path);
    return kNoObject;
  }
  record->Link().UseLane();
  // Read now, as the record moves into the object table below while the handler and the caller
  // still need the id.
  const OID oid = record->Oid();
  if (!loop_.Watch(record->Process().LinkFd(), EPOLLIN | EPOLLRDHUP,
                   [this, oid](uint32_t events) { requests_.OnLinkEvent(oid, events); })) {
    error = "cannot watch the link of " + path;
    record->Process().Kill();
    return kNoObject;
  }
  scheduler_.ModuleStarted(objects_.AddModule(std::move(record)));
  return oid;
}

std::vector<OID> Kernel::LiveModules() const {
  std::vector<OID> live;
  for (const auto& module : objects_.Modules()) {
    // A record can outlast its module: Drop marks it gone while the process still has to be
    // collected.
    if (!module->Gone()) live.push_back(module->Oid());
  }
  return live;
}

const std::string& Kernel::ModuleName(OID oid) const {
  // Static because the function returns a reference, which must stay valid after the call.
  static const std::string unknown = "?";
  const Module* module = objects_.FindModule(oid);
  return module == nullptr ? unknown : module->Name();
}

std::string Kernel::ObjectName(OID oid) const {
  if (const Module* module = objects_.FindModule(oid)) return module->Name();
  if (const SystemObject* object = objects_.FindSystem(oid)) return object->Name();
  return "";
}

pid_t Kernel::ModulePid(OID oid) const {
  const Module* module = objects_.FindModule(oid);
  return module == nullptr ? -1 : module->Process().Pid();
}

bool Kernel::ModuleInEntry(OID oid) const {
  const Module* module = objects_.FindModule(oid);
  return module != nullptr && module->CurrentState() == Module::State::kInEntry;
}

OID Kernel::ModuleInConsoleRead() const {
  for (const auto& module : objects_.Modules()) {
    if (module->CurrentState() == Module::State::kInEntry &&
        module->Waiting() == Module::Wait::kConsole) {
      return module->Oid();
    }
  }
  return kNoObject;
}

uint64_t Kernel::ConsoleBlockedMicros(OID oid) const {
  const Module* module = objects_.FindModule(oid);
  return module == nullptr ? 0 : module->ConsoleBlockedMicros();
}

void Kernel::QuitModules() {
  for (const auto& module : objects_.Modules()) {
    // This only asks; ReapChildren collects the process once it has ended.
    if (!module->Gone()) module->RequestQuit();
  }
}

void Kernel::AnnounceGone(OID oid) {
  objects_.AnnounceGone(oid);
}

void Kernel::KillModules() {
  for (const auto& module : objects_.Modules()) {
    if (module->Gone()) continue;
    // Marked before the kill, so that the end is already known as the kernel's own when it is
    // reported. The module is not dropped here: ReapChildren does that when it collects the
    // process.
    module->ExpectEndByKernel();
    module->Process().Kill();
  }
}

void Kernel::EndModule(OID oid, const std::string& why) {
  Module* module = objects_.FindModule(oid);
  // An unknown oid is ignored here, and a module already gone is ignored by Drop.
  if (module != nullptr) Drop(*module, why);
}

void Kernel::ReapChildren() {
  // Each module's own process only: kineta has other children too (the web
  // page's tests), whose ends are their starter's to collect.
  for (const auto& module : objects_.Modules()) {
    ModuleProcess& process = module->Process();
    if (process.Pid() <= 0 || process.Reaped()) continue;
    int status = 0;
    // With WNOHANG the result is 0 while the process still runs; it is then looked at again on a
    // later call.
    if (waitpid(process.Pid(), &status, WNOHANG) != process.Pid()) continue;
    process.SetReaped(status);
    // The process may end before the kernel has read all it sent: the last
    // Sends of its static destruction, say. They count as if read in time.
    requests_.TakeLastWords(module->Oid());
    ReportEnd(*module, status);
    // Comes after TakeLastWords, because Drop closes the link. The reason is empty since ReportEnd
    // has already decided about the line on stderr.
    if (!module->Gone()) Drop(*module, "");
  }
}

// A module already gone still counts: Drop kills its process but does not wait for it.
size_t Kernel::UnreapedModules() const {
  size_t count = 0;
  for (const auto& module : objects_.Modules()) {
    if (module->Process().Pid() > 0 && !module->Process().Reaped()) ++count;
  }
  return count;
}

// Waits without WNOHANG, so it holds the loop until each process is collected; killing first is
// what lets that wait end. Unlike ReapChildren it drops no module, so links, calls and regions
// stay as they are.
void Kernel::ReapAllNow() {
  for (const auto& module : objects_.Modules()) {
    ModuleProcess& process = module->Process();
    if (process.Pid() <= 0 || process.Reaped()) continue;
    // Ended by kineta itself at its exit: not worth a line of its own.
    if (!module->Gone()) module->ExpectEndByKernel();
    process.Kill();
    int status = 0;
    pid_t got = -1;
    do {
      got = waitpid(process.Pid(), &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got != process.Pid()) continue;
    process.SetReaped(status);
    // A module that ended on its own just before is reported as the reaper
    // would have; the ones ended here expect no line.
    ReportEnd(*module, status);
  }
}

void Kernel::ReportEnd(const Module& module, int status) {
  const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!module.EndNeedsReport(clean)) return;
  char line[256];
  const int length =
      std::snprintf(line, sizeof line, "kineta: module %s (oid %08x) %s\n", module.Name().c_str(),
                    module.Oid(), module.Process().EndDescription().c_str());
  // snprintf returns the length it wanted: for 300, only the 255 characters that fit in line are
  // written.
  if (length > 0) WriteStderr(line, std::min(sizeof line - 1, size_t(length)));
}

// Cuts a module off from the loop, the scheduler, the console, the router and the regions in one
// go; a second call does nothing. The record itself is not removed here, because ReapChildren
// still has to collect the process.
void Kernel::Drop(Module& module, const std::string& why) {
  if (module.Gone()) return;
  if (!why.empty()) {
    char line[256];
    const int length = std::snprintf(line, sizeof line, "kineta: module %s (oid %08x) %s: ended\n",
                                     module.Name().c_str(), module.Oid(), why.c_str());
    if (length > 0) WriteStderr(line, std::min(sizeof line - 1, static_cast<size_t>(length)));
    module.ExpectEndByKernel();  // said here: the reaper need not say it again
  }
  // Kept for the owed call below: whether its caller is answered depends on the module having been
  // inside an entry at this moment.
  const bool wasInEntry = module.MarkGone();
  // Unwatched before the link is closed, because a closed descriptor number can be given out again
  // by the next open.
  if (module.Process().LinkFd() >= 0) loop_.Unwatch(module.Process().LinkFd());
  module.Process().CloseLink();
  module.Process().Kill();
  scheduler_.Release(module);
  consoleReads_.Forget(module);
  const CallToken unanswered = module.TakeOwedCall();
  if (wasInEntry && unanswered != 0) {
    // Without this the caller would wait for a reply that can no longer come.
    router_.CompleteCall(unanswered, kernel::kErrorPeerDied, nullptr, 0);
  }
  router_.FailQueued(module);
  router_.ForgetCallsOf(module.Oid());
  module.Handles().clear();
  regions_.ForgetObject(module.Oid());
  const OID oid = module.Oid();
  // Still held only if nobody has taken it yet, so whoever waits for the start-up learns that it
  // failed.
  if (std::function<void(bool)> started = module.TakeStarted()) {
    router_.PostWork([started = std::move(started)]() { started(false); });
  }
  // Handed over as work rather than called here, since Drop can run in the middle of
  // ReapChildren's walk over the modules and a listener may act on the kernel. Only the oid is
  // captured, not the record.
  router_.PostWork([this, oid]() {
    AnnounceGone(oid);
    if (events_.moduleEnded) events_.moduleEnded(oid);
  });
}

// ---------------------------------------------------------------- the loop

void Kernel::Dispatch() {
  // System work and module scheduling can create work for each other, so passes repeat until one
  // starts with no work, schedules nothing and leaves none. A pass that had work is followed by
  // another even when the queue is empty by then.
  for (;;) {
    const bool hadWork = router_.HasSystemWork();
    router_.RunSystemWork();
    if (!scheduler_.ScheduleModules() && !hadWork && !router_.HasSystemWork()) return;
  }
}

bool Kernel::AllIdle() const {
  // Work off the loop counts too: a fast session's time must not move by how
  // long a medium takes to sync.
  return !router_.HasSystemWork() && offLoop_.Idle() && scheduler_.AllModulesIdle();
}

// ---------------------------------------------------------------- KernelPort

OStatus Kernel::Send(OID from, OID to, Selector selector, const void* message, size_t size) {
  return router_.Send(from, to, selector, message, size);
}

OStatus Kernel::SendForReply(OID from, OID to, Selector selector, const void* message, size_t size,
                             ReplyContinuation onReply) {
  return router_.SendForReply(from, to, selector, message, size, std::move(onReply));
}

OStatus Kernel::Reply(CallToken call, const void* message, size_t size) {
  return router_.Reply(call, message, size);
}

OStatus Kernel::NewRegion(OID owner, size_t size, RegionID* id, uint8_t** base) {
  if (id == nullptr || base == nullptr) return kernel::kErrorBadArgument;
  // The region is created first and then mapped for the owner; the caller's id is written only
  // after both have succeeded, so a failure leaves it unchanged.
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

OStatus Kernel::MapRegion(OID object, RegionID id, uint8_t** base, size_t* size) {
  if (base == nullptr || size == nullptr) return kernel::kErrorBadArgument;
  return regions_.MapForKineta(object, id, base, size);
}

OStatus Kernel::DeleteRegion(OID owner, RegionID id) {
  return regions_.Delete(owner, id);
}

void Kernel::ScheduleAt(uint64_t atMicros, std::function<void()> task) {
  clock_.ScheduleAt(atMicros, std::move(task));
}

void Kernel::RequestShutdown(int exitStatus, const std::string& reason) {
  // Does nothing until a listener has been set; the kernel itself stops no module here.
  if (events_.shutdownRequested) events_.shutdownRequested(exitStatus, reason);
}

void Kernel::WriteStdout(const char* text, size_t length) {
  (void)console_.Write(1, text, length);
}

void Kernel::WriteStderr(const char* text, size_t length) {
  (void)console_.Write(2, text, length);
}

void Kernel::WriteNote(const char* text, size_t length) {
  console_.WriteNote(text, length);
}

}  // namespace platform
