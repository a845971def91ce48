#pragma once
// OSubject: the sending end of a data channel.
//
// Observers attach and detach themselves with ControlMessages to the subject's
// control entry (ControlHandler). The owner hands the subject data as counted
// regions (SetData) and closes each batch as one notify unit (NotifyAll); each
// observer has its own queue and gets a notification only while it is ready and
// enough units are queued. Ready messages (ReadyHandler) say whether an observer
// wants more and give back the regions it has finished with.
//
// Protocol of one observer (the numbers are the message order):
//   1. ControlMessage add            -> record created, reply {13, 0, readyEntry, 4}
//   2. ReadyMessage ReadyOn          -> ready = 1; a notification goes out if units wait
//   3. SetData..., NotifyAll         -> unit closed; sent if ready
//   4. NotifyMessage (items, handles) ready = 0 until the next ReadyOn
//   5. ReadyMessage with handles     -> each returned region's reference dropped
//
// A region handle in a message is a token of the observer's SentRegionTable,
// never an address: only a handle sent to that observer and not yet returned
// drops a reference.

#include <cstdint>
#include <list>

#include "comm/observer_record.h"
#include "framework/service_entry.h"
#include "kernel/kernel_types.h"
#include "wire/channel_messages.h"

class OShmPtrBase;
class RCRegion;

class OSubject {
 public:
  using ObserverList = std::list<ObserverRecord*>;

  OSubject();
  // Gives back the references held in every queue and every region sent and not
  // returned, then destroys the records.
  ~OSubject();
  OSubject(const OSubject&) = delete;
  OSubject& operator=(const OSubject&) = delete;

  // ---- configuration, accepted only while no observer is attached ----
  [[nodiscard]] OStatus SetReadyEntry(const ServiceEntry& entry);
  [[nodiscard]] OStatus SetBufferSize(uint32_t size);
  [[nodiscard]] OStatus SetNotifyUnitSize(uint32_t size);

  // ---- connection control ----
  // Handler of the control entry. A non-zero consent refuses every add and
  // remove with that value. The reply goes back the way the message came:
  // through the loop-back for a message LocalSend delivered, else the kernel.
  [[nodiscard]] OStatus ControlHandler(const void* message, OStatus consent);
  size_t ObserverCount() const { return observers.size(); }

  // ---- data ----
  [[nodiscard]] OStatus SetData(RCRegion* region);
  [[nodiscard]] OStatus SetData(const OShmPtrBase& pointer);
  [[nodiscard]] OStatus SetData(const void* data, uint32_t size);
  [[nodiscard]] OStatus SetData(const ServiceEntry& observer, RCRegion* region);
  [[nodiscard]] OStatus SetData(const ServiceEntry& observer, const OShmPtrBase& pointer);
  [[nodiscard]] OStatus SetData(const ServiceEntry& observer, const void* data, uint32_t size);
  [[nodiscard]] OStatus NotifyAll();
  [[nodiscard]] OStatus NotifyOne(const ServiceEntry& observer);
  [[nodiscard]] OStatus DropPending();
  [[nodiscard]] OStatus DropPending(const ServiceEntry& observer);

  // ---- ready ----
  // Handler of the ready entry.
  [[nodiscard]] OStatus ReadyHandler(const void* message);

  // ---- queries ----
  uint32_t FreeBufferSlots(const ServiceEntry& observer) const;
  uint32_t FreeBufferSlots() const;
  int32_t ReadyObserverCount() const;
  int32_t ReadyObserverCountIfAllAnswered() const;
  int32_t ObserverIsReady(const ServiceEntry& observer) const;
  int32_t ReadyState(const ServiceEntry& observer) const;

  // The first record of `entry`, or the end position (after printing the miss).
  ObserverList::iterator findObserver(const ServiceEntry& entry);
  ObserverList::const_iterator findObserver(const ServiceEntry& entry) const;

  const ServiceEntry& GetReadyEntry() const { return readyEntry; }
  // The record of `entry`, or null; prints nothing (for the owner and tests).
  const ObserverRecord* FindRecord(const ServiceEntry& entry) const;

 private:
  [[nodiscard]] OStatus RefuseWhenConnected(const char* method) const;
  void PrintObserverMiss(const ServiceEntry& entry) const;
  [[nodiscard]] OStatus AddObserverRecord(const ControlMessage& message, OStatus consent,
                                          int32_t protocol);
  [[nodiscard]] OStatus RemoveObserverRecord(const ControlMessage& message, OStatus consent);
  uint32_t CapacityFor(uint32_t maxUnits, int32_t protocol) const;
  [[nodiscard]] OStatus SendControlReply(const void* message, OStatus status);

  [[nodiscard]] OStatus SetDataCopy(ObserverRecord* only, const void* data, uint32_t size);
  [[nodiscard]] OStatus NotifyRecord(ObserverRecord& record);
  [[nodiscard]] OStatus TrySend(ObserverRecord& record);
  [[nodiscard]] OStatus SendNotify(ObserverRecord& record);
  [[nodiscard]] OStatus SendNotifyV10(ObserverRecord& record);
  uint32_t TakeUnits(ObserverRecord& record, uint32_t itemLimit, uint32_t& unitsTaken);
  void FinishSend(ObserverRecord& record, uint32_t taken, uint32_t unitsTaken);
  void ReportHeldBack(ObserverRecord& record) const;
  void PrintSendFailure(OStatus error) const;

  [[nodiscard]] OStatus ReadyHandler22(const ReadyMessage& message);
  [[nodiscard]] OStatus ReadyHandlerV10(const ReadyMessageV10& message);
  ObserverRecord* FindReadySender(const WireEntry& observer);
  void ApplyReadyValue(ObserverRecord& record, int32_t value);
  void ReturnHandle(ObserverRecord& record, uint32_t handle);
  void ReturnUnlockPair(ObserverRecord& record, const UnlockPair& pair);
  void RetryHeldBack(ObserverRecord& record);

  ServiceEntry readyEntry;
  ObserverList observers;
  NotifyMessage notifyMessage;
  uint32_t bufferSize;
  uint32_t notifyUnitSize;
  ONotifyMessage notifyMessageV10;
};
