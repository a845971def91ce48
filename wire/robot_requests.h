#pragma once
// Request and reply records of the virtual robot and the power manager. Wire
// format, little-endian; every record begins with a 32-bit type code. Shared
// with whoever answers them, so this header stands on its own.

#include <cstdint>

#include "kernel/kernel_types.h"
#include "wire/vector_records.h"

namespace robot_wire {

// Selectors of the virtual robot's entries.
inline constexpr Selector kOpenPrimitiveSelector = 4;
inline constexpr Selector kClosePrimitiveSelector = 5;
inline constexpr Selector kRecordListSelectors[3] = {6, 7, 8};
inline constexpr Selector kExecuteCommandSelector = 9;
inline constexpr Selector kAsyncCommandSelector = 10;

// Command codes of the command request.
inline constexpr int32_t kSwitchJointGainOn = 8;
inline constexpr int32_t kSwitchJointGainOff = 9;
inline constexpr int32_t kApplyJointGains = 11;
inline constexpr int32_t kReadJointState = 14;

// Type codes.
inline constexpr uint32_t kOpenType = 0x400;
inline constexpr uint32_t kPrimitiveType = 0x401;
inline constexpr uint32_t kRecordListType = 0x402;
inline constexpr uint32_t kCommandType = 0x403;
inline constexpr uint32_t kMotorPowerType = 0x407;
inline constexpr uint32_t kPowerRequestType = 0x40e;

// The power manager's entries the system uses, and the request that powers off.
inline constexpr Selector kMotorPowerSelector = 7;     // its proxy's row 3
inline constexpr Selector kPowerRequestSelector = 24;  // its proxy's row 22
inline constexpr uint16_t kPowerCodeOff = 4;

inline constexpr uint32_t kLocatorSize = 128;     // with its terminator
inline constexpr uint32_t kMaxCommandData = 192;  // data bytes of one command request
inline constexpr uint32_t kMaxListRecords = 8;

}  // namespace robot_wire

// Opens a primitive by its locator (virtual robot, selector 4).
struct OpenPrimitiveRequest {
  uint32_t type;                           // 0x400
  char locator[robot_wire::kLocatorSize];  // NUL-terminated
};
static_assert(sizeof(OpenPrimitiveRequest) == 132);
static_assert(offsetof(OpenPrimitiveRequest, locator) == 4);

// Reply of the open request (status preset 1, primitive preset 0) and the close
// request (selector 5, status 1).
struct PrimitiveRecord {
  uint32_t type;  // 0x401
  OStatus status;
  PrimitiveRef primitive;
};
static_assert(sizeof(PrimitiveRecord) == 12);
static_assert(offsetof(PrimitiveRecord, status) == 4);
static_assert(offsetof(PrimitiveRecord, primitive) == 8);

// A command to the virtual robot (selector 9 answered, selector 10 asynchronous)
// and its reply, which has the same layout.
struct CommandRequest {
  uint32_t type;  // 0x403
  OStatus status;
  int32_t command;         // command code
  OID replyOid;            // where an asynchronous answer goes; -1 when none
  Selector replySelector;  // -1 when none
  int32_t requestID;       // 0 when none
  uint32_t dataSize;       // bytes of `data` in use
  uint32_t reserved28;     // never written
  uint8_t data[robot_wire::kMaxCommandData];
};
static_assert(sizeof(CommandRequest) == 224);
static_assert(offsetof(CommandRequest, status) == 4);
static_assert(offsetof(CommandRequest, command) == 8);
static_assert(offsetof(CommandRequest, replyOid) == 12);
static_assert(offsetof(CommandRequest, replySelector) == 16);
static_assert(offsetof(CommandRequest, requestID) == 20);
static_assert(offsetof(CommandRequest, dataSize) == 24);
static_assert(offsetof(CommandRequest, data) == 32);

// The data of the gain command: the primitive and six 16-bit parameters.
struct JointGainsData {
  PrimitiveRef primitive;
  uint16_t parameters[6];  // pgain, igain, dgain, then three more in call order
};
static_assert(sizeof(JointGainsData) == 16);
static_assert(offsetof(JointGainsData, parameters) == 4);

// Switches the motor power (power manager, row 3).
struct MotorPowerRequest {
  uint32_t type;  // 0x407
  uint8_t value;
  uint8_t reserved5[3];  // never written
};
static_assert(sizeof(MotorPowerRequest) == 8);
static_assert(offsetof(MotorPowerRequest, value) == 4);

// A request to the power manager (row 22), sent without awaiting an answer.
struct PowerRequestRecord {
  uint32_t type;  // 0x40e
  uint16_t code;
  uint16_t reserved6;  // never written
  int32_t param1;
  int32_t param2;
  uint8_t param3;
  uint8_t reserved17[3];  // never written
};
static_assert(sizeof(PowerRequestRecord) == 20);
static_assert(offsetof(PowerRequestRecord, code) == 4);
static_assert(offsetof(PowerRequestRecord, param1) == 8);
static_assert(offsetof(PowerRequestRecord, param2) == 12);
static_assert(offsetof(PowerRequestRecord, param3) == 16);

// One record of a record list request.
struct ListRecord {
  uint32_t words[4];  // preset 1, 0, 0, 0
};
static_assert(sizeof(ListRecord) == 16);

// Up to eight records to the virtual robot (selectors 6, 7, 8), sent without
// awaiting an answer.
struct RecordListRequest {
  uint32_t type;  // 0x402
  OID replyOid;
  Selector replySelector;
  int32_t requestID;
  uint32_t recordCount;  // at most 8
  ListRecord records[robot_wire::kMaxListRecords];
};
static_assert(sizeof(RecordListRequest) == 148);
static_assert(offsetof(RecordListRequest, replyOid) == 4);
static_assert(offsetof(RecordListRequest, replySelector) == 8);
static_assert(offsetof(RecordListRequest, requestID) == 12);
static_assert(offsetof(RecordListRequest, recordCount) == 16);
static_assert(offsetof(RecordListRequest, records) == 20);

// The close and motor power requests are answered with the 8-byte StatusReply
// of framework/status_reply.h, preset {2, 1}.

// The argument of KINETA::SendPowerRequest; the system passes its fields through.
struct PowerRequest {
  uint16_t code = 127;
  int32_t param1 = 10;
  int32_t param2 = 0;
  uint8_t param3 = 4;

  constexpr PowerRequest() = default;
  constexpr explicit PowerRequest(uint16_t code_) : code(code_) {}
  constexpr PowerRequest(uint16_t code_, int32_t param1_, int32_t param2_)
      : code(code_), param1(param1_), param2(param2_) {}
  constexpr PowerRequest(uint16_t code_, int32_t param1_, int32_t param2_, uint8_t param3_)
      : code(code_), param1(param1_), param2(param2_), param3(param3_) {}
};
