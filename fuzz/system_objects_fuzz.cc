// Every system object of kineta (service manager, object manager, power
// manager, system logger, file service, virtual robot), each fed what modules
// may send it in any order: messages of any selector, size and content,
// answers to the calls the objects make, robot frames and modules that go.
// Nothing may crash, and every call must be answered exactly once.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/message_script.h"
#include "host/kernel/system_object.h"
#include "kernel/kernel_status.h"

namespace {

// Bit 0 of a step's sender byte picks one of these two. The system objects are numbered upwards
// from kFirstObject, so the two sets stay apart while there are fewer than 240 objects.
constexpr OID kModules[] = {0x100, 0x200};
constexpr OID kFirstObject = 0x10;

// A kernel port in plain memory: regions are vectors, scheduled tasks and the
// continuations of SendForReply wait until the script runs or answers them.
class FuzzPort final : public platform::KernelPort {
 public:
  explicit FuzzPort(std::string storage) : storage_(std::move(storage)) {}

  OStatus Send(OID, OID, Selector, const void*, size_t) override { return kernel::kOK; }
  OStatus SendForReply(OID, OID, Selector, const void*, size_t,
                       platform::ReplyContinuation onReply) override {
    // A script need never answer, so the queue is bounded. Past 64 waiting calls the object gets
    // an error at once and its continuation is dropped without being run.
    if (pending_.size() >= 64) return kernel::kErrorNoMemory;
    pending_.push_back(std::move(onReply));
    return kernel::kOK;
  }
  OStatus Reply(platform::CallToken call, const void*, size_t) override {
    // The token leaves the open set with its first reply, so a second reply, or one to token 0,
    // gets kErrorNoMessage.
    if (open_.erase(call) == 0) return kernel::kErrorNoMessage;
    return kernel::kOK;
  }
  OID FindObject(const std::string& name) const override {
    const auto found = names.find(name);
    return found == names.end() ? kNoObject : found->second;
  }
  OStatus NewRegion(OID owner, size_t size, RegionID* id, uint8_t** base) override {
    if (size == 0 || size > (1u << 20)) return kernel::kErrorBadArgument;
    Region& region = regions_[nextRegion_];
    // The base pointer handed out stays good until DeleteRegion: map nodes do not move and the
    // vector is never resized.
    region = Region{owner, std::vector<uint8_t>(size), false};
    *id = nextRegion_++;
    *base = region.memory.data();
    return kernel::kOK;
  }
  OStatus AllowAttach(OID owner, RegionID id) override {
    const auto found = regions_.find(id);
    if (found == regions_.end()) return kernel::kErrorNoRegion;
    if (found->second.owner != owner) return kernel::kErrorNotAllowed;
    found->second.allowed = true;
    return kernel::kOK;
  }
  OStatus MapRegion(OID object, RegionID id, uint8_t** base, size_t* size) override {
    const auto found = regions_.find(id);
    if (found == regions_.end()) return kernel::kErrorNoRegion;
    // The owner can map its region at any time, any other object only after AllowAttach has set
    // the flag.
    if (found->second.owner != object && !found->second.allowed) return kernel::kErrorNotAllowed;
    *base = found->second.memory.data();
    *size = found->second.memory.size();
    return kernel::kOK;
  }
  OStatus DeleteRegion(OID owner, RegionID id) override {
    const auto found = regions_.find(id);
    if (found == regions_.end()) return kernel::kErrorNoRegion;
    if (found->second.owner != owner) return kernel::kErrorNotAllowed;
    regions_.erase(found);
    return kernel::kOK;
  }
  uint64_t NowMicros() const override { return now_; }
  void ScheduleAt(uint64_t atMicros, std::function<void()> task) override {
    // Beyond 64 waiting tasks a new one is dropped, and the caller is not told. Tasks with equal
    // times run in the order they were scheduled.
    if (tasks_.size() < 64) tasks_.emplace(atMicros, std::move(task));
  }
  bool FastMode() const override { return true; }
  void RequestShutdown(int, const std::string&) override {}
  const std::string& StorageDir() const override { return storage_; }
  void WriteStdout(const char*, size_t) override {}
  void WriteStderr(const char*, size_t) override {}

  // ---- for the script ----
  platform::CallToken OpenCall() {
    open_.insert(nextCall_);
    return nextCall_++;
  }
  bool Answered(platform::CallToken call) const { return open_.count(call) == 0; }
  // A module's region, allowed to be attached, with bytes the script chose.
  void AddModuleRegion(OID owner, const uint8_t* bytes, size_t size) {
    Region& region = regions_[nextRegion_++];
    // These regions share one id sequence with NewRegion, counting from 1. A step's body is at
    // most 255 bytes, so the rest of the 4096 stays zero.
    region = Region{owner, std::vector<uint8_t>(4096), true};
    std::memcpy(region.memory.data(), bytes, std::min(size, region.memory.size()));
  }
  void RunNextTask() {
    if (tasks_.empty()) return;
    auto first = tasks_.begin();
    // Time jumps to the task's due time but never backwards: at 100, a task due at 50 runs with
    // the clock still at 100.
    now_ = std::max(now_, first->first);
    std::function<void()> task = std::move(first->second);
    // The entry goes before the task runs, so a task that schedules itself again has its own place
    // free under the limit of 64.
    tasks_.erase(first);
    task();
  }
  void AnswerOldest(OStatus status, const uint8_t* bytes, size_t size) {
    if (pending_.empty()) return;
    platform::ReplyContinuation next = std::move(pending_.front());
    pending_.pop_front();
    next(status, bytes, size);
  }

  std::map<std::string, OID> names;

 private:
  struct Region {
    OID owner;
    std::vector<uint8_t> memory;
    bool allowed;
  };
  std::string storage_;
  std::map<RegionID, Region> regions_;
  RegionID nextRegion_ = 1;
  std::multimap<uint64_t, std::function<void()>> tasks_;
  std::deque<platform::ReplyContinuation> pending_;
  std::set<platform::CallToken> open_;
  // Starts at 1 because token 0 marks a message that expects no reply.
  platform::CallToken nextCall_ = 1;
  uint64_t now_ = 0;
};

const std::string& Storage() {
  // Made once per process and not emptied between inputs. If mkdtemp fails, the objects get a path
  // that is not expected to exist.
  static const std::string folder = [] {
    char pattern[] = "/tmp/kineta-fuzz-objects-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/nonexistent");
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Declared before the objects, so it is destroyed after them and their use of the port stays
  // valid to the end.
  FuzzPort port(Storage());
  platform::SystemObjectList objects;
  platform::AddServiceObjects(objects);
  platform::AddRobotObjects(objects);
  // Every name is registered before the first Start, so an object can find one that starts after
  // it.
  for (size_t i = 0; i < objects.size(); ++i) {
    port.names[objects[i]->Name()] = kFirstObject + static_cast<OID>(i);
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    objects[i]->Start(port, kFirstObject + static_cast<OID>(i));
  }
  MessageScript script(data, size);
  FuzzStep step;
  uint8_t buffer[kernel::kMaxMessageSize];
  while (script.Next(&step)) {
    const OID from = kModules[step.sender & 1];
    // The top three bits choose the action; 0, 6 and 7 deliver a message. Sender 0x05 gives action
    // 0, module 0x200, object index 2 and, with bit 4 clear, a call.
    switch ((step.sender >> 5) & 7) {
      case 1:
        port.RunNextTask();
        continue;
      case 2:
        // The body is handed on with the error status too, so continuations also meet a failure
        // that carries bytes.
        port.AnswerOldest(step.selector == 0 ? kernel::kOK : kernel::kErrorPeerDied, step.body,
                          step.size);
        continue;
      case 3:
        for (const auto& object : objects) object->OnObjectGone(from);
        // The module id stays in use: later steps may still send from it.
        continue;
      case 4:
        port.AddModuleRegion(from, step.body, step.size);
        continue;
      case 5:
        for (const auto& object : objects) {
          // Boot steps come in any order and may repeat; the completion callback does nothing.
          object->OnBootStep(static_cast<platform::BootStep>(step.selector % 3), [] {});
        }
        continue;
      default:
        break;
    }
    platform::SystemObject& target = *objects[((step.sender >> 1) & 15) % objects.size()];
    // Clears what the previous message left, so bytes past step.size read as zero. The copy needs
    // kMaxMessageSize to be at least 255, the longest body.
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, step.body, step.size);
    // Bit 4 is also the top bit of the object index: indexes 0 to 7 are calls, 8 to 15 plain
    // messages. With six objects the modulo still lets both kinds reach each one.
    const bool call = (step.sender & 0x10) == 0;
    const platform::CallToken token = call ? port.OpenCall() : 0;
    target.OnMessage(platform::IncomingMessage{from, step.selector % 32, buffer, step.size, token});
    // The file service and the managers answer every call at once; the robot
    // may answer later, so only a call to a service object is checked here.
    if (call && std::string(target.Name()) != "OVirtualRobot" && !port.Answered(token)) abort();
  }
  return 0;
}
