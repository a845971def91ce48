// OObserver: notifications in, ready messages out.

#include <algorithm>
#include <cstring>

#include "comm/channel_status.h"
#include "comm/observer.h"
#include "comm/sent_region_table.h"
#include "comm/service_entry_text.h"
#include "kernel/console_output.h"
#include "kernel/kernel_calls.h"
#include "kernel/kernel_status.h"
#include "shm/rc_region.h"

// ---- NotifyHandler ----

namespace {

constexpr size_t kMaxUnreturnedPerSubject = kSentRegionLimit;

}  // namespace

OStatus OObserver::NotifyHandler(const void* message, NotifyInfo* info) {
  int32_t type = 0;
  if (message != nullptr) std::memcpy(&type, message, sizeof type);
  if (info != nullptr && type == kNotifyMessageType) {
    NotifyMessage notify;
    std::memcpy(&notify, message, sizeof notify);
    if (!FromAttachedSubject(notify.subject)) return comm::kPeerNotFound;
    return Notify22(notify, *info);
  }
  if (info != nullptr && type == kONotifyMessageType) {
    ONotifyMessage notify;
    std::memcpy(&notify, message, sizeof notify);
    if (!FromAttachedSubject(notify.subject)) return comm::kPeerNotFound;
    return NotifyV10(notify, *info);
  }
  kernel::ConsolePrintf("Error ! OObserver%s::NotifyHandler()\n", EntryText(notifyEntry).c_str());
  kernel::ConsolePrintf("\tWrong type of message[%u]\n", static_cast<uint32_t>(type));
  return comm::kWrongMessageType;
}

// Data is taken only from a subject this observer is attached to: regions of any
// other could never be given back, and would pile up in the record.
bool OObserver::FromAttachedSubject(const WireEntry& subject) const {
  if (FindSubject(FromWire(subject)) != nullptr) return true;
  kernel::ConsolePrintf("Error ! OObserver%s::NotifyHandler()\n", EntryText(notifyEntry).c_str());
  kernel::ConsolePrintf("\tNotify from a subject not connected %s\n", EntryText(subject).c_str());
  return false;
}

// A subject of this system never announces more than 13 items; only those fit
// the event and the message.
int32_t OObserver::BoundedItemCount(int32_t announced) const {
  if (announced <= kMaxNotifyItems) return std::max(announced, 0);
  kernel::ConsolePrintf("Error ! OObserver%s::NotifyHandler()\n", EntryText(notifyEntry).c_str());
  kernel::ConsolePrintf("\tToo many data items [%d]. Only %d are taken.\n", announced,
                        kMaxNotifyItems);
  return kMaxNotifyItems;
}

// A handle over a subject's unit as this module sees it; null when the region
// cannot be attached (or no handle is left), so the item has no data. An item
// that would reach past its region's end is refused: the application would
// read (and a loop-back write) outside the mapping.
RCRegion* OObserver::MapItem(RegionID id, uint32_t offset, uint32_t size) {
  void* base = nullptr;
  size_t regionSize = 0;
  if (shManager.GetRegion(id, &base, &regionSize) != kernel::kOK || base == nullptr) {
    return nullptr;
  }
  if (regionSize != 0 && (offset >= regionSize || size > regionSize - offset)) {
    kernel::ConsolePrintf("Error ! OObserver%s::NotifyHandler()\n", EntryText(notifyEntry).c_str());
    kernel::ConsolePrintf("\tData item (0x%x, 0x%x, %u) lies outside its region of %zu bytes\n", id,
                          offset, size, regionSize);
    return nullptr;
  }
  return new RCRegion(id, offset, static_cast<uint8_t*>(base) + offset, size);
}

// The bytes a V10 record carries, copied into a unit of this module's own.
RCRegion* OObserver::CopyInline(const uint8_t* bytes, uint32_t size) {
  auto* region = new RCRegion(size);
  if (region == nullptr) return nullptr;
  if (region->GetBase() == nullptr && size > 0) {
    region->DecRef();
    return nullptr;
  }
  if (size > 0) std::memcpy(region->GetBase(), bytes, size);
  return region;
}

// A subject lends at most kSentRegionLimit regions to one observer before it
// waits for their return, so the record never holds more of one subject's;
// one that floods notifications without waiting would grow it without end.
bool OObserver::HasRoomFor(const ServiceEntry& subject, int32_t count) {
  SubjectRecord* record = nullptr;
  for (SubjectRecord& candidate : subjects) {
    if (SameEntry(candidate.subject, subject)) record = &candidate;
  }
  const size_t held = dataManager.CountOf(subject);
  if (held + static_cast<size_t>(count) <= kMaxUnreturnedPerSubject) {
    if (record != nullptr) record->floodReported = false;
    return true;
  }
  if (record != nullptr && !record->floodReported) {
    record->floodReported = true;
    kernel::ConsolePrintf("Error ! OObserver%s::NotifyHandler()\n", EntryText(notifyEntry).c_str());
    kernel::ConsolePrintf(
        "\tSubject %s sends without ready: %zu units unreturned, notify dropped\n",
        EntryText(subject).c_str(), held);
  }
  return false;
}

OStatus OObserver::Notify22(const NotifyMessage& message, NotifyInfo& info) {
  info.subject = FromWire(message.subject);
  info.protocol = kProtocol22;
  info.itemCount = BoundedItemCount(message.count);
  info.numOfUnits = message.units;
  if (!HasRoomFor(info.subject, info.itemCount)) {
    info.itemCount = 0;
    return comm::kTooMuchUnreturned;
  }
  for (int32_t i = 0; i < info.itemCount; ++i) {
    const NotifyItem& item = message.items[i];
    RCRegion* region = MapItem(item.regionID, item.offset, item.size);
    if (region != nullptr) dataManager.Add(info.subject, region, item.handle);
    info.regions[i] = region;
  }
  return comm::kOK;
}

namespace {

// Reads the V10 records within the used bytes only: a record that would run
// past them ends the walk, as an unknown kind does.
class RecordWalk {
 public:
  explicit RecordWalk(const ONotifyMessage& message)
      : data_(message.data),
        used_(static_cast<uint32_t>(std::clamp(message.usedBytes, 0, kONotifyDataRoom))) {}

  bool Fits(uint32_t bytes) const { return !ended_ && bytes <= Remaining(); }
  uint32_t Remaining() const { return used_ - position_; }
  uint32_t Word(uint32_t at) const {
    uint32_t value = 0;
    std::memcpy(&value, data_ + position_ + at, sizeof value);
    return value;
  }
  const uint8_t* Here() const { return data_ + position_; }
  void Advance(uint32_t bytes) { position_ += bytes; }
  void End() { ended_ = true; }

 private:
  const uint8_t* data_;
  uint32_t used_;
  uint32_t position_ = 0;
  bool ended_ = false;
};

}  // namespace

OStatus OObserver::NotifyV10(const ONotifyMessage& message, NotifyInfo& info) {
  info.subject = FromWire(message.subject);
  info.protocol = kProtocolV10;
  info.numOfUnits = 1;
  info.itemCount = BoundedItemCount(message.recordCount);
  if (!HasRoomFor(info.subject, info.itemCount)) {
    info.itemCount = 0;
    return comm::kTooMuchUnreturned;
  }
  RecordWalk walk(message);
  for (int32_t i = 0; i < info.itemCount; ++i) {
    RCRegion* region = nullptr;
    const int32_t kind = walk.Fits(4) ? static_cast<int32_t>(walk.Word(0)) : 0;
    if (kind == kRegionRecordKind && walk.Fits(kRegionRecordSize)) {
      region = MapItem(walk.Word(4), walk.Word(8), 0);
      walk.Advance(kRegionRecordSize);
    } else if (kind == kInlineRecordKind && walk.Fits(kInlineRecordHeader) &&
               walk.Word(4) <= walk.Remaining() - kInlineRecordHeader) {
      const uint32_t size = walk.Word(4);
      region = CopyInline(walk.Here() + kInlineRecordHeader, size);
      walk.Advance(kInlineRecordHeader + size);
    } else {
      walk.End();
    }
    if (region != nullptr) dataManager.Add(info.subject, region, 0);
    info.regions[i] = region;
  }
  return comm::kOK;
}

// ---- SendReady ----

OStatus OObserver::SendReady(int32_t value) {
  if (subjects.empty()) return comm::kPeerNotFound;
  for (const SubjectRecord& record : subjects) (void)SendReadyTo(value, record);
  return comm::kOK;
}

OStatus OObserver::SendReady(int32_t value, const ServiceEntry& subject) {
  const SubjectRecord* record = FindSubject(subject);
  if (record == nullptr) return comm::kPeerNotFound;
  return SendReadyTo(value, *record);
}

// Released regions of `subject` (held by the record alone), newest first.
uint32_t OObserver::CollectHandles(const ServiceEntry& subject) {
  dataManager.ResetCursor();
  uint32_t n = 0;
  while (n < static_cast<uint32_t>(kMaxReadyHandles)) {
    const DataManager::Entry entry = dataManager.TakeNext(subject);
    if (entry.region == nullptr) break;
    readyMessage.handles[n++] = entry.regionHandle;
    entry.region->DecRef();
  }
  return n;
}

// The V10 form names regions by (region, offset); copies of inline records
// (origin 0) are released without going into the message.
uint32_t OObserver::CollectUnlockPairs(const ServiceEntry& subject) {
  dataManager.ResetCursor();
  uint32_t n = 0;
  while (n < static_cast<uint32_t>(kMaxReadyHandles)) {
    const DataManager::Entry entry = dataManager.TakeNext(subject);
    if (entry.region == nullptr) break;
    if (entry.region->GetOrigin() != RCRegion::kOriginAllocatedUnit) {
      readyMessageV10.pairs[n++] =
          UnlockPair{entry.region->GetRegionID(), entry.region->GetOffset()};
    }
    entry.region->DecRef();
  }
  return n;
}

OStatus OObserver::SendReadyTo(int32_t value, const SubjectRecord& record) {
  const void* message = nullptr;
  uint32_t size = 0;
  if (record.protocol == kProtocol22) {
    readyMessage.count = static_cast<int32_t>(CollectHandles(record.subject));
    readyMessage.value = value;
    message = &readyMessage;
    size = readyMessage.Size();
  } else if (record.protocol == kProtocolV10) {
    readyMessageV10.count = static_cast<int32_t>(CollectUnlockPairs(record.subject));
    readyMessageV10.value = value;
    message = &readyMessageV10;
    size = readyMessageV10.Size();
  } else {
    return comm::kPeerNotFound;
  }
  const OStatus error = kernel::Send(record.subject.oid, record.subject.selector, message, size);
  if (error != kernel::kOK) {
    kernel::ConsolePrintf("Error ! OObserver%s::SendReady()\n", EntryText(notifyEntry).c_str());
    kernel::ConsolePrintf("\tSending Ready failed. sError = %d\n", error);
    return comm::kSendReadyFailed;
  }
  return comm::kOK;
}
