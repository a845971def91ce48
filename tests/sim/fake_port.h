/*
 * Stands in for the kernel in a single thread, with nothing happening until the test calls in. The
 * test hands messages to an object with Deliver, the object answers through the port, and the test
 * reads the results from `sent`, `replies` and the regions. Work the object puts off waits in
 * `pendingReplies` until AnswerNext, or in `tasks` until AdvanceTo. Both run the object's code
 * inside the test's own call, and that code may call the port again.
 */
#pragma once
// A KernelPort for driving the virtual robot alone: it records what the robot
// sends, keeps the continuations of its SendForReply calls for the test to
// answer, holds regions in plain memory with the kernel's attach rule, and
// runs scheduled tasks on a virtual clock that only the test advances.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/kernel/system_object.h"
#include "kernel/kernel_status.h"

namespace robot::testing {

using Bytes = std::vector<uint8_t>;

// Holds its own copy of the bytes, so it stays valid after the sender's buffer is gone.
struct SentMessage {
  OID from;
  OID to;
  Selector selector;
  Bytes bytes;
  bool waitsForReply;

  // Copies the shorter of the record and the message into a zeroed record: a short message leaves
  // the remaining fields zero, and a long one is cut off.
  template <typename Record>
  Record As() const {
    Record record{};
    std::memcpy(&record, bytes.data(), std::min(sizeof(Record), bytes.size()));
    return record;
  }
  int32_t Type() const { return As<int32_t>(); }
};

class FakePort final : public platform::KernelPort {
 public:
  // ---- messages ----
  OStatus Send(OID from, OID to, Selector selector, const void* message, size_t size) override {
    // A refused message is not recorded. The switch affects Send alone; SendForReply still
    // accepts.
    if (refuseSends) return kernel::kErrorNoSuchObject;
    Record(from, to, selector, message, size, false);
    return 0;
  }
  OStatus SendForReply(OID from, OID to, Selector selector, const void* message, size_t size,
                       platform::ReplyContinuation onReply) override {
    Record(from, to, selector, message, size, true);
    pendingReplies.push_back(std::move(onReply));
    return 0;
  }
  OStatus Reply(platform::CallToken call, const void* message, size_t size) override {
    // A call can be answered once. A second reply to the same token is refused and the first one
    // kept, until a test clears `replies`.
    if (replies.count(call) != 0) return kernel::kErrorNoMessage;
    const auto* bytes = static_cast<const uint8_t*>(message);
    replies[call] = Bytes(bytes, bytes + size);
    return 0;
  }
  OID FindObject(const std::string& name) const override {
    auto found = objects.find(name);
    return found == objects.end() ? kNoObject : found->second;
  }

  // ---- shared memory ----
  OStatus NewRegion(OID owner, size_t size, RegionID* id, uint8_t** base) override {
    auto region = std::make_unique<FakeRegion>();
    region->owner = owner;
    // The memory keeps this size for the region's life, so the base pointer handed out stays valid
    // until DeleteRegion.
    region->memory.assign(size, 0);
    *id = nextRegion++;
    *base = region->memory.data();
    regions[*id] = std::move(region);
    return 0;
  }
  OStatus AllowAttach(OID owner, RegionID id) override {
    auto found = regions.find(id);
    if (found == regions.end()) return kernel::kErrorNoRegion;
    // Only the owner can open a region, and once open it can be mapped by any object. No call
    // closes it again.
    if (found->second->owner != owner) return kernel::kErrorNotAllowed;
    found->second->allowed = true;
    return 0;
  }
  OStatus MapRegion(OID object, RegionID id, uint8_t** base, size_t* size) override {
    auto found = regions.find(id);
    if (found == regions.end()) return kernel::kErrorNoRegion;
    if (found->second->owner != object && !found->second->allowed) return kernel::kErrorNotAllowed;
    *base = found->second->memory.data();
    *size = found->second->memory.size();
    return 0;
  }
  OStatus DeleteRegion(OID owner, RegionID id) override {
    auto found = regions.find(id);
    // A region that belongs to another object gives the same error as one that does not exist.
    if (found == regions.end() || found->second->owner != owner) return kernel::kErrorNoRegion;
    regions.erase(found);
    return 0;
  }

  // ---- time ----
  uint64_t NowMicros() const override { return now; }
  void ScheduleAt(uint64_t atMicros, std::function<void()> task) override {
    // A time already past is moved up to `now`, so a late task runs at the next advance and does
    // not turn the clock back.
    tasks.emplace(std::max(atMicros, now), std::move(task));
  }
  bool FastMode() const override { return true; }
  // Runs every task due up to `micros`, in time order, then sets the clock there.
  void AdvanceTo(uint64_t micros) {
    // Looks at the earliest task afresh on each turn, so a task scheduled by another one still
    // runs if it is due. Going from 0 to 1000, a task at 400 that schedules one for 900 has it run
    // in this call, while one for 1200 waits.
    while (!tasks.empty() && tasks.begin()->first <= micros) {
      auto next = tasks.begin();
      now = next->first;
      auto task = std::move(next->second);
      // Taken out before it runs, because the task may add to `tasks` itself.
      tasks.erase(next);
      task();
    }
    now = micros;
  }
  void Advance(uint64_t micros) { AdvanceTo(now + micros); }

  // ---- the robot ----
  void RequestShutdown(int, const std::string&) override {}
  const std::string& StorageDir() const override { return storage; }
  void WriteStdout(const char* text, size_t length) override { out.append(text, length); }
  void WriteStderr(const char* text, size_t length) override { err.append(text, length); }
  void NoteProgress() override { ++progressNoted; }

  // ---- for the test ----
  // Delivers a message to `object`'s entry in a kernel-sized, zero-filled buffer.
  void Deliver(platform::SystemObject& object, OID from, Selector selector, const void* message,
               size_t size, platform::CallToken call = 0) {
    // The buffer lives only for the length of this call, so an object that needs the message later
    // must copy it.
    Bytes buffer(kernel::kMaxMessageSize, 0);
    std::memcpy(buffer.data(), message, std::min(size, buffer.size()));
    platform::IncomingMessage incoming;
    incoming.from = from;
    incoming.selector = selector;
    incoming.data = buffer.data();
    incoming.size = size;
    incoming.call = call;
    object.OnMessage(incoming);
  }
  template <typename Record>
  void DeliverRecord(platform::SystemObject& object, OID from, Selector selector,
                     const Record& record, platform::CallToken call = 0) {
    // A pointer would compile and deliver the address's own bytes instead of the record's.
    static_assert(!std::is_pointer_v<Record>);
    Deliver(object, from, selector, &record, sizeof(record), call);
  }
  // Answers the oldest SendForReply still waiting.
  void AnswerNext(OStatus status, const void* reply, size_t size) {
    ASSERT_FALSE(pendingReplies.empty());
    auto next = std::move(pendingReplies.front());
    // Removed before it is called, since the continuation may send again and so grow this vector.
    pendingReplies.erase(pendingReplies.begin());
    next(status, static_cast<const uint8_t*>(reply), size);
  }
  // A call without a reply gives a zeroed record, which looks the same as a reply of zeros;
  // `replies` tells the two apart.
  template <typename Record>
  Record ReplyTo(platform::CallToken call) const {
    Record record{};
    auto found = replies.find(call);
    if (found != replies.end()) {
      std::memcpy(&record, found->second.data(), std::min(sizeof(Record), found->second.size()));
    }
    return record;
  }
  std::vector<SentMessage> SentTo(OID to, Selector selector) const {
    std::vector<SentMessage> found;
    for (const SentMessage& message : sent) {
      if (message.to == to && message.selector == selector) found.push_back(message);
    }
    return found;
  }
  // Skips the owner and attach checks, so a test can look into any region; an unknown id throws.
  uint8_t* RegionBase(RegionID id) { return regions.at(id)->memory.data(); }

  std::map<std::string, OID> objects;
  std::vector<SentMessage> sent;
  std::vector<platform::ReplyContinuation> pendingReplies;
  std::map<platform::CallToken, Bytes> replies;
  bool refuseSends = false;
  uint64_t now = 0;
  std::string out;
  std::string err;
  int progressNoted = 0;
  std::string storage = "/tmp";

 private:
  struct FakeRegion {
    OID owner = kNoObject;
    bool allowed = false;
    Bytes memory;
  };

  void Record(OID from, OID to, Selector selector, const void* message, size_t size, bool waits) {
    const auto* bytes = static_cast<const uint8_t*>(message);
    sent.push_back(SentMessage{from, to, selector, Bytes(bytes, bytes + size), waits});
  }

  std::map<RegionID, std::unique_ptr<FakeRegion>> regions;
  // Counts up and does not return to the id of a deleted region, so a stale id is not mistaken for
  // a new region.
  RegionID nextRegion = 0x100;
  // A multimap, as several tasks may be due at the same time; those run in the order they were
  // scheduled.
  std::multimap<uint64_t, std::function<void()>> tasks;
};

}  // namespace robot::testing
