/*
 * Turns the proxy's operations into fixed-size records sent to the virtual robot's object.
 * Opening, releasing and ExecuteCommand use a kernel Call and return the status found in the
 * reply. SendRecordList and ExecuteCommandAsync use Send instead: they take an ID from the shared
 * request ID pool, put it in the record with the reply entry, and finish in SendWithID. The cached
 * object ID is checked before anything else, so a failed lookup ends an operation before it takes
 * an ID or writes an output.
 */
#include "framework/virtual_robot_proxy.h"

#include <cstring>

#include "framework/request_ids.h"
#include "framework/status.h"
#include "kernel/kernel_calls.h"
#include "wire/status_reply.h"

namespace {

constexpr char kVirtualRobotName[] = "OVirtualRobot";

// Callers must have checked dataSize against kMaxCommandData, since the copy here has no bound of
// its own. Null data is sent as size 0 whatever dataSize says, so the record never announces bytes
// that were not copied.
CommandRequest CommandRecord(int32_t command, const void* data, uint32_t dataSize,
                             const ServiceEntry& replyEntry, int32_t requestID) {
  CommandRequest request{};
  request.type = robot_wire::kCommandType;
  request.status = framework::kNoStatusWritten;
  request.command = command;
  request.replyOid = replyEntry.oid;
  request.replySelector = replyEntry.selector;
  request.requestID = requestID;
  request.dataSize = data != nullptr ? dataSize : 0;
  if (data != nullptr && dataSize != 0) std::memcpy(request.data, data, dataSize);
  return request;
}

// The status starts as kNoStatusWritten, so a reply that leaves it unwritten is not taken for
// success.
CommandRequest PresetCommandReply() {
  CommandRequest reply{};  // zero data: a short reply then copies out no stale bytes
  reply.type = robot_wire::kCommandType;
  reply.status = framework::kNoStatusWritten;
  reply.command = -1;
  reply.replyOid = kNoObject;
  reply.replySelector = kNoSelector;
  return reply;
}

// The enumerator's value is the index, kFirst being 0, so the order of RecordList and of the
// selector table must stay the same.
Selector SelectorOf(OVirtualRobotProxy::RecordList list) {
  return robot_wire::kRecordListSelectors[static_cast<int>(list)];
}

void Store(int32_t* out, int32_t value) {
  if (out != nullptr) *out = value;
}

}  // namespace

// Assigns the result even when nothing was found, which clears an earlier ID and makes the next
// operation look again.
OStatus OVirtualRobotProxy::Lookup() {
  oid = FindSystemObject(kVirtualRobotName);
  return oid != kNoObject ? framework::kOK : framework::kRobotObjectNotFound;
}

OStatus OVirtualRobotProxy::OpenPrimitive(const char* locator, PrimitiveRef* primitive) {
  if (const OStatus found = EnsureFound(oid); found != framework::kOK) return found;
  if (locator == nullptr) {
    Store(primitive, kNoPrimitive);
    return framework::kNoLocator;
  }
  OpenPrimitiveRequest request{};
  request.type = robot_wire::kOpenType;
  // The scan stops at the size of the field, so an unterminated locator is not read beyond it.
  // With 127 characters, 128 bytes including the terminator are copied; with 128 the length equals
  // the field size and the locator is refused.
  const size_t length = strnlen(locator, sizeof request.locator);
  if (length >= sizeof request.locator) {
    Store(primitive, kNoPrimitive);
    return framework::kRequestTooLong;
  }
  std::memcpy(request.locator, locator, length + 1);
  PrimitiveRecord reply{robot_wire::kPrimitiveType, framework::kNoStatusWritten, 0};
  if (kernel::Call(oid, robot_wire::kOpenPrimitiveSelector, &request, sizeof request, &reply,
                   sizeof reply) != kernel::kOK) {
    Store(primitive, kNoPrimitive);
    return framework::kCallFailed;
  }
  // A primitive in a reply with a failure status is dropped, so the caller gets kNoPrimitive
  // together with that status.
  Store(primitive, reply.status == framework::kOK ? reply.primitive : kNoPrimitive);
  return reply.status;
}

OStatus OVirtualRobotProxy::ReleasePrimitive(PrimitiveRef primitive) {
  if (const OStatus found = EnsureFound(oid); found != framework::kOK) return found;
  const PrimitiveRecord request{robot_wire::kPrimitiveType, framework::kNoStatusWritten, primitive};
  StatusReply reply;
  if (kernel::Call(oid, robot_wire::kClosePrimitiveSelector, &request, sizeof request, &reply,
                   sizeof reply) != kernel::kOK) {
    return framework::kCallFailed;
  }
  return reply.status;
}

OStatus OVirtualRobotProxy::ExecuteCommand(int32_t command, const void* data, uint32_t dataSize,
                                           void* replyData, uint32_t replyDataSize) {
  if (const OStatus found = EnsureFound(oid); found != framework::kOK) return found;
  // The reply size is limited too, because that many bytes are later read out of the reply's fixed
  // data array.
  if (dataSize > robot_wire::kMaxCommandData || replyDataSize > robot_wire::kMaxCommandData) {
    return framework::kRequestTooLong;
  }
  // The answer comes back through the Call itself, so the record names no reply entry and takes no
  // ID from the pool; the 0 is only a filler.
  const CommandRequest request = CommandRecord(command, data, dataSize, kNoServiceEntry, 0);
  CommandRequest reply = PresetCommandReply();
  if (kernel::Call(oid, robot_wire::kExecuteCommandSelector, &request, sizeof request, &reply,
                   sizeof reply) != kernel::kOK) {
    return framework::kCallFailed;
  }
  // Copied whatever the reply's status is, so a refused command also overwrites the caller's
  // buffer; bytes the reply did not fill arrive as zeros.
  if (replyData != nullptr && replyDataSize != 0) std::memcpy(replyData, reply.data, replyDataSize);
  return reply.status;
}

// Expects the object to be found and `id` to be already taken from the pool. On success the ID
// stays taken until ReleaseRequestID gives it back.
OStatus OVirtualRobotProxy::SendWithID(Selector selector, const void* request, size_t size,
                                       int32_t id, int32_t* requestID) {
  if (kernel::Send(oid, selector, request, size) != kernel::kOK) {
    (void)requestIDPool.Release(id);
    // Not 0 as a sign of failure: 0 is a valid ID, held perhaps by another request.
    Store(requestID, RequestIDPool::kNoID);
    return framework::kCallFailed;
  }
  Store(requestID, id);
  return framework::kOK;
}

OStatus OVirtualRobotProxy::SendRecordList(RecordList list, const ListRecord* records,
                                           uint32_t count, const ServiceEntry& replyEntry,
                                           int32_t* requestID) {
  if (const OStatus found = EnsureFound(oid); found != framework::kOK) return found;
  if (count > robot_wire::kMaxListRecords) return framework::kRequestTooLong;
  // Taken only after the checks above, so their early returns have no ID to give back. From here
  // on SendWithID settles what happens to it.
  const int32_t id = requestIDPool.Take();
  if (id == RequestIDPool::kNoID) {
    Store(requestID, RequestIDPool::kNoID);
    return framework::kNoRequestID;
  }
  RecordListRequest request{};
  request.type = robot_wire::kRecordListType;
  request.replyOid = replyEntry.oid;
  request.replySelector = replyEntry.selector;
  request.requestID = id;
  request.recordCount = count;
  // The whole array is sent, so the slots after the caller's records need a defined value: with a
  // count of 2, records 0 and 1 are overwritten below and the rest stay {1, 0, 0, 0}.
  for (ListRecord& record : request.records) record = ListRecord{{1, 0, 0, 0}};
  if (records != nullptr && count != 0)
    std::memcpy(request.records, records, sizeof *records * count);
  return SendWithID(SelectorOf(list), &request, sizeof request, id, requestID);
}

OStatus OVirtualRobotProxy::ExecuteCommandAsync(int32_t command, const void* data,
                                                uint32_t dataSize, const ServiceEntry& replyEntry,
                                                int32_t* requestID) {
  if (const OStatus found = EnsureFound(oid); found != framework::kOK) return found;
  if (dataSize > robot_wire::kMaxCommandData) return framework::kRequestTooLong;
  const int32_t id = requestIDPool.Take();
  if (id == RequestIDPool::kNoID) {
    Store(requestID, RequestIDPool::kNoID);
    return framework::kNoRequestID;
  }
  // Unlike in ExecuteCommand, the record carries the caller's reply entry and the pool ID, since
  // Send brings back no answer.
  const CommandRequest request = CommandRecord(command, data, dataSize, replyEntry, id);
  return SendWithID(robot_wire::kAsyncCommandSelector, &request, sizeof request, id, requestID);
}

OStatus OVirtualRobotProxy::ReleaseRequestID(int32_t requestID) {
  // The lookup comes first here as well: while the virtual robot cannot be found, its status is
  // returned and the pool is left as it is.
  if (const OStatus found = EnsureFound(oid); found != framework::kOK) return found;
  return requestIDPool.Release(requestID);
}
