#pragma once
// The request and reply records the system services read and write, as the
// modules' proxies lay them out. Fixed-width little-endian fields; every
// record is checked against its layout at compile time.

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"

namespace platform::wire {

// ---- status reply (every request of the service manager, logger, power) ----
inline constexpr int32_t kStatusReplyType = 2;
struct StatusReply {
  int32_t type;
  OStatus status;
};
static_assert(sizeof(StatusReply) == 8);
static_assert(offsetof(StatusReply, status) == 4);

// ---- service manager ----
inline constexpr Selector kRegisterServiceSelector = 4;
inline constexpr Selector kCleanUpServicesSelector = 5;
inline constexpr Selector kConnectSelector = 6;
inline constexpr Selector kDisconnectSelector = 7;
inline constexpr int32_t kRegisterServiceType = 9;
inline constexpr int32_t kCleanUpServicesType = 4;
inline constexpr size_t kServiceNameSize = 128;

struct RegisterServiceRecord {
  int32_t type;
  OID oid;
  Selector selector;
  char name[kServiceNameSize];  // NUL-terminated
};
static_assert(sizeof(RegisterServiceRecord) == 140);
static_assert(offsetof(RegisterServiceRecord, oid) == 4);
static_assert(offsetof(RegisterServiceRecord, selector) == 8);
static_assert(offsetof(RegisterServiceRecord, name) == 12);

struct CleanUpServicesRecord {
  int32_t type;
  OID oid;
};
static_assert(sizeof(CleanUpServicesRecord) == 8);
static_assert(offsetof(CleanUpServicesRecord, oid) == 4);

// Connect and Disconnect carry one word, 0.
struct ServiceManagerWordRecord {
  int32_t word;
};
static_assert(sizeof(ServiceManagerWordRecord) == 4);

// ---- system logger ----
inline constexpr Selector kLogSelector = 4;
inline constexpr int32_t kLogRecordType = 12;
inline constexpr size_t kLogTextSize = 244;
inline constexpr int32_t kLogLevelConsole = -2;  // exactly as formatted
inline constexpr int32_t kLogLevelLine = -1;     // the text and a line feed

struct LogRecord {
  int32_t type;
  OID oid;
  int32_t level;
  char text[kLogTextSize];  // NUL-terminated, at most 243 characters
};
static_assert(sizeof(LogRecord) == 256);
static_assert(offsetof(LogRecord, oid) == 4);
static_assert(offsetof(LogRecord, level) == 8);
static_assert(offsetof(LogRecord, text) == 12);

// ---- power manager ----
inline constexpr Selector kMotorPowerSelector = 7;     // proxy row 3
inline constexpr Selector kPowerRequestSelector = 24;  // proxy row 22
inline constexpr int32_t kMotorPowerType = 0x407;
inline constexpr int32_t kPowerRequestType = 0x40e;
inline constexpr uint16_t kPowerCodeOff = 4;

struct MotorPowerRecord {
  int32_t type;
  uint8_t value;  // 0 off, anything else on
  uint8_t unused[3];
};
static_assert(sizeof(MotorPowerRecord) == 8);
static_assert(offsetof(MotorPowerRecord, value) == 4);

struct PowerRequestRecord {
  int32_t type;
  uint16_t code;
  uint16_t unused1;
  int32_t param1;
  int32_t param2;
  uint8_t param3;
  uint8_t unused2[3];
};
static_assert(sizeof(PowerRequestRecord) == 20);
static_assert(offsetof(PowerRequestRecord, code) == 4);
static_assert(offsetof(PowerRequestRecord, param1) == 8);
static_assert(offsetof(PowerRequestRecord, param2) == 12);
static_assert(offsetof(PowerRequestRecord, param3) == 16);

// ---- file service ----
inline constexpr Selector kFileOpenSelector = 1;
inline constexpr Selector kFileCloseSelector = 2;
inline constexpr Selector kFileReadSelector = 3;
inline constexpr Selector kFileWriteSelector = 4;
inline constexpr Selector kFileAttributesSelector = 5;
inline constexpr Selector kFileSeekSelector = 6;
inline constexpr size_t kFileNameSize = 128;

// Open flags as the client translates them.
inline constexpr int32_t kFileAccessMask = 0x3;
inline constexpr int32_t kFileAccessRead = 0;
inline constexpr int32_t kFileAccessWrite = 1;
inline constexpr int32_t kFileAccessReadWrite = 2;
inline constexpr int32_t kFileAppend = 0x8;
inline constexpr int32_t kFileCreate = 0x100;
inline constexpr int32_t kFileTruncate = 0x200;
inline constexpr int32_t kFileExclusive = 0x400;

struct FileOpenRequest {
  char name[kFileNameSize];  // NUL-terminated
  int32_t flags;
  RegionID region;  // the client's shared data buffer
  uint32_t bufferSize;
};
static_assert(sizeof(FileOpenRequest) == 140);
static_assert(offsetof(FileOpenRequest, flags) == 128);
static_assert(offsetof(FileOpenRequest, region) == 132);
static_assert(offsetof(FileOpenRequest, bufferSize) == 136);

struct FileOpenReply {
  int32_t error;
  int32_t handle;
};
static_assert(sizeof(FileOpenReply) == 8);
static_assert(offsetof(FileOpenReply, handle) == 4);

struct FileCloseRequest {
  int32_t handle;
};
static_assert(sizeof(FileCloseRequest) == 4);

struct FileCloseReply {
  int32_t error;
};
static_assert(sizeof(FileCloseReply) == 4);

// Read and write: the data lies at the start of the client's shared buffer.
struct FileTransferRequest {
  int32_t handle;
  int32_t zero;
  uint32_t count;
};
static_assert(sizeof(FileTransferRequest) == 12);
static_assert(offsetof(FileTransferRequest, zero) == 4);
static_assert(offsetof(FileTransferRequest, count) == 8);

struct FileTransferReply {
  int32_t error;
  uint32_t count;
};
static_assert(sizeof(FileTransferReply) == 8);
static_assert(offsetof(FileTransferReply, count) == 4);

struct FileAttributesRequest {
  char name[kFileNameSize];  // NUL-terminated
};
static_assert(sizeof(FileAttributesRequest) == 128);

struct FileAttributesReply {
  int32_t error;
  uint32_t size;
  int32_t unused;
  uint8_t isDirectory;
  uint8_t unused2[3];
};
static_assert(sizeof(FileAttributesReply) == 16);
static_assert(offsetof(FileAttributesReply, size) == 4);
static_assert(offsetof(FileAttributesReply, unused) == 8);
static_assert(offsetof(FileAttributesReply, isDirectory) == 12);

struct FileSeekRequest {
  int32_t handle;
  int32_t offset;
  int32_t origin;  // 0 start, 1 current position, 2 end
};
static_assert(sizeof(FileSeekRequest) == 12);
static_assert(offsetof(FileSeekRequest, offset) == 4);
static_assert(offsetof(FileSeekRequest, origin) == 8);

struct FileSeekReply {
  int32_t error;
  int32_t result;  // the new position, -1 on failure
};
static_assert(sizeof(FileSeekReply) == 8);
static_assert(offsetof(FileSeekReply, result) == 4);

}  // namespace platform::wire
