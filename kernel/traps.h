#pragma once
// Trap services: requests that reach the kernel through the system-call trap with
// a group, a code and an argument record. Every record's status word is preset to
// 1 by the caller and set to 0 by the kernel on success.

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"

namespace trap {

inline constexpr uint32_t kGroupKernel = 0;
inline constexpr uint32_t kGroupConsole = 0x10;

inline constexpr uint32_t kRegisterEntryTable = 0x14;
inline constexpr uint32_t kAnnounceEntries = 0x0e;
inline constexpr uint32_t kReceiveReply = 2;
inline constexpr uint32_t kConsoleWrite = 4;
inline constexpr uint32_t kConsoleRead = 5;
inline constexpr uint32_t kRegionSize = 0x21;

inline constexpr int32_t kAnnounceCode = 13;
inline constexpr int32_t kReceiveReplyCode = 15;

struct RegisterEntryTableRecord {
  int32_t rowCount;
  const EntryRow* table;
  OStatus status;
};

struct AnnounceEntriesRecord {
  int32_t code;  // always kAnnounceCode
  int32_t rowCount;
  OStatus status;
};

// What ReceiveReply waits for: {kReceiveReplyCode, 0, handle}.
struct ReplyDescriptor {
  int32_t code;
  int32_t reserved;
  ReplyHandle handle;
};

struct ReceiveReplyRecord {
  ReplyHandle handle;  // the SendForReply to wait for
  void* buffer;        // where the reply is written
  size_t size;         // capacity of buffer
  size_t* received;    // optional: bytes of the reply
  const ReplyDescriptor* info;
  OStatus status;
  ReplyHandle handleOut;  // the handle that was answered
};

// The size in bytes of a region this module has mapped (created or attached),
// so data named by (region, offset, size) can be checked against it. A kernel
// without this service leaves `size` at 0: unknown.
struct RegionSizeRecord {
  RegionID id;
  size_t size;
  OStatus status;
};

// Console channel 0 is input, 1 output, 2 error output.
// Write: `length` bytes of `buffer`. Read: blocks until at least one byte is
// there, writes at most `length` bytes and sets `length` to the count; end of
// input gives status kConsoleEndOfInput and length 0.
struct ConsoleRecord {
  int32_t channel;
  char* buffer;
  size_t length;
  OStatus status;
};

inline constexpr OStatus kConsoleEndOfInput = -1;

}  // namespace trap
