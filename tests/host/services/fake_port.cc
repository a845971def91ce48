/*
 * Plays the kernel for system objects under test, all inside the caller's own calls and without
 * real messages or shared memory. A test hands an object a message with Deliver, and what the
 * object does in response lands in the sent list, the reply map or the region map, where the test
 * can look. A call token links Deliver, Reply and ReplyTo, while an index into the sent list links
 * SendForReply to AnswerStatus or FailReply.
 */
#include "tests/host/services/fake_port.h"

#include <cstring>

namespace services_test {

namespace {

Bytes Copy(const void* message, size_t size) {
  const auto* begin = static_cast<const uint8_t*>(message);
  return Bytes(begin, begin + size);
}

}  // namespace

OStatus FakePort::Send(OID from, OID to, Selector selector, const void* message, size_t size) {
  sent.push_back(SentMessage{from, to, selector, Copy(message, size), {}});
  return kernel::kOK;
}

OStatus FakePort::SendForReply(OID from, OID to, Selector selector, const void* message,
                               size_t size, platform::ReplyContinuation onReply) {
  // A failure set by the test comes before any recording: the sent list stays as it was and the
  // continuation is dropped without being run.
  if (sendForReplyFailure != kernel::kOK) return sendForReplyFailure;
  sent.push_back(SentMessage{from, to, selector, Copy(message, size), std::move(onReply)});
  return kernel::kOK;
}

OStatus FakePort::Reply(platform::CallToken call, const void* message, size_t size) {
  // Accepts only tokens Deliver has issued, and each only once. After two waiting deliveries
  // nextCall_ is 3, so 1 and 2 pass, while 0 (no reply wanted) and 3 are refused.
  if (call == 0 || call >= nextCall_ || replies_.count(call) != 0) return kernel::kErrorNoMessage;
  replies_[call] = Copy(message, size);
  return kernel::kOK;
}

OID FakePort::FindObject(const std::string& name) const {
  const auto found = objects.find(name);
  return found == objects.end() ? kNoObject : found->second;
}

OStatus FakePort::NewRegion(OID owner, size_t size, RegionID* id, uint8_t** base) {
  *id = AddRegion(owner, size, false, base);
  return kernel::kOK;
}

OStatus FakePort::AllowAttach(OID owner, RegionID id) {
  const auto found = regions_.find(id);
  if (found == regions_.end()) return kernel::kErrorNoRegion;
  if (found->second.owner != owner) return kernel::kErrorNotAllowed;
  found->second.allowed = true;
  return kernel::kOK;
}

OStatus FakePort::MapRegion(OID object, RegionID id, uint8_t** base, size_t* size) {
  const auto found = regions_.find(id);
  if (found == regions_.end()) return kernel::kErrorNoRegion;
  Region& region = found->second;
  if (region.owner != object && !region.allowed) return kernel::kErrorNotAllowed;
  *base = region.memory.data();
  *size = region.memory.size();
  return kernel::kOK;
}

OStatus FakePort::DeleteRegion(OID owner, RegionID id) {
  const auto found = regions_.find(id);
  if (found == regions_.end()) return kernel::kErrorNoRegion;
  if (found->second.owner != owner) return kernel::kErrorNotAllowed;
  regions_.erase(found);
  return kernel::kOK;
}

void FakePort::RunOffLoop(std::function<void()> work, std::function<void()> done) {
  if (!holdOffLoopWork) {
    work();
    done();
    return;
  }
  heldWork.emplace_back(std::move(work), std::move(done));
}

void FakePort::RunHeldWork() {
  // Work may hand over more work: it runs too, after what was held before.
  for (size_t i = 0; i < heldWork.size(); ++i) {
    // Moved out before running, because work that hands over more work can make the vector
    // reallocate under a reference.
    auto piece = std::move(heldWork[i]);
    piece.first();
    piece.second();
  }
  heldWork.clear();
}

void FakePort::ScheduleAt(uint64_t atMicros, std::function<void()> task) {
  (void)atMicros;
  // Runs at once, whatever the time, so a task that schedules itself again recurses.
  task();
}

void FakePort::RequestShutdown(int exitStatus, const std::string& reason) {
  shutdowns.push_back(Shutdown{exitStatus, reason});
}

platform::CallToken FakePort::Deliver(platform::SystemObject& object, OID from, Selector selector,
                                      const void* message, size_t size, bool waitsForReply) {
  // The buffer lasts only for this call, so the object must copy what it wants to keep.
  std::vector<uint8_t> buffer(std::max(size, kernel::kMaxMessageSize), 0);
  if (size != 0) std::memcpy(buffer.data(), message, size);
  const platform::CallToken call = waitsForReply ? nextCall_++ : 0;
  object.OnMessage(platform::IncomingMessage{from, selector, buffer.data(), size, call});
  return call;
}

Bytes FakePort::ReplyTo(platform::CallToken call) const {
  const auto found = replies_.find(call);
  return found == replies_.end() ? Bytes{} : found->second;
}

void FakePort::AnswerStatus(size_t index, OStatus status) {
  const int32_t reply[2] = {2, status};
  // Taken out of the list first, since the continuation may send and so move the list's elements.
  // Each entry can be completed once.
  auto onReply = std::move(sent.at(index).onReply);
  onReply(kernel::kOK, reinterpret_cast<const uint8_t*>(reply), sizeof(reply));
}

void FakePort::FailReply(size_t index, OStatus kernelError) {
  auto onReply = std::move(sent.at(index).onReply);
  onReply(kernelError, nullptr, 0);
}

RegionID FakePort::AddRegion(OID owner, size_t size, bool allowed, uint8_t** base) {
  const RegionID id = nextRegion_++;
  // Map nodes stay in place, so base pointers remain valid until DeleteRegion.
  Region& region = regions_[id] = Region{owner, std::vector<uint8_t>(size, 0), allowed};
  if (base != nullptr) *base = region.memory.data();
  return id;
}

}  // namespace services_test
