/*
 * Passes sensor vectors to observers through a ring of shared regions, sending only a small notify
 * message that names the region. Control messages add and remove observers, ready messages give
 * regions back and ask for the next vector, and Publish writes one vector and offers it to the
 * observers due for it. A region's user count ties these together: it includes one for each
 * observer that has the region waiting or lent, and the region is written again only at zero. Open
 * must come first, as it supplies the kernel used for replies and notifies.
 */
#include "platform/robot/sensor_subject.h"

#include <algorithm>
#include <cstring>

#include "platform/robot/record_reading.h"
#include "platform/robot/robot_status.h"

namespace robot {

namespace {

constexpr uint32_t kPageSize = 4096;
// Rounds the vector size up to whole pages: 5000 bytes would give 9095 / 4096 = 2 pages, so 8192
// bytes.
constexpr uint32_t kRingRegionSize = (kSensorVectorBytes + kPageSize - 1) / kPageSize * kPageSize;
constexpr OStatus kUnknownControlCommand = 23;
constexpr OStatus kWrongMessageType = 12;
constexpr size_t kControlHeaderSize = offsetof(ControlMessage, text);

// Handles are ring indexes plus one, so that 0 is never one.
uint32_t HandleOf(int32_t region) {
  return static_cast<uint32_t>(region) + 1;
}
// The bit that stands for a ring index in an observer's heldMask: index 2 gives 4.
uint32_t Bit(int32_t region) {
  return 1u << static_cast<uint32_t>(region);
}

bool SameEntry(WireEntry a, WireEntry b) {
  return a.oid == b.oid && a.selector == b.selector;
}

}  // namespace

bool SensorSubject::Open(platform::KernelPort& kernel, OID self, Selector readySelector) {
  kernel_ = &kernel;
  self_ = self;
  readyEntry_ = WireEntry{self, readySelector};
  regionSize_ = kRingRegionSize;
  for (Region& region : ring_) {
    if (kernel.NewRegion(self, regionSize_, &region.id, &region.base) != 0) return false;
    if (kernel.AllowAttach(self, region.id) != 0) return false;
  }
  // Set only once every region exists and may be attached; without it AddRecord answers kRobotBusy
  // and FindFreeRegion finds nothing.
  open_ = true;
  return true;
}

void SensorSubject::HandleControl(const platform::IncomingMessage& message) {
  const auto control = ReadRecord<ControlMessage>(message);
  OStatus status = kRobotOK;
  // Only the part before the text is required, so a message that ends within its text is still
  // accepted.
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
  // A message sent without a call gets no reply, but its change has been made all the same.
  if (message.call == 0) return;
  const ControlReplyMessage reply{kControlReplyMessageType, status, readyEntry_, kProtocol22};
  (void)kernel_->Reply(message.call, &reply, sizeof(reply));
}

OStatus SensorSubject::AddRecord(const ControlMessage& control, int32_t protocol, OID sender) {
  // An observer names its own notify entry; the robot sends nowhere else.
  if (control.observer.oid != sender) return kRobotNotAllowed;
  if (!open_) return kRobotBusy;
  Observer* observer = FindObserver(control.observer);
  // Adding the same entry again keeps its slot but starts it over. Its regions are released first,
  // since overwriting the record would lose heldMask and leave their user counts raised.
  if (observer != nullptr) Release(*observer);
  if (observer == nullptr) {
    auto free = std::find_if(observers_.begin(), observers_.end(),
                             [](const Observer& o) { return !o.inUse; });
    if (free == observers_.end()) return kRobotBusy;
    observer = &*free;
  }
  *observer = Observer{};
  observer->inUse = true;
  observer->entry = control.observer;
  observer->protocol = protocol;
  observer->skip = control.skip;
  return kRobotOK;
}

OStatus SensorSubject::RemoveRecord(const ControlMessage& control, OID sender) {
  if (control.observer.oid != sender) return kRobotNotAllowed;
  Observer* observer = FindObserver(control.observer);
  // An unknown observer is not an error, so removing the same one twice gives kRobotOK both times.
  if (observer != nullptr) {
    Release(*observer);
    *observer = Observer{};
  }
  return kRobotOK;
}

void SensorSubject::HandleReady(const platform::IncomingMessage& message) {
  if (message.size < ReadyMessage::kHeaderSize) return;
  const auto ready = ReadRecord<ReadyMessage>(message);
  if (ready.type != kReadyMessageType && ready.type != kReadyMessageV10Type) return;
  Observer* observer = FindObserver(ready.observer);
  if (observer == nullptr || ready.observer.oid != message.from) return;

  const bool current = ready.type == kReadyMessageType;
  const uint32_t width = current ? sizeof(uint32_t) : sizeof(UnlockPair);
  const int32_t room = current ? kMaxReadyHandles : kMaxUnlockPairs;
  const auto fits = static_cast<int32_t>((message.size - ReadyMessage::kHeaderSize) / width);
  // The count comes from the sender, so it is limited by the array and by the bytes received: a
  // count of 10 followed by 12 bytes of handles gives at most 3, and a negative count gives 0.
  const int32_t count = std::clamp(ready.count, 0, std::min(room, fits));
  if (current) {
    for (int32_t i = 0; i < count; ++i) ReturnHandle(*observer, ready.handles[i]);
  } else {
    const auto v10 = ReadRecord<ReadyMessageV10>(message);
    for (int32_t i = 0; i < count; ++i) ReturnPair(*observer, v10.pairs[i]);
  }

  // Handles have been returned by now, whatever the value. ReadyOn asks for one vector: a waiting
  // one goes out at once, otherwise the next one offered does.
  if (ready.value == ReadyOn) {
    observer->ready = true;
    observer->off = false;
    SendWaiting(*observer);
  } else if (ready.value == ReadyOff) {
    observer->ready = false;
    observer->off = true;
    // The vector not yet sent is given up, while regions already lent stay held until they are
    // returned or released.
    if (observer->waiting >= 0) Unuse(observer->waiting);
    observer->waiting = -1;
  }
}

void SensorSubject::Publish(const SensorFrames& frames) {
  bool wanted = false;
  std::array<bool, kMaxObservers> takes{};
  for (size_t i = 0; i < observers_.size(); ++i) {
    Observer& observer = observers_[i];
    if (!observer.inUse) continue;
    // An observer takes one vector in skip + 1: with skip 2 the counter runs 0, 1, 2 and the
    // vector at 2 is taken. The counter moves on even while the observer is off, or when the
    // vector is then dropped for want of a region.
    takes[i] = observer.skipCounter == observer.skip && !observer.off;
    observer.skipCounter = observer.skipCounter < observer.skip ? observer.skipCounter + 1 : 0;
    wanted = wanted || takes[i];
  }
  if (!wanted) return;
  const int32_t region = FindFreeRegion();
  if (region < 0) return;  // every region is held: this vector is dropped
  const Region& target = ring_[static_cast<size_t>(region)];
  // The vector must be complete before the first offer, because Offer may notify an observer
  // immediately.
  WriteSensorVector(target.base, target.id, regionSize_, frames);
  for (size_t i = 0; i < observers_.size(); ++i) {
    if (takes[i]) Offer(observers_[i], region);
  }
}

// One object may have several observers under different selectors, so the search does not stop at
// the first match.
void SensorSubject::Forget(OID oid) {
  for (Observer& observer : observers_) {
    if (!observer.inUse || observer.entry.oid != oid) continue;
    Release(observer);
    observer = Observer{};
  }
}

int32_t SensorSubject::ObserverCount() const {
  return static_cast<int32_t>(std::count_if(observers_.begin(), observers_.end(),
                                            [](const Observer& o) { return o.inUse; }));
}

int32_t SensorSubject::FreeRegions() const {
  if (!open_) return 0;
  return static_cast<int32_t>(
      std::count_if(ring_.begin(), ring_.end(), [](const Region& r) { return r.users == 0; }));
}

SensorSubject::Observer* SensorSubject::FindObserver(WireEntry entry) {
  for (Observer& observer : observers_) {
    if (observer.inUse && SameEntry(observer.entry, entry)) return &observer;
  }
  return nullptr;
}

int32_t SensorSubject::FindFreeRegion() const {
  if (!open_) return -1;
  for (size_t i = 0; i < ring_.size(); ++i) {
    if (ring_[i].users == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// An observer has at most one vector waiting: a newer one replaces it, so an observer that is slow
// to report ready gets the latest vector and not a backlog.
void SensorSubject::Offer(Observer& observer, int32_t region) {
  ++ring_[static_cast<size_t>(region)].users;
  if (observer.waiting >= 0) Unuse(observer.waiting);
  observer.waiting = region;
  if (observer.ready) SendWaiting(observer);
}

void SensorSubject::SendWaiting(Observer& observer) {
  if (observer.waiting < 0) return;
  const int32_t region = observer.waiting;
  observer.waiting = -1;
  // On success the region's user count stays as it is, since the waiting use becomes a lent one. A
  // failed send gives the region up and leaves the observer ready for the next vector.
  if (SendNotify(observer, region) != kRobotOK) {
    Unuse(region);
    return;
  }
  observer.heldMask |= Bit(region);
  observer.ready = false;
}

void SensorSubject::ReturnHandle(Observer& observer, uint32_t handle) {
  // This check keeps the shift in Bit within the ring. The mask check below keeps a handle
  // returned twice from taking away another observer's use of the region.
  if (handle == 0 || handle > static_cast<uint32_t>(kRingSize)) return;
  const auto region = static_cast<int32_t>(handle - 1);
  if ((observer.heldMask & Bit(region)) == 0) return;  // not lent to this observer
  observer.heldMask &= ~Bit(region);
  Unuse(region);
}

// Pairs name a region by its ID, so the ID is turned back into a handle and passes the same
// lending check in ReturnHandle.
void SensorSubject::ReturnPair(Observer& observer, const UnlockPair& pair) {
  if (pair.offset != 0) return;
  for (size_t i = 0; i < ring_.size(); ++i) {
    if (ring_[i].id == pair.regionID) {
      ReturnHandle(observer, HandleOf(static_cast<int32_t>(i)));
      return;
    }
  }
}

// Gives back every use the observer has but leaves the slot marked in use; the callers overwrite
// the record afterwards.
void SensorSubject::Release(Observer& observer) {
  for (int32_t region = 0; region < kRingSize; ++region) {
    if ((observer.heldMask & Bit(region)) != 0) Unuse(region);
  }
  observer.heldMask = 0;
  // This cannot count a region twice: Publish offers only regions without users, so one still lent
  // to this observer is never also waiting for it.
  if (observer.waiting >= 0) Unuse(observer.waiting);
  observer.waiting = -1;
}

void SensorSubject::Unuse(int32_t region) {
  Region& entry = ring_[static_cast<size_t>(region)];
  if (entry.users > 0) --entry.users;
}

OStatus SensorSubject::SendNotify(const Observer& observer, int32_t region) {
  const Region& source = ring_[static_cast<size_t>(region)];
  // An observer added with AddObserverV10 is told only the region's ID, while the other form also
  // carries the handle that comes back in the ready message.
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
  notify.items[0] = NotifyItem{HandleOf(region), source.id, 0, kSensorVectorBytes};
  return kernel_->Send(self_, observer.entry.oid, observer.entry.selector, &notify, notify.Size());
}

}  // namespace robot
