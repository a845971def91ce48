#pragma once
// What a subject keeps per attached observer: its queue settings, its ready
// state, its queue of regions and the regions sent to it and not yet returned.
//
// The queue holds `count` entries in arrival order: region pointers, each
// holding one reference, and separators (kSeparator) closing notify units. It
// never starts with a separator, never holds two in a row, and `count` stays
// below `capacity`.

#include <cstdint>
#include <memory>

#include "comm/sent_region_table.h"
#include "framework/service_entry.h"
#include "kernel/kernel_types.h"

class RCRegion;

class ObserverRecord {
 public:
  // The separator: no region is ever queued as null.
  static constexpr RCRegion* kSeparator = nullptr;
  // The most entries a queue is given, whatever an observer asks for: a queue is
  // allocated when the observer is added, and its size comes from the message.
  // The subject's own SetBufferSize is not bounded by it.
  static constexpr uint32_t kMaxCapacity = 4096;

  // Creates the queue; Valid() is false when it could not be allocated.
  ObserverRecord(const ServiceEntry& entry, uint32_t skipUnits, uint32_t minUnits,
                 uint32_t maxUnits, uint32_t queueCapacity, int32_t protocolCode);
  // Drops the references of the queue and of the regions sent and not returned.
  ~ObserverRecord();
  ObserverRecord(const ObserverRecord&) = delete;
  ObserverRecord& operator=(const ObserverRecord&) = delete;

  bool Valid() const { return queue != nullptr; }

  // SetData for this observer: queues `region` (adding a reference) by the drop
  // policy; returns 0, the drop status (28 or 25), or kNoQueueRoom.
  [[nodiscard]] OStatus Put(RCRegion* region);
  // Advances the skip cycle and closes the open unit; true if a unit was closed.
  bool CloseUnit();
  // Drops the reference of every queued region; units and count become 0.
  void ClearQueue();

  // Region entries of the unit that starts at queue position `position`.
  uint32_t UnitLengthAt(uint32_t position) const;
  RCRegion* EntryAt(uint32_t position) const { return queue[position]; }
  // Removes the first `n` entries without touching references (they were taken).
  void RemoveFront(uint32_t n);

  ServiceEntry observerEntry;
  uint32_t skip;
  uint32_t minSize;
  uint32_t maxSize;
  int32_t ready = 0;  // 1 after ReadyOn, -1 after ReadyOff, 0 after a notification
  uint32_t units = 0;
  uint32_t count = 0;
  uint32_t skipCounter = 0;
  std::unique_ptr<RCRegion*[]> queue;
  uint32_t capacity;
  int32_t protocol;

  // Regions sent and not yet returned, with their handles (both protocols).
  SentRegionTable sent;
  // A notification is held back because `sent` has no room; reported once.
  bool heldBack = false;
  bool heldBackReported = false;

 private:
  bool Accepts() const { return ready >= 0 && skipCounter == skip; }
  bool HasRoom() const { return units < maxSize && count + 1 < capacity; }
  void ThrowAwayOldest();
  void Append(RCRegion* region);
};
