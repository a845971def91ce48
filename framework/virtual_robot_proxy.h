#pragma once
// OVirtualRobotProxy: the module's proxy to the virtual robot ("OVirtualRobot"),
// which owns the joints (primitives). Behind the joint functions of the robot
// API. Every operation first finds the virtual robot (6 when it is not
// registered: nothing sent, outputs untouched).

#include <cstdint>

#include "framework/service_entry.h"
#include "framework/system_object_proxy.h"
#include "kernel/kernel_types.h"
#include "wire/robot_requests.h"
#include "wire/vector_records.h"

class OVirtualRobotProxy : public OSystemObjectProxy {
 public:
  // The three record list requests, which differ only in their selector.
  enum class RecordList : uint8_t { kFirst, kSecond, kThird };

  constexpr OVirtualRobotProxy() = default;
  OVirtualRobotProxy(const OVirtualRobotProxy&) = default;
  OVirtualRobotProxy& operator=(const OVirtualRobotProxy&) = default;

  [[nodiscard]] OStatus Lookup() override;

  // Stores the primitive of `locator` (at most 127 characters), or kNoPrimitive
  // when the locator is missing, too long or refused, or the call fails.
  [[nodiscard]] OStatus OpenPrimitive(const char* locator, PrimitiveRef* primitive);
  [[nodiscard]] OStatus ReleasePrimitive(PrimitiveRef primitive);
  // One answered command. `dataSize` and `replyDataSize` are at most 192; when
  // `replyData` is given, `replyDataSize` bytes of the reply's data go there.
  [[nodiscard]] OStatus ExecuteCommand(int32_t command, const void* data, uint32_t dataSize,
                                       void* replyData, uint32_t replyDataSize);

  // Requests sent without awaiting an answer; each takes a request ID from the
  // module's pool and stores it (kNoRequestID when none is taken).
  [[nodiscard]] OStatus SendRecordList(RecordList list, const ListRecord* records, uint32_t count,
                                       const ServiceEntry& replyEntry, int32_t* requestID);
  [[nodiscard]] OStatus ExecuteCommandAsync(int32_t command, const void* data, uint32_t dataSize,
                                            const ServiceEntry& replyEntry, int32_t* requestID);
  // Gives back an ID taken by one of the requests above.
  [[nodiscard]] OStatus ReleaseRequestID(int32_t requestID);

  OID oid = kNoObject;

 private:
  // Sends `request` with Send; on failure gives its ID back.
  [[nodiscard]] OStatus SendWithID(Selector selector, const void* request, size_t size, int32_t id,
                                   int32_t* requestID);
};

// The module's proxy, used by the robot API; found on its first use.
extern OVirtualRobotProxy virtualRobotProxy;
