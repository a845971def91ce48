/*
 * Keeps up to three observers supplied with sensor vectors, each through a ring of eight shared
 * regions of its own. Control messages add or remove an observer. After that, Publish offers it
 * each frame and ready messages decide when one is sent. A region goes from free to waiting when
 * written, to held when its notify is sent, and back to free when the observer returns it.
 * Messages only change this bookkeeping in observers_, so a slow observer costs itself frames and
 * nobody else. Open has to come first, because attaching, sending and replying all go through
 * kernel_.
 */
#include "sim/sensor_subject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/record_reading.h"
#include "sim/robot_status.h"

namespace robot {

namespace {

constexpr uint32_t kPageSize = 4096;
// Rounded up to whole pages: 5000 bytes would give (5000 + 4095) / 4096 = 2 pages, so 8192 bytes.
constexpr uint32_t kRingRegionSize = (kSensorVectorBytes + kPageSize - 1) / kPageSize * kPageSize;
constexpr OStatus kUnknownControlCommand = 23;
constexpr OStatus kWrongMessageType = 12;
constexpr size_t kControlHeaderSize = offsetof(ControlMessage, text);

// Handles are ring indexes plus one, so that 0 is never one.
uint32_t HandleOf(int32_t region) {
  // Ring index 0 goes out as handle 1 and index 7 as handle 8; ReturnHandle takes the one off
  // again.
  return static_cast<uint32_t>(region) + 1;
}
bool SameEntry(WireEntry a, WireEntry b) {
  // Both parts must match, so one object can attach several times under different selectors, each
  // with a ring of its own.
  return a.oid == b.oid && a.selector == b.selector;
}

}  // namespace

void SensorSubject::Open(platform::KernelPort& kernel, OID self, Selector readySelector) {
  // Only the address is kept, so the kernel port must outlive this subject.
  kernel_ = &kernel;
  self_ = self;
  readyEntry_ = WireEntry{self, readySelector};
}

void SensorSubject::HandleControl(const platform::IncomingMessage& message) {
  const auto control = ReadRecord<ControlMessage>(message);
  OStatus status = kRobotOK;
  if (message.size < kControlHeaderSize || control.type != kControlMessageType) {
    status = kWrongMessageType;
  } else if (control.command == AddObserver || control.command == AddObserverLocal) {
    status = AddRecord(control, kProtocol22, message.from);
  } else if (control.command == AddObserverV10) {
    status = AddRecord(control, kProtocolV10, message.from);
  } else if (control.command == RemoveObserver || control.command == RemoveObserverLocal ||
             control.command == RemoveObserverV10) {
    status = RemoveRecord(control, message.from);
  } else {
    status = kUnknownControlCommand;
  }
  // With no call to answer, the command has still taken effect and its status is dropped.
  if (message.call == 0) return;
  // The reply carries the ready entry, which is where the observer sends its ready messages from
  // then on.
  const ControlReplyMessage reply{kControlReplyMessageType, status, readyEntry_, kProtocol22};
  (void)kernel_->Reply(message.call, &reply, sizeof(reply));
}

OStatus SensorSubject::AddRecord(const ControlMessage& control, int32_t protocol, OID sender) {
  // An observer names its own notify entry; the robot sends nowhere else.
  if (control.observer.oid != sender) return kRobotNotAllowed;
  if (kernel_ == nullptr) return kRobotBusy;
  // The lookup comes before the search for a free slot, so attaching again with the same entry
  // never uses up a second slot.
  Observer* observer = FindObserver(control.observer);
  if (observer != nullptr) {
    // Attaching again starts its stream afresh in the ring it has.
    Release(*observer);
  } else {
    auto free = std::find_if(observers_.begin(), observers_.end(),
                             [](const Observer& o) { return !o.inUse; });
    if (free == observers_.end()) return kRobotBusy;
    observer = &*free;
    *observer = Observer{};
    // A ring made only in part is of no use: the regions already made are deleted and the slot is
    // emptied, so a refusal leaves nothing behind.
    if (!MakeRing(*observer)) {
      DeleteRing(*observer);
      *observer = Observer{};
      return kRobotBusy;
    }
  }
  // Set only once the ring exists, since Publish writes into the ring of every slot in use.
  observer->inUse = true;
  observer->entry = control.observer;
  observer->protocol = protocol;
  observer->skip = control.skip;
  observer->skipCounter = 0;
  // Nothing is sent until the first ReadyOn; a vector published before that waits in the ring.
  observer->ready = false;
  observer->off = false;
  observer->reported = false;
  return kRobotOK;
}

bool SensorSubject::MakeRing(Observer& observer) {
  // On failure the regions made so far stay in the ring, and the caller has to delete them.
  for (Region& region : observer.ring) {
    if (kernel_->NewRegion(self_, kRingRegionSize, &region.id, &region.base) != 0) return false;
    if (kernel_->AllowAttach(self_, region.id) != 0) return false;
  }
  return true;
}

void SensorSubject::DeleteRing(Observer& observer) {
  for (Region& region : observer.ring) {
    // An id of 0 marks an entry that has no region, so this also works on a ring that was only
    // partly made.
    if (region.id != 0) (void)kernel_->DeleteRegion(self_, region.id);
    region = Region{};
  }
}

void SensorSubject::Drop(Observer& observer) {
  DeleteRing(observer);
  observer = Observer{};
}

OStatus SensorSubject::RemoveRecord(const ControlMessage& control, OID sender) {
  if (control.observer.oid != sender) return kRobotNotAllowed;
  Observer* observer = FindObserver(control.observer);
  // Removing an observer that is not attached still answers success, so a repeated removal does no
  // harm.
  if (observer != nullptr) Drop(*observer);
  return kRobotOK;
}

void SensorSubject::HandleReady(const platform::IncomingMessage& message) {
  if (message.size < ReadyMessage::kHeaderSize) return;
  const auto ready = ReadRecord<ReadyMessage>(message);
  if (ready.type != kReadyMessageType && ready.type != kReadyMessageV10Type) return;
  Observer* observer = FindObserver(ready.observer);
  // Only an observer's own object paces it or hands its regions back.
  if (observer == nullptr || ready.observer.oid != message.from) return;

  const bool current = ready.type == kReadyMessageType;
  const uint32_t width = current ? sizeof(uint32_t) : sizeof(UnlockPair);
  const int32_t room = current ? kMaxReadyHandles : kMaxUnlockPairs;
  // The count in the message is held to what its size can carry. With 4-byte handles, 10 bytes
  // after the header hold 2, so a count of 5 becomes 2 and a negative one becomes 0.
  const auto fits = static_cast<int32_t>((message.size - ReadyMessage::kHeaderSize) / width);
  const int32_t count = std::clamp(ready.count, 0, std::min(room, fits));
  // Regions are taken back whatever the ready value is, so a message can return them without
  // asking for a new vector.
  if (current) {
    for (int32_t i = 0; i < count; ++i) ReturnHandle(*observer, ready.handles[i]);
  } else {
    // The older generation names regions by id and offset instead of by handle, so the same
    // message is read again in that layout.
    const auto v10 = ReadRecord<ReadyMessageV10>(message);
    for (int32_t i = 0; i < count; ++i) ReturnPair(*observer, v10.pairs[i]);
  }

  if (ready.value == ReadyOn) {
    observer->ready = true;
    observer->off = false;
    // If nothing waits, ready stays set and the next vector offered goes out at once.
    SendWaiting(*observer);
  } else if (ready.value == ReadyOff) {
    observer->ready = false;
    observer->off = true;
    // The waiting vector was never sent, so its region can be freed here; regions already held
    // stay with the observer until it returns them.
    if (observer->waiting >= 0)
      observer->ring[static_cast<size_t>(observer->waiting)].use = Use::kFree;
    observer->waiting = -1;
  }
}

void SensorSubject::Publish(const SensorFrames& frames) {
  for (Observer& observer : observers_) {
    if (!observer.inUse) continue;
    // Tested before the counter moves on. With skip 2 the counter runs 0, 1, 2, so the observer
    // takes the third frame and then every third. The count goes on while the observer is off.
    const bool takes = observer.skipCounter == observer.skip && !observer.off;
    observer.skipCounter = observer.skipCounter < observer.skip ? observer.skipCounter + 1 : 0;
    if (takes) Offer(observer, frames);
  }
}

void SensorSubject::Forget(OID oid) {
  // The object may have attached under several selectors, so the loop does not stop at the first
  // match.
  for (Observer& observer : observers_) {
    if (observer.inUse && observer.entry.oid == oid) Drop(observer);
  }
}

int32_t SensorSubject::ObserverCount() const {
  return static_cast<int32_t>(std::count_if(observers_.begin(), observers_.end(),
                                            [](const Observer& o) { return o.inUse; }));
}

int32_t SensorSubject::FreeRegions(OID oid) const {
  for (const Observer& observer : observers_) {
    if (!observer.inUse || observer.entry.oid != oid) continue;
    return static_cast<int32_t>(std::count_if(observer.ring.begin(), observer.ring.end(),
                                              [](const Region& r) { return r.use == Use::kFree; }));
  }
  return -1;
}

SensorSubject::Observer* SensorSubject::FindObserver(WireEntry entry) {
  for (Observer& observer : observers_) {
    if (observer.inUse && SameEntry(observer.entry, entry)) return &observer;
  }
  return nullptr;
}

int32_t SensorSubject::FindFreeRegion(const Observer& observer) {
  for (size_t i = 0; i < observer.ring.size(); ++i) {
    if (observer.ring[i].use == Use::kFree) return static_cast<int32_t>(i);
  }
  return -1;
}

// The vector goes into a free region of this observer's ring, replacing the
// one that waited for it (the newest is what a late observer wants).
void SensorSubject::Offer(Observer& observer, const SensorFrames& frames) {
  // Freed before the search, so with seven regions held the eighth is simply written anew. At most
  // one region waits at a time.
  if (observer.waiting >= 0) {
    observer.ring[static_cast<size_t>(observer.waiting)].use = Use::kFree;
    observer.waiting = -1;
  }
  const int32_t index = FindFreeRegion(observer);
  // Reached only when all eight regions are held, since the waiting one was freed just above.
  if (index < 0) {
    ReportSlow(observer);
    return;
  }
  Region& target = observer.ring[static_cast<size_t>(index)];
  WriteSensorVector(target.base, target.id, kRingRegionSize, frames);
  target.use = Use::kWaiting;
  observer.waiting = index;
  if (observer.ready) SendWaiting(observer);
}

void SensorSubject::ReportSlow(Observer& observer) {
  // Said once per attachment; AddRecord clears the flag when the observer attaches again.
  if (observer.reported) return;
  observer.reported = true;
  char oid[16];
  std::snprintf(oid, sizeof oid, "%08x", static_cast<unsigned>(observer.entry.oid));
  const std::string name = kernel_->ObjectName(observer.entry.oid);
  const std::string who = name.empty() ? std::string("oid ") + oid : name + " (oid " + oid + ")";
  const std::string line = "kineta: sensor observer " + who + " holds all " +
                           std::to_string(kRingSize) +
                           " of its regions; it gets no more frames until it hands them back\n";
  kernel_->WriteStderr(line.data(), line.size());
}

void SensorSubject::SendWaiting(Observer& observer) {
  if (observer.waiting < 0) return;
  const int32_t index = observer.waiting;
  // Cleared whether or not the send succeeds, because the region is either held or free afterwards
  // and no longer waits.
  observer.waiting = -1;
  Region& region = observer.ring[static_cast<size_t>(index)];
  if (SendNotify(observer, index) != kRobotOK) {
    // The vector is lost, but ready stays set, so the next one offered is tried again.
    region.use = Use::kFree;
    return;
  }
  region.use = Use::kHeld;
  // Each ReadyOn pays for one vector; the observer has to ask again for the next.
  observer.ready = false;
  kernel_->NoteProgress();
}

void SensorSubject::ReturnHandle(Observer& observer, uint32_t handle) {
  // The handle comes from the message, so it is checked against 1 to 8 before it indexes the ring.
  if (handle == 0 || handle > static_cast<uint32_t>(kRingSize)) return;
  Region& region = observer.ring[handle - 1];
  if (region.use == Use::kHeld) region.use = Use::kFree;  // otherwise not lent to it
}

void SensorSubject::ReturnPair(Observer& observer, const UnlockPair& pair) {
  // Regions are sent with offset 0, so a pair with another offset matches nothing that was lent.
  if (pair.offset != 0) return;
  for (size_t i = 0; i < observer.ring.size(); ++i) {
    if (observer.ring[i].id == pair.regionID) {
      ReturnHandle(observer, HandleOf(static_cast<int32_t>(i)));
      return;
    }
  }
}

void SensorSubject::Release(Observer& observer) {
  // The regions themselves are kept, so an observer that attaches again goes on with the same
  // region ids.
  for (Region& region : observer.ring) region.use = Use::kFree;
  observer.waiting = -1;
}

OStatus SensorSubject::SendNotify(const Observer& observer, int32_t region) {
  const Region& source = observer.ring[static_cast<size_t>(region)];
  if (observer.protocol == kProtocolV10) {
    ONotifyMessage notify{};
    notify.type = kONotifyMessageType;
    notify.subject = readyEntry_;
    notify.recordCount = 1;
    notify.usedBytes = static_cast<int32_t>(kRegionRecordSize);
    const RegionRecord record{kRegionRecordKind, source.id, 0};
    std::memcpy(notify.data, &record, sizeof(record));
    return kernel_->Send(self_, observer.entry.oid, observer.entry.selector, &notify,
                         notify.Size());
  }
  NotifyMessage notify{};
  notify.type = kNotifyMessageType;
  notify.subject = readyEntry_;
  notify.count = 1;
  notify.units = 1;
  // The handle sent here is what the observer passes back in its ready message to free the region.
  notify.items[0] = NotifyItem{HandleOf(region), source.id, 0, kSensorVectorBytes};
  return kernel_->Send(self_, observer.entry.oid, observer.entry.selector, &notify, notify.Size());
}

}  // namespace robot
