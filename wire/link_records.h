#pragma once
// The packets between a module process and the kernel over the module's
// SOCK_SEQPACKET link. One packet is one record, optionally followed by bytes
// (a message, a reply, console text) and, for region packets, one memfd passed
// with SCM_RIGHTS.
//
// The module speaks first and waits for the answer (one request at a time);
// the kernel speaks first only to deliver a message or end the module, and only
// while the module waits between entries. Every record is read with its size
// checked against the packet: a module is untrusted.
// This header holds the records and their layout only; no behaviour beyond
// reading a record out of a packet with its size checked.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel/kernel_types.h"

namespace module_link {

// The descriptor number the link has in a module process, and the variable
// that names it (so a module started otherwise can tell it has no kernel).
inline constexpr int kModuleLinkFd = 3;
inline constexpr const char* kLinkFdVariable = "KINETA_LINK_FD";

// Longest name FindObjectByName carries, terminator included.
inline constexpr size_t kMaxNameSize = 128;
// Longest entry table the kernel accepts.
inline constexpr int32_t kMaxEntryRows = 256;
// Largest console text in one packet; the runtime splits longer writes.
inline constexpr size_t kMaxConsoleChunk = 16384;
// Largest packet either side sends.
inline constexpr size_t kMaxPacket = 64 + kMaxConsoleChunk;

enum class Kind : uint32_t {
  // module -> kernel requests
  kCall = 1,
  kSend = 2,
  kSendForReply = 3,
  kReceiveReply = 4,
  kReply = 5,
  kFindObject = 6,
  kGetMyObjectID = 7,
  kRegisterEntryTable = 8,
  kAnnounceEntries = 9,
  kFinishStartup = 10,
  kNewRegion = 11,
  kAllowAttach = 12,
  kAttach = 13,
  kDetach = 14,
  kDeleteRegion = 15,
  kConsoleWrite = 16,
  kConsoleRead = 17,
  kAbort = 18,
  kEntryDone = 19,  // no answer: the kernel delivers the next message when it has one
  // A Send (a MessageRequest) with no answer, to a target whose kSend answer
  // said it accepts every valid message: the runtime knows the status, kOK.
  kPostedSend = 20,
  // kReply has no answer either: the runtime knows from the delivery whether a
  // caller waits, and a reply to a caller that has gone meanwhile is dropped.
  // The runtime holds a reply back until its next packet: when that is the
  // entry's end, one kEntryDone packet carries both (one wake-up fewer).
  // kernel -> module
  kAnswer = 100,
  kDeliver = 101,
  kQuit = 102,  // return from main: static destruction runs, the link stays usable
};

// Every packet starts with this.
struct Header {
  Kind kind;
  uint32_t reserved;
};
static_assert(sizeof(Header) == 8);

// kCall, kSend, kSendForReply, kPostedSend: followed by `size` message bytes.
struct MessageRequest {
  Header header;
  OID target;
  Selector selector;
  uint32_t size;
  uint32_t replyCapacity;  // kCall only
};
static_assert(sizeof(MessageRequest) == 24);

// kReceiveReply
struct ReceiveReplyRequest {
  Header header;
  ReplyHandle handle;
  uint32_t capacity;
  uint32_t reserved;
};
static_assert(sizeof(ReceiveReplyRequest) == 24);

// kReply: followed by `size` bytes. kEntryDone: the header alone, or this
// record with `hasReply` 1 and the held-back reply's bytes.
struct ReplyRequest {
  Header header;
  uint32_t size;
  uint32_t hasReply;
};
static_assert(sizeof(ReplyRequest) == 16);

// kFindObject
struct FindObjectRequest {
  Header header;
  char name[kMaxNameSize];
};
static_assert(sizeof(FindObjectRequest) == 136);

// kRegisterEntryTable: followed by `rowCount` selectors (int32 each).
// kAnnounceEntries: `code` and `rowCount`.
struct EntryTableRequest {
  Header header;
  int32_t rowCount;
  int32_t code;
};
static_assert(sizeof(EntryTableRequest) == 16);

// kNewRegion (size, mode), kAllowAttach (region, mode), kAttach (region, mode),
// kDetach (region), kDeleteRegion (region).
struct RegionRequest {
  Header header;
  uint64_t size;
  RegionID region;
  int32_t mode;
};
static_assert(sizeof(RegionRequest) == 24);

// kConsoleWrite: followed by `length` bytes. kConsoleRead: `length` is the
// capacity.
struct ConsoleRequest {
  Header header;
  int32_t channel;
  uint32_t length;
};
static_assert(sizeof(ConsoleRequest) == 16);

// kGetMyObjectID, kFinishStartup, kAbort: the header alone.

// kAnswer: the result of the request just made, followed by `size` bytes (a
// reply, console input). A region answer carries a memfd when `mapNeeded` is 1.
struct Answer {
  Header header;
  OStatus status;
  uint32_t size;
  OID oid;              // FindObject, GetMyObjectID
  RegionID region;      // NewRegion
  uint64_t regionSize;  // NewRegion, Attach
  ReplyHandle handle;   // SendForReply, ReceiveReply
  uint32_t mapNeeded;   // NewRegion, Attach: a memfd comes with the answer
  // Send: how later Sends to this target may go (kPostNever, kPostAtOnce,
  // kPostWithNextPacket).
  uint32_t posting;
};
static_assert(sizeof(Answer) == 48);
static_assert(offsetof(Answer, status) == 8);
static_assert(offsetof(Answer, regionSize) == 24);

// Answer::posting. A target that accepts every valid message for as long as
// the kernel runs may get kPostedSend packets; in fast mode they may wait for
// the module's next packet, since nothing moves while its entry runs.
inline constexpr uint32_t kPostNever = 0;
inline constexpr uint32_t kPostAtOnce = 1;
inline constexpr uint32_t kPostWithNextPacket = 2;

// kDeliver: one message for the entry of `selector`, followed by `size` bytes.
struct Delivery {
  Header header;
  OID from;
  Selector selector;
  uint32_t size;
  uint32_t callerWaits;  // 1: sent with Call or SendForReply, so one Reply is due
};
static_assert(sizeof(Delivery) == 24);

// Copies the record at the start of a packet of `size` bytes; false when the
// packet is shorter than the record.
template <typename Record>
bool ReadRecord(const uint8_t* packet, size_t size, Record& record) {
  if (size < sizeof(Record)) return false;
  std::memcpy(&record, packet, sizeof(Record));
  return true;
}

}  // namespace module_link
