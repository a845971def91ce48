// OSubject: queues, notifications, ready handling and the readiness queries.

#include <algorithm>
#include <cstring>

#include "comm/channel_status.h"
#include "comm/service_entry_text.h"
#include "comm/subject.h"
#include "kernel/console_output.h"
#include "kernel/kernel_calls.h"
#include "shm/rc_region.h"
#include "shm/shm_ptr.h"

// ---- SetData ----

OStatus OSubject::SetData(RCRegion* region) {
  // A null pointer in the queue is the separator, so a null region would be read as the end of a
  // unit.
  if (region == nullptr) return comm::kNoRegion;
  // One observer's failure does not keep the region from the others. The last status that is not
  // kOK is returned, so an earlier one may be hidden by it.
  OStatus last = comm::kOK;
  for (ObserverRecord* record : observers) {
    const OStatus status = record->Put(region);
    if (status != comm::kOK) last = status;
  }
  return last;
}

OStatus OSubject::SetData(const OShmPtrBase& pointer) {
  return SetData(pointer.GetRegion());
}

OStatus OSubject::SetData(const void* data, uint32_t size) {
  return SetDataCopy(nullptr, data, size);
}

OStatus OSubject::SetData(const ServiceEntry& observer, RCRegion* region) {
  const auto position = findObserver(observer);
  if (position == observers.end()) return comm::kNoSuchObserver;
  if (region == nullptr) return comm::kNoRegion;
  return (*position)->Put(region);
}

OStatus OSubject::SetData(const ServiceEntry& observer, const OShmPtrBase& pointer) {
  return SetData(observer, pointer.GetRegion());
}

OStatus OSubject::SetData(const ServiceEntry& observer, const void* data, uint32_t size) {
  const auto position = findObserver(observer);
  if (position == observers.end()) return comm::kNoSuchObserver;
  return SetDataCopy(*position, data, size);
}

// Copies the bytes into a new unit; afterwards only the queues that took the
// region hold it. Without a unit nothing is queued.
OStatus OSubject::SetDataCopy(ObserverRecord* only, const void* data, uint32_t size) {
  OShmPtr<char> copy;
  copy.Allocate(size);
  char* base = copy.GetBase();
  // Null data is accepted only with size 0, when there is nothing to copy.
  if (base == nullptr || (size > 0 && data == nullptr)) return comm::kNoRegion;
  if (size > 0) std::memcpy(base, data, size);
  return only == nullptr ? SetData(copy.GetRegion()) : only->Put(copy.GetRegion());
}

// ---- NotifyAll, NotifyOne ----

OStatus OSubject::NotifyAll() {
  OStatus last = comm::kOK;
  for (ObserverRecord* record : observers) {
    const OStatus status = NotifyRecord(*record);
    if (status != comm::kOK) last = status;
  }
  return last;
}

OStatus OSubject::NotifyOne(const ServiceEntry& observer) {
  const auto position = findObserver(observer);
  if (position == observers.end()) return comm::kNoSuchObserver;
  return NotifyRecord(**position);
}

OStatus OSubject::NotifyRecord(ObserverRecord& record) {
  // When no unit was closed, nothing is sent even if older units are waiting; they go with a later
  // close or the next ReadyOn. CloseUnit has still advanced the skip cycle.
  if (!record.CloseUnit()) return comm::kOK;
  const OStatus status = TrySend(record);
  ReportHeldBack(record);
  return status;
}

OStatus OSubject::TrySend(ObserverRecord& record) {
  // kOK here also means that nothing was due. With minSize 3, two queued units wait for a third,
  // and an observer that has not sent ReadyOn since its last notification has ready 0 and waits as
  // well.
  if (record.ready <= 0 || record.units < record.minSize || record.count == 0) return comm::kOK;
  return record.protocol == kProtocol22 ? SendNotify(record) : SendNotifyV10(record);
}

// Counts the entries of the whole units at the front of the queue that fit in
// `itemLimit` items; a unit that does not fit ends the walk (a unit of more than
// 13 regions therefore never leaves, nor anything behind it).
uint32_t OSubject::TakeUnits(ObserverRecord& record, uint32_t itemLimit, uint32_t& unitsTaken) {
  // With a limit of 13 and units of 5, 6 and 4 regions, the first two make 11 and the third would
  // make 15, so the walk stops. unitsTaken is 2 and the result is 6 + 7 = 13 entries, the two
  // separators included. Nothing is removed here; FinishSend does that later.
  uint32_t position = 0;
  uint32_t items = 0;
  unitsTaken = 0;
  while (unitsTaken < record.units) {
    const uint32_t length = record.UnitLengthAt(position);
    if (items + length > itemLimit) break;
    items += length;
    position += length + 1;
    ++unitsTaken;
  }
  return position;
}

// A notification is held back when its first unit would fit the message but not
// the observer's table of unreturned regions.
namespace {

bool HeldBackByTable(const ObserverRecord& record, uint32_t unitsTaken) {
  if (unitsTaken > 0 || record.units == 0) return false;
  const uint32_t length = record.UnitLengthAt(0);
  // A first unit of 5 regions with 3 free slots is held back until regions return. One of 14 is
  // not, since no return could make it fit the message.
  return length <= static_cast<uint32_t>(kMaxNotifyItems) && length > record.sent.FreeSlots();
}

uint32_t ItemLimit(const ObserverRecord& record) {
  // Bounding by the free slots as well means that Issue finds a slot for each region the send
  // loops pass it; they do not check its result.
  return std::min(static_cast<uint32_t>(kMaxNotifyItems), record.sent.FreeSlots());
}

}  // namespace

// Must run after the send loop, which still reads the entries at the front. No reference is
// dropped, because each one has moved from the queue to the `sent` table. `ready` becomes 0 even
// when the send failed, so the observer has to send ReadyOn again before it gets more.
void OSubject::FinishSend(ObserverRecord& record, uint32_t taken, uint32_t unitsTaken) {
  record.RemoveFront(taken);
  record.units -= unitsTaken;
  record.ready = 0;
}

OStatus OSubject::SendNotify(ObserverRecord& record) {
  notifyMessage.Clear();
  uint32_t unitsTaken = 0;
  const uint32_t taken = TakeUnits(record, ItemLimit(record), unitsTaken);
  record.heldBack = HeldBackByTable(record, unitsTaken);
  // The queue and `ready` are left as they were, so RetryHeldBack can send the same units once
  // regions have come back.
  if (unitsTaken == 0) return comm::kOK;
  for (uint32_t i = 0; i < taken; ++i) {
    RCRegion* region = record.EntryAt(i);
    if (region == ObserverRecord::kSeparator) continue;
    (void)notifyMessage.Add(record.sent.Issue(region), region->GetRegionID(), region->GetOffset(),
                            region->GetSize());
  }
  // A closed unit has at least one region, so there are no more units than items and the cast
  // loses nothing.
  notifyMessage.units = static_cast<int16_t>(unitsTaken);
  const OStatus error = kernel::Send(record.observerEntry.oid, record.observerEntry.selector,
                                     &notifyMessage, notifyMessage.Size());
  FinishSend(record, taken, unitsTaken);
  if (error == comm::kOK) return comm::kOK;
  PrintSendFailure(error);
  // No observer will return these handles: their references end here.
  for (int32_t i = 0; i < notifyMessage.count; ++i) {
    if (RCRegion* region = record.sent.Take(notifyMessage.items[i].handle)) region->DecRef();
  }
  return comm::kSendNotifyFailed;
}

// Works like SendNotify, but the message carries no handles: the observer names a region by its ID
// and offset when it returns it, so the handle from Issue is not used.
OStatus OSubject::SendNotifyV10(ObserverRecord& record) {
  notifyMessageV10.Clear();
  uint32_t unitsTaken = 0;
  const uint32_t taken = TakeUnits(record, ItemLimit(record), unitsTaken);
  record.heldBack = HeldBackByTable(record, unitsTaken);
  if (unitsTaken == 0) return comm::kOK;
  for (uint32_t i = 0; i < taken; ++i) {
    RCRegion* region = record.EntryAt(i);
    if (region == ObserverRecord::kSeparator) continue;
    // 13 records of 12 bytes always fit the 236-byte area.
    (void)notifyMessageV10.SetData(region->GetRegionID(), region->GetOffset());
    // Lent until its unlock pair comes back.
    (void)record.sent.Issue(region, SentRegionTable::Form::kUnlockPair);
  }
  const OStatus error = kernel::Send(record.observerEntry.oid, record.observerEntry.selector,
                                     &notifyMessageV10, notifyMessageV10.Size());
  FinishSend(record, taken, unitsTaken);
  if (error == comm::kOK) return comm::kOK;
  PrintSendFailure(error);  // the regions stay lent
  return comm::kSendNotifyFailed;
}

void OSubject::PrintSendFailure(OStatus error) const {
  kernel::ConsolePrintf("Error ! OSubject%s::SendNotify()\n", EntryText(readyEntry).c_str());
  kernel::ConsolePrintf("\tSend() failed.[%d]\n", error);
}

void OSubject::ReportHeldBack(ObserverRecord& record) const {
  // One message is printed per hold, however often NotifyAll runs meanwhile. A returned region
  // clears the flag, so a later hold is reported again.
  if (!record.heldBack || record.heldBackReported) return;
  record.heldBackReported = true;
  kernel::ConsolePrintf("Error ! OSubject%s::SendNotify()\n", EntryText(readyEntry).c_str());
  kernel::ConsolePrintf("\tObserver%s holds %u regions not returned. Notification delayed.\n",
                        EntryText(record.observerEntry).c_str(), record.sent.Used());
}

// ---- DropPending ----

OStatus OSubject::DropPending() {
  // Only queued regions are dropped. Those already sent stay in each observer's table until they
  // are returned, and the ready states do not change.
  for (ObserverRecord* record : observers) record->ClearQueue();
  return comm::kOK;
}

OStatus OSubject::DropPending(const ServiceEntry& observer) {
  const auto position = findObserver(observer);
  if (position == observers.end()) return comm::kNoSuchObserver;
  (*position)->ClearQueue();
  return comm::kOK;
}

// ---- ReadyHandler ----

OStatus OSubject::ReadyHandler(const void* message) {
  int32_t type = 0;
  if (message != nullptr) std::memcpy(&type, message, sizeof type);
  switch (type) {
    case kReadyMessage21Type: {
      WireEntry observer;
      // Only the sender's entry is read from a 2.1 message, for the printed text; no record is
      // looked up or changed.
      std::memcpy(&observer, static_cast<const uint8_t*>(message) + 8, sizeof observer);
      kernel::ConsolePrintf("OSubject%s::ReadyHandler()\n", EntryText(readyEntry).c_str());
      kernel::ConsolePrintf(
          "\tObjectComm version mismatch ! OObserver%s version 2.1 is connected to OSubject "
          "version 2.2.\n",
          EntryText(observer).c_str());
      return comm::kWrongMessageType;
    }
    case kReadyMessageType: {
      ReadyMessage ready;
      std::memcpy(&ready, message, sizeof ready);
      return ReadyHandler22(ready);
    }
    case kReadyMessageV10Type: {
      ReadyMessageV10 ready;
      std::memcpy(&ready, message, sizeof ready);
      return ReadyHandlerV10(ready);
    }
    default:
      kernel::ConsolePrintf("Error ! OSubject%s::ReadyHandler()\n", EntryText(readyEntry).c_str());
      kernel::ConsolePrintf("\tWrong Message Type [%u]\n", static_cast<uint32_t>(type));
      return comm::kWrongMessageType;
  }
}

ObserverRecord* OSubject::FindReadySender(const WireEntry& observer) {
  const auto position = findObserver(FromWire(observer));
  if (position != observers.end()) return *position;
  kernel::ConsolePrintf("%sError:Cannot find Observer[%s] !!\n", EntryText(readyEntry).c_str(),
                        EntryText(observer).c_str());
  return nullptr;
}

void OSubject::ApplyReadyValue(ObserverRecord& record, int32_t value) {
  // Any other value leaves the state alone, so a message can return regions without changing
  // readiness. A failed send is printed but does not reach the ready handler's result. After
  // ReadyOff, `ready` is -1 and Put queues nothing until the next ReadyOn.
  if (value == ReadyOn) {
    record.ready = 1;
    (void)TrySend(record);
  } else if (value == ReadyOff) {
    record.ready = -1;
    record.ClearQueue();
  }
}

// After regions came back, a notification the table held back may go now.
void OSubject::RetryHeldBack(ObserverRecord& record) {
  if (record.heldBack && record.ready > 0) (void)TrySend(record);
  ReportHeldBack(record);
}

namespace {

// The count comes from the observer's message. A negative one becomes 0 and one above the limit
// becomes the limit, which keeps the loops inside the message's array.
int32_t Bounded(int32_t count, int32_t limit) {
  return std::clamp(count, 0, limit);
}

}  // namespace

OStatus OSubject::ReadyHandler22(const ReadyMessage& message) {
  ObserverRecord* record = FindReadySender(message.observer);
  if (record == nullptr) return comm::kUnknownReadySender;
  // This may try to send before the returned regions have freed their slots. With all 52 slots in
  // use, a ReadyOn that returns 5 regions first finds a 5-region unit held back; after the loop 5
  // slots are free and RetryHeldBack sends it.
  ApplyReadyValue(*record, message.value);
  const int32_t n = Bounded(message.count, kMaxReadyHandles);
  for (int32_t i = 0; i < n; ++i) ReturnHandle(*record, message.handles[i]);
  RetryHeldBack(*record);
  return comm::kOK;
}

void OSubject::ReturnHandle(ObserverRecord& record, uint32_t handle) {
  RCRegion* region = record.sent.Take(handle);
  // An unknown or already returned handle is reported and skipped; the other handles in the
  // message are still handled.
  if (region == nullptr) {
    kernel::ConsolePrintf("ReadyHandler::Recceived invalid returned data.\n");
    return;
  }
  record.heldBackReported = false;
  region->DecRef();
}

OStatus OSubject::ReadyHandlerV10(const ReadyMessageV10& message) {
  ObserverRecord* record = FindReadySender(message.observer);
  if (record == nullptr) return comm::kUnknownReadySender;
  ApplyReadyValue(*record, message.value);
  const int32_t n = Bounded(message.count, kMaxUnlockPairs);
  for (int32_t i = 0; i < n; ++i) ReturnUnlockPair(*record, message.pairs[i]);
  RetryHeldBack(*record);
  return comm::kOK;
}

void OSubject::ReturnUnlockPair(ObserverRecord& record, const UnlockPair& pair) {
  if (pair.regionID == kInvalidUnlockPair.regionID && pair.offset == kInvalidUnlockPair.offset) {
    kernel::ConsolePrintf("Error ! OSubject%s::ReadyHandler()\n", EntryText(readyEntry).c_str());
    kernel::ConsolePrintf("\tInvalid unlock information from observer\n");
    return;
  }
  // One pair gives back one reference. A region lent twice at the same place needs two pairs, and
  // the newest loan ends first.
  RCRegion* region = record.sent.TakeAt(pair.regionID, pair.offset);
  if (region == nullptr) {
    kernel::ConsolePrintf("Error ! OSubject%s::ReadyHandlerV10()\n", EntryText(readyEntry).c_str());
    kernel::ConsolePrintf("\tUnknow region(0x%x, 0x%x)\n", pair.regionID, pair.offset);
    return;
  }
  record.heldBackReported = false;
  region->DecRef();
}

// ---- queries ----

namespace {

// Entries still free for regions, one kept for the separator; 0 when full.
uint32_t FreeSlotsOf(const ObserverRecord& record) {
  // With capacity 14 and 5 entries queued, 8 are free. The test also covers a full queue, where 14
  // - 14 - 1 would wrap to a huge number. The unit limit is not considered, so Put may still
  // discard when this is above 0.
  if (record.count + 1 >= record.capacity) return 0;
  return record.capacity - record.count - 1;
}

}  // namespace

uint32_t OSubject::FreeBufferSlots(const ServiceEntry& observer) const {
  const auto position = findObserver(observer);
  if (position == observers.end()) return 0;
  return FreeSlotsOf(**position);
}

uint32_t OSubject::FreeBufferSlots() const {
  // Without this, the starting value UINT32_MAX would be returned when no observer is attached.
  if (observers.empty()) return 0;
  uint32_t smallest = UINT32_MAX;
  for (const ObserverRecord* record : observers) {
    // The fullest queue decides, because SetData without an observer offers the region to all of
    // them.
    smallest = std::min(smallest, FreeSlotsOf(*record));
  }
  return smallest;
}

int32_t OSubject::ReadyObserverCount() const {
  return static_cast<int32_t>(std::count_if(observers.begin(), observers.end(),
                                            [](const ObserverRecord* r) { return r->ready > 0; }));
}

// An observer that sent ReadyOff has answered too: states 1, 1, -1 give 2, while 1, 1, 0 give 0.
// The result is also 0 when no observer is attached.
int32_t OSubject::ReadyObserverCountIfAllAnswered() const {
  const bool anyWaiting = std::any_of(observers.begin(), observers.end(),
                                      [](const ObserverRecord* r) { return r->ready == 0; });
  return anyWaiting ? 0 : ReadyObserverCount();
}

int32_t OSubject::ObserverIsReady(const ServiceEntry& observer) const {
  const auto position = findObserver(observer);
  return (position != observers.end() && (*position)->ready > 0) ? 1 : 0;
}

int32_t OSubject::ReadyState(const ServiceEntry& observer) const {
  const auto position = findObserver(observer);
  // 0 stands both for an unknown entry and for an observer that has not answered since its last
  // notification; FindRecord tells the two apart.
  return position == observers.end() ? 0 : (*position)->ready;
}
