#pragma once
// A kernel port for unit tests of the system objects: records what they send
// and reply, keeps each SendForReply's continuation for the test to complete,
// maps regions from plain memory with the creator's permission rule, and
// collects stdout and stderr.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/kernel/system_object.h"

namespace services_test {

using Bytes = std::vector<uint8_t>;

template <typename Record>
Bytes BytesOf(const Record& record) {
  const auto* begin = reinterpret_cast<const uint8_t*>(&record);
  return Bytes(begin, begin + sizeof(Record));
}

template <typename Record>
Record RecordOf(const Bytes& bytes) {
  Record record{};
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof(Record)));
  return record;
}

struct SentMessage {
  OID from = kNoObject;
  OID to = kNoObject;
  Selector selector = kNoSelector;
  Bytes bytes;
  platform::ReplyContinuation onReply;  // empty for a plain Send
};

struct Shutdown {
  int exitStatus;
  std::string reason;
};

class FakePort final : public platform::KernelPort {
 public:
  explicit FakePort(std::string storageDir = ".") : storageDir_(std::move(storageDir)) {}

  // ---- KernelPort ----
  OStatus Send(OID from, OID to, Selector selector, const void* message, size_t size) override;
  OStatus SendForReply(OID from, OID to, Selector selector, const void* message, size_t size,
                       platform::ReplyContinuation onReply) override;
  OStatus Reply(platform::CallToken call, const void* message, size_t size) override;
  OID FindObject(const std::string& name) const override;
  OStatus NewRegion(OID owner, size_t size, RegionID* id, uint8_t** base) override;
  OStatus AllowAttach(OID owner, RegionID id) override;
  OStatus MapRegion(OID object, RegionID id, uint8_t** base, size_t* size) override;
  OStatus DeleteRegion(OID owner, RegionID id) override;
  uint64_t NowMicros() const override { return 0; }
  void ScheduleAt(uint64_t atMicros, std::function<void()> task) override;
  bool FastMode() const override { return true; }
  void RequestShutdown(int exitStatus, const std::string& reason) override;
  const std::string& StorageDir() const override { return storageDir_; }
  void WriteStdout(const char* text, size_t length) override { out.append(text, length); }
  void WriteStderr(const char* text, size_t length) override { err.append(text, length); }
  const std::string& ConnectionTableText() const override { return connectionTable; }
  // At once, or (holdOffLoopWork) kept until the test runs it.
  void RunOffLoop(std::function<void()> work, std::function<void()> done) override;
  void WhenConsoleCaughtUp(std::function<void()> done) override {
    if (consoleBehind) {
      consoleWaiters.push_back(std::move(done));
    } else {
      done();
    }
  }

  // ---- for tests ----
  // Hands `object` one message, in a zero-filled buffer of the kernel's size.
  // Returns the call token it carried (0 when `waitsForReply` is false).
  platform::CallToken Deliver(platform::SystemObject& object, OID from, Selector selector,
                              const void* message, size_t size, bool waitsForReply = true);
  template <typename Record>
  platform::CallToken Deliver(platform::SystemObject& object, OID from, Selector selector,
                              const Record& record) {
    return Deliver(object, from, selector, &record, sizeof(record));
  }
  // The bytes `call` was answered with; empty when it was not answered.
  Bytes ReplyTo(platform::CallToken call) const;
  // Runs the continuation of sent[index] with a status reply {2, status}, or
  // with a kernel error and no bytes.
  void AnswerStatus(size_t index, OStatus status);
  void FailReply(size_t index, OStatus kernelError);
  // Runs the work off the loop that was held, in order, each with its completion.
  void RunHeldWork();
  // A region of `owner`, attachable by others only when `allowed`.
  RegionID AddRegion(OID owner, size_t size, bool allowed, uint8_t** base = nullptr);

  std::vector<SentMessage> sent;
  std::vector<Shutdown> shutdowns;
  std::map<std::string, OID> objects;
  std::string out;
  std::string err;
  std::string connectionTable;  // empty: the built-in table
  bool consoleBehind = false;   // the terminal has not taken what was written
  std::vector<std::function<void()>> consoleWaiters;
  OStatus sendForReplyFailure = kernel::kOK;  // returned by SendForReply when set
  bool holdOffLoopWork = false;               // work off the loop waits for RunHeldWork
  std::vector<std::pair<std::function<void()>, std::function<void()>>> heldWork;

 private:
  struct Region {
    OID owner;
    std::vector<uint8_t> memory;
    bool allowed;
  };

  std::string storageDir_;
  std::map<platform::CallToken, Bytes> replies_;
  std::map<RegionID, Region> regions_;
  platform::CallToken nextCall_ = 1;
  RegionID nextRegion_ = 1;
};

}  // namespace services_test
