#pragma once
// Every wire record of the channel protocol, in both generations: "2.2" (the
// current one, protocol code 4) and V10 (the older one, protocol code 1).
//
// All fields are 32-bit little-endian integers unless stated, at fixed offsets,
// with no padding. A message is always sent with exactly its size (the Size()
// helpers give the variable ones); a receiver reads only the listed fields and
// never trusts a count beyond the limits below.
//
// This header stands alone (kernel/kernel_types.h and `<cstdint>` only), so the far
// end of a channel can be written against it without the system's classes. The
// few member functions declared and not defined here print through the system's
// console and live in the channel library (comm/o_notify_message.cc).

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"
#include "wire/status_reply.h"

// ---- type codes (first word of every message) ----
inline constexpr int32_t kConnectMessageType = 6;
inline constexpr int32_t kControlMessageType = 12;
inline constexpr int32_t kControlReplyMessageType = 13;
inline constexpr int32_t kReadyMessageV10Type = 14;
inline constexpr int32_t kONotifyMessageType = 15;
inline constexpr int32_t kControlMessage21Type = 256;  // protocol 2.1, refused
inline constexpr int32_t kReadyMessage21Type = 258;    // protocol 2.1, refused
inline constexpr int32_t kReadyMessageType = 261;
inline constexpr int32_t kNotifyMessageType = 262;

// ---- protocol codes ----
inline constexpr int32_t kProtocol22 = 4;
inline constexpr int32_t kProtocolV10 = 1;
// What a subject that does not know command 7 leaves in the reply's protocol word.
inline constexpr int32_t kProtocolUnknown = -1;

// ---- ready values ----
inline constexpr int32_t ReadyOn = 3;
inline constexpr int32_t ReadyOff = 4;

// ---- ConnectMessage actions ----
inline constexpr int32_t kConnectAction = 0;
inline constexpr int32_t kDisconnectAction = 1;

// ---- ControlMessage commands ----
inline constexpr int32_t AddObserverV10 = 1;
inline constexpr int32_t RemoveObserverV10 = 2;
inline constexpr int32_t AddObserverLocal = 5;
inline constexpr int32_t RemoveObserverLocal = 6;
inline constexpr int32_t AddObserver = 7;
inline constexpr int32_t RemoveObserver = 8;

// ---- limits ----
inline constexpr int32_t kMaxNotifyItems = 13;      // items of a NotifyMessage
inline constexpr int32_t kMaxReadyHandles = 13;     // handles of a ReadyMessage
inline constexpr int32_t kMaxUnlockPairs = 29;      // room of a ReadyMessageV10
inline constexpr int32_t kONotifyDataRoom = 236;    // data area of an ONotifyMessage
inline constexpr int32_t kConnectTextSize = 128;    // text field of a ControlMessage
inline constexpr int32_t kRegionRecordKind = 2;     // ONotifyMessage record in a region
inline constexpr int32_t kInlineRecordKind = 1;     // ONotifyMessage record carrying bytes
inline constexpr uint32_t kRegionRecordSize = 12;   // kind, region ID, offset
inline constexpr uint32_t kInlineRecordHeader = 8;  // kind, size (then the bytes)

// A ServiceEntry as it lies in a message: object ID, then selector.
struct WireEntry {
  OID oid;
  Selector selector;
};
static_assert(sizeof(WireEntry) == 8);
static_assert(offsetof(WireEntry, oid) == 0);
static_assert(offsetof(WireEntry, selector) == 4);

inline constexpr WireEntry kNoWireEntry{kNoObject, kNoSelector};

// A ConnectMessage is answered with a StatusReply (wire/status_reply.h):
// {2, consent}.

// ConnectMessage (type 6), from the service manager. The text at offset 16 is the
// service manager's and its length is not fixed; a receiver reads at most
// kConnectTextSize - 1 bytes of it. `text` is the room a sender of this layout
// reserves; the sent size is 16 + the text with its terminator.
struct ConnectMessage {
  int32_t type;
  int32_t action;
  WireEntry subject;  // the subject's control entry
  char text[kConnectTextSize];

  static constexpr uint32_t kHeaderSize = 16;
};
static_assert(sizeof(ConnectMessage) == 144);
static_assert(offsetof(ConnectMessage, action) == 4);
static_assert(offsetof(ConnectMessage, subject) == 8);
static_assert(offsetof(ConnectMessage, text) == 16);

// ControlMessage (type 12), observer to the subject's control entry; 156 bytes.
struct ControlMessage {
  int32_t type;
  int32_t command;
  WireEntry observer;  // the observer's notify entry
  uint32_t skip;
  uint32_t minSize;
  uint32_t maxSize;
  char text[kConnectTextSize];  // NUL-terminated
};
static_assert(sizeof(ControlMessage) == 156);
static_assert(offsetof(ControlMessage, command) == 4);
static_assert(offsetof(ControlMessage, observer) == 8);
static_assert(offsetof(ControlMessage, skip) == 16);
static_assert(offsetof(ControlMessage, minSize) == 20);
static_assert(offsetof(ControlMessage, maxSize) == 24);
static_assert(offsetof(ControlMessage, text) == 28);

// ControlReplyMessage (type 13), the subject's answer to a ControlMessage.
struct ControlReplyMessage {
  int32_t type;
  OStatus status;
  WireEntry subject;  // the subject's ready entry
  int32_t protocol;
};
static_assert(sizeof(ControlReplyMessage) == 20);
static_assert(offsetof(ControlReplyMessage, status) == 4);
static_assert(offsetof(ControlReplyMessage, subject) == 8);
static_assert(offsetof(ControlReplyMessage, protocol) == 16);

// What an observer presets its reply buffer to before sending a ControlMessage:
// {13, 1, -1, -1, 0}. A V10 subject writes -1 into the protocol word.
inline constexpr ControlReplyMessage kControlReplyPreset{kControlReplyMessageType, 1, kNoWireEntry,
                                                         0};

// ReadyMessage (type 261), 2.2 ready; sent with 20 + 4 * n bytes.
struct ReadyMessage {
  int32_t type;
  int32_t value;       // ReadyOn or ReadyOff
  WireEntry observer;  // the observer's notify entry
  int32_t count;       // returned handles, 0 to 13
  uint32_t handles[kMaxReadyHandles];

  static constexpr uint32_t kHeaderSize = 20;
  static constexpr uint32_t SizeFor(int32_t n) { return kHeaderSize + 4u * uint32_t(n); }
  uint32_t Size() const { return SizeFor(count); }
};
static_assert(sizeof(ReadyMessage) == 72);
static_assert(offsetof(ReadyMessage, value) == 4);
static_assert(offsetof(ReadyMessage, observer) == 8);
static_assert(offsetof(ReadyMessage, count) == 16);
static_assert(offsetof(ReadyMessage, handles) == 20);

// One unlock pair of a ReadyMessageV10; {-1, -1} is invalid.
struct UnlockPair {
  RegionID regionID;
  uint32_t offset;
};
static_assert(sizeof(UnlockPair) == 8);
inline constexpr UnlockPair kInvalidUnlockPair{0xFFFFFFFFu, 0xFFFFFFFFu};

// ReadyMessageV10 (type 14), V10 ready; sent with 20 + 8 * n bytes.
struct ReadyMessageV10 {
  int32_t type;
  int32_t value;
  WireEntry observer;
  int32_t count;  // unlock pairs, 0 to 29
  UnlockPair pairs[kMaxUnlockPairs];

  static constexpr uint32_t kHeaderSize = 20;
  static constexpr uint32_t SizeFor(int32_t n) { return kHeaderSize + 8u * uint32_t(n); }
  uint32_t Size() const { return SizeFor(count); }
};
static_assert(sizeof(ReadyMessageV10) == 252);
static_assert(offsetof(ReadyMessageV10, value) == 4);
static_assert(offsetof(ReadyMessageV10, observer) == 8);
static_assert(offsetof(ReadyMessageV10, count) == 16);
static_assert(offsetof(ReadyMessageV10, pairs) == 20);

// One data item of a NotifyMessage.
struct NotifyItem {
  uint32_t handle;  // the subject's region handle; meaningful to the subject only
  RegionID regionID;
  uint32_t offset;
  uint32_t size;
};
static_assert(sizeof(NotifyItem) == 16);
static_assert(offsetof(NotifyItem, regionID) == 4);
static_assert(offsetof(NotifyItem, offset) == 8);
static_assert(offsetof(NotifyItem, size) == 12);

// NotifyMessage (type 262), 2.2 notification; sent with 16 + 16 * n bytes.
struct NotifyMessage {
  int32_t type;
  WireEntry subject;  // the subject's ready entry
  int16_t count;      // items, 0 to 13
  int16_t units;      // notify units the items make up
  NotifyItem items[kMaxNotifyItems];

  static constexpr uint32_t kHeaderSize = 16;
  static constexpr uint32_t SizeFor(int32_t n) { return kHeaderSize + 16u * uint32_t(n); }

  void Clear() {
    count = 0;
    units = 0;
  }
  // Appends item `count`. The caller never adds a fourteenth.
  [[nodiscard]] OStatus Add(uint32_t handle, RegionID regionID, uint32_t offset, uint32_t size) {
    items[count] = NotifyItem{handle, regionID, offset, size};
    count = static_cast<int16_t>(count + 1);
    return 0;
  }
  uint32_t Size() const { return SizeFor(count); }
};
static_assert(sizeof(NotifyMessage) == 224);
static_assert(offsetof(NotifyMessage, subject) == 4);
static_assert(offsetof(NotifyMessage, count) == 12);
static_assert(offsetof(NotifyMessage, units) == 14);
static_assert(offsetof(NotifyMessage, items) == 16);

// A kind-2 record of an ONotifyMessage: the data lies in a region at `offset`.
struct RegionRecord {
  int32_t kind;  // kRegionRecordKind
  RegionID regionID;
  uint32_t offset;
};
static_assert(sizeof(RegionRecord) == kRegionRecordSize);

// ONotifyMessage (type 15), V10 notification; sent with 20 + used bytes. Records
// lie back to back in `data` with no alignment, so they are read with memcpy.
struct ONotifyMessage {
  int32_t type;
  WireEntry subject;
  int32_t recordCount;
  int32_t usedBytes;
  uint8_t data[kONotifyDataRoom];

  static constexpr uint32_t kHeaderSize = 20;

  void Clear() {
    recordCount = 0;
    usedBytes = 0;
  }
  // Appends a kind-2 record; on a full data area prints the error and returns
  // kONotifyMessageFull (20), leaving the message unchanged.
  [[nodiscard]] OStatus SetData(RegionID regionID, uint32_t offset);
  int32_t ItemCount() const { return recordCount; }
  uint32_t Size() const { return kHeaderSize + static_cast<uint32_t>(usedBytes); }
  uint8_t* Data() { return data; }
  const uint8_t* Data() const { return data; }
};
static_assert(sizeof(ONotifyMessage) == 256);
static_assert(offsetof(ONotifyMessage, subject) == 4);
static_assert(offsetof(ONotifyMessage, recordCount) == 12);
static_assert(offsetof(ONotifyMessage, usedBytes) == 16);
static_assert(offsetof(ONotifyMessage, data) == 20);

// The largest message of the channel protocol.
inline constexpr uint32_t kLargestChannelMessage = sizeof(ONotifyMessage);
