#pragma once
// The contract between the kernel's event loop and the system objects that live
// inside the kineta process (service manager, object manager, power manager,
// system logger, file service, virtual robot).
//
// A system object is a non-blocking message handler: the loop hands it one
// message at a time and it returns at once. Anything that has to wait (a reply
// from a module, the next servo frame) is a continuation the kernel runs later.
// This header owns the contract only; a system object reaches the kernel
// through KernelPort alone and never touches the kernel's parts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/kernel_status.h"
#include "kernel/kernel_types.h"

namespace platform {

// Names a message whose sender waits for a Reply (Call or SendForReply). 0: none.
using CallToken = uint64_t;

struct IncomingMessage {
  OID from = kNoObject;
  Selector selector = kNoSelector;
  // At least kernel::kMaxMessageSize bytes, zero-filled past `size`.
  const uint8_t* data = nullptr;
  size_t size = 0;
  CallToken call = 0;
};

// Runs with the outcome of a SendForReply: status 0 and the reply's bytes, or a
// kernel error (the target is gone, or ended its entry without replying).
using ReplyContinuation = std::function<void(OStatus status, const uint8_t* reply, size_t size)>;

// What a system object may ask of the kernel. Every call returns at once.
class KernelPort {
 public:
  virtual ~KernelPort() = default;

  // ---- messages ----
  virtual OStatus Send(OID from, OID to, Selector selector, const void* message, size_t size) = 0;
  virtual OStatus SendForReply(OID from, OID to, Selector selector, const void* message,
                               size_t size, ReplyContinuation onReply) = 0;
  // Answers the message `call` names, now or later. Answering twice, or a call
  // whose sender is gone, returns an error and does nothing.
  virtual OStatus Reply(CallToken call, const void* message, size_t size) = 0;
  // kNoObject when no object is registered under `name`.
  virtual OID FindObject(const std::string& name) const = 0;

  // ---- shared memory ----
  // A region owned by `owner`, mapped into the kineta process at *base.
  virtual OStatus NewRegion(OID owner, size_t size, RegionID* id, uint8_t** base) = 0;
  // Lets other objects attach a region `owner` created.
  virtual OStatus AllowAttach(OID owner, RegionID id) = 0;
  // The kineta process's mapping of a region `object` may see (it created it,
  // or its creator allowed attaching). Mapped once, then cached: no mapping per
  // message. kErrorNotAllowed / kErrorNoRegion otherwise.
  // (Added by the kernel:) the mapping goes when the region is deleted, by its
  // owner or because the owner ended, so copy out what must outlive the message.
  virtual OStatus MapRegion(OID object, RegionID id, uint8_t** base, size_t* size) = 0;
  virtual OStatus DeleteRegion(OID owner, RegionID id) = 0;

  // ---- time ----
  // Microseconds since boot: wall clock in real-time mode, virtual time in fast
  // mode (advances only while every module is idle).
  virtual uint64_t NowMicros() const = 0;
  // Runs `task` in the loop once NowMicros() >= `atMicros`.
  virtual void ScheduleAt(uint64_t atMicros, std::function<void()> task) = 0;
  virtual bool FastMode() const = 0;

  // ---- work that may block ----
  // Runs `work` where it may wait (a thread of the kernel's own), then `done`
  // in the loop; pieces run one at a time in the order they were given. Only
  // `done` may use the port. A port without such a thread runs both at once.
  virtual void RunOffLoop(std::function<void()> work, std::function<void()> done) {
    work();
    done();
  }

  // ---- the robot ----
  // Halt, then Teardown every module, then exit with `exitStatus`.
  virtual void RequestShutdown(int exitStatus, const std::string& reason) = 0;
  // The storage folder that stands for the removable medium "/RM".
  virtual const std::string& StorageDir() const = 0;
  // The operator's terminal (stdout for the dialogue, stderr for log lines).
  virtual void WriteStdout(const char* text, size_t length) = 0;
  virtual void WriteStderr(const char* text, size_t length) = 0;
  // A "kineta: ..." note line on stderr, on a line of its own beside the
  // dialogue (a terminal's prompt line is ended first).
  virtual void WriteNote(const char* text, size_t length) { WriteStderr(text, length); }

  // ---- boot settings and fast mode (defaults for a port without them) ----
  // The connection table's text, one "SUBJECT-SERVICE OBSERVER-SERVICE" a line;
  // empty means "use the built-in table" (no --connect FILE was given).
  virtual const std::string& ConnectionTableText() const {
    static const std::string none;
    return none;
  }
  // A system object has just moved a module on (the robot handed it sensor
  // data): the stall guard of fast mode counts it as progress.
  virtual void NoteProgress() {}
  // Runs `done` once the console has taken what was written to it, down to
  // what a module may leave waiting; at once when it already has.
  virtual void WhenConsoleCaughtUp(std::function<void()> done) { done(); }
  // The name a line on stderr gives an object: a module's, or a system
  // object's registered name; empty when there is none.
  virtual std::string ObjectName(OID oid) const {
    (void)oid;
    return "";
  }
  // Something the operator asked for was lost to the host (a data file not
  // saved: the medium full, a file-size limit): the session then ends with
  // status 1 however it ends, so a script sees it.
  virtual void NoteLostWork() {}
};

// The steps of boot and shutdown at which the kernel asks every system object,
// one at a time in registration order, to do its part. `done` must be called
// exactly once, now or later from the loop; the kernel moves on only then.
enum class BootStep {
  kModulesInitialised,  // every module answered Init: the service manager
                        // connects the table's pairs now, one at a time
  kModulesLaunched,     // every module answered Launch
  kShutdownStarting,    // before Halt goes out to the modules
};

class SystemObject {
 public:
  virtual ~SystemObject() = default;
  // The name FindObjectByName knows it by ("OServiceManager", ...).
  virtual const char* Name() const = 0;
  // Called once, when the kernel has registered the object under `self`.
  virtual void Start(KernelPort& kernel, OID self) = 0;
  // One message to one of its entries. A message with `call` set must be
  // answered with KernelPort::Reply, during this call or later.
  virtual void OnMessage(const IncomingMessage& message) = 0;
  // Object `oid` (a module) has torn down or died: forget what refers to it.
  virtual void OnObjectGone(OID oid) { (void)oid; }
  // Whether a module's message to it shows the module getting somewhere (the
  // stall guard of fast mode). The robot says no: a module can keep its
  // command stream going for good while it waits for something that never comes.
  virtual bool MessagesShowProgress() const { return true; }
  // See BootStep. The default does nothing and is done at once.
  virtual void OnBootStep(BootStep step, std::function<void()> done) {
    (void)step;
    done();
  }
};

using SystemObjectList = std::vector<std::unique_ptr<SystemObject>>;

}  // namespace platform

namespace robot {
struct RobotDescription;
enum class Physics : uint8_t;  // sim/physics.h
}  // namespace robot

namespace platform {

// Each library of system objects hands its objects to the kernel through one
// function. The kineta executable calls both, services first, and registers
// the objects in the order they were appended.
//   kineta_services: "OServiceManager", "OObjectManager", "OPowerManager",
//                    "OSystemLogger", "FileSystemManager"
//   kineta_robot:    "OVirtualRobot", the robot of `description` with the
//                    encoder noise of `seed`
void AddServiceObjects(SystemObjectList& objects);
void AddRobotObjects(SystemObjectList& objects, const robot::RobotDescription& description,
                     uint64_t seed);
// The same robot on the physics `physics` moves it with.
void AddRobotObjects(SystemObjectList& objects, const robot::RobotDescription& description,
                     uint64_t seed, robot::Physics physics);
// The built-in robot with the default seed.
void AddRobotObjects(SystemObjectList& objects);

}  // namespace platform
