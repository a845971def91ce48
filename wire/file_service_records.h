#pragma once
// Request and reply records of the file service ("FileSystemManager"). Wire
// format, little-endian; every reply is preset to zeros by the caller, except
// the open reply's handle (-1). File data travels through a shared buffer that
// the open request names. Shared with the file service, so this header stands
// on its own.

#include <cstdint>

#include "kernel/kernel_types.h"

namespace file_wire {

inline constexpr Selector kOpenSelector = 1;
inline constexpr Selector kCloseSelector = 2;
inline constexpr Selector kReadSelector = 3;
inline constexpr Selector kWriteSelector = 4;
inline constexpr Selector kAttributesSelector = 5;
inline constexpr Selector kSeekSelector = 6;

inline constexpr uint32_t kNameSize = 128;  // with its terminator

// Open flags: the access mode in bits 0 and 1, then the modifiers.
inline constexpr uint32_t kReadOnly = 0;
inline constexpr uint32_t kWriteOnly = 1;
inline constexpr uint32_t kReadWrite = 2;
inline constexpr uint32_t kAccessMask = 3;
inline constexpr uint32_t kAppend = 0x8;
inline constexpr uint32_t kCreate = 0x100;
inline constexpr uint32_t kTruncate = 0x200;
inline constexpr uint32_t kExclusive = 0x400;

// Error codes of the error word. The client sets those marked "client" itself;
// the service may answer with any of them.
inline constexpr int32_t kNoError = 0;
inline constexpr int32_t kAccessDenied = 1;
inline constexpr int32_t kBadName = 3;    // client: character outside the set
inline constexpr int32_t kBadHandle = 4;  // client: negative handle
inline constexpr int32_t kExists = 6;
inline constexpr int32_t kNoService = 7;       // client: file service not registered
inline constexpr int32_t kNegativeHandle = 8;  // client: the service returned one
inline constexpr int32_t kNoData = 9;          // client: no data buffer
inline constexpr int32_t kInvalid = 10;
inline constexpr int32_t kIsDirectory = 12;
inline constexpr int32_t kKernelFailure = 13;  // client: Call failed
inline constexpr int32_t kTooManyOpen = 14;
inline constexpr int32_t kNameTooLong = 15;  // client: 128 characters or more
inline constexpr int32_t kNotFound = 16;     // client: no name
inline constexpr int32_t kNoMedium = 17;
inline constexpr int32_t kNoSpace = 18;
inline constexpr int32_t kNotDirectory = 19;
inline constexpr int32_t kNotSupported = 21;
inline constexpr int32_t kReadOnlyMedium = 26;
inline constexpr int32_t kNoBuffer = 27;  // client: buffer not created or shared
inline constexpr int32_t kStale = 28;

}  // namespace file_wire

struct FileOpenRequest {
  char name[file_wire::kNameSize];  // NUL-terminated
  uint32_t flags;
  RegionID regionID;    // the shared buffer
  uint32_t bufferSize;  // its size in bytes
};
static_assert(sizeof(FileOpenRequest) == 140);
static_assert(offsetof(FileOpenRequest, flags) == 128);
static_assert(offsetof(FileOpenRequest, regionID) == 132);
static_assert(offsetof(FileOpenRequest, bufferSize) == 136);

struct FileOpenReply {
  int32_t error;
  int32_t handle;  // preset -1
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

// Read and write: the data lies at the start of the shared buffer.
struct FileTransferRequest {
  int32_t handle;
  uint32_t reserved4;  // 0
  uint32_t count;      // bytes to move
};
static_assert(sizeof(FileTransferRequest) == 12);
static_assert(offsetof(FileTransferRequest, count) == 8);

struct FileTransferReply {
  int32_t error;
  uint32_t count;  // bytes moved
};
static_assert(sizeof(FileTransferReply) == 8);
static_assert(offsetof(FileTransferReply, count) == 4);

struct FileAttributesRequest {
  char name[file_wire::kNameSize];  // NUL-terminated
};
static_assert(sizeof(FileAttributesRequest) == 128);

struct FileAttributesReply {
  int32_t error;
  uint32_t size;        // bytes
  uint32_t unused8;     // not read by the client
  uint8_t isDirectory;  // non-zero for a directory
  uint8_t reserved13[3];
};
static_assert(sizeof(FileAttributesReply) == 16);
static_assert(offsetof(FileAttributesReply, size) == 4);
static_assert(offsetof(FileAttributesReply, isDirectory) == 12);

struct FileSeekRequest {
  int32_t handle;
  int32_t offset;
  int32_t origin;  // 0 from the start, 1 from the current position, 2 from the end
};
static_assert(sizeof(FileSeekRequest) == 12);
static_assert(offsetof(FileSeekRequest, offset) == 4);
static_assert(offsetof(FileSeekRequest, origin) == 8);

struct FileSeekReply {
  int32_t error;
  int32_t result;  // the new position
};
static_assert(sizeof(FileSeekReply) == 8);
static_assert(offsetof(FileSeekReply, result) == 4);
