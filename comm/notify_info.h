#pragma once
// NotifyInfo: what the notify entry hands to the application once the
// observer's NotifyHandler has filled it. The regions are held by the observer's
// received-data record; the event points to them without counting. An
// application that keeps a region beyond its notify entry adds a reference.

#include <cstdint>

#include "framework/service_entry.h"
#include "wire/channel_messages.h"

class RCRegion;

class NotifyInfo {
 public:
  NotifyInfo() = default;
  explicit NotifyInfo(int32_t observerIndex) : index(observerIndex) {}

  // Base address of item i's data, or null when i is outside the event or its
  // region is absent or no longer held.
  void* Data(int32_t i) const;
  RCRegion* Region(int32_t i) const;
  // The base addresses of every item (null where absent), in one module-wide
  // array of 13 that the next call overwrites.
  void** Data() const;

  int32_t GetIndex() const { return index; }
  const ServiceEntry& GetSubject() const { return subject; }
  int32_t GetProtocol() const { return protocol; }
  int32_t GetItemCount() const { return itemCount; }
  int32_t GetNumOfUnits() const { return numOfUnits; }

  int32_t index = 0;  // the observer's index in its owner's array; not set by the handler
  ServiceEntry subject = kNoServiceEntry;
  int32_t protocol = -1;  // 4 for a NotifyMessage, 1 for an ONotifyMessage
  int32_t itemCount = 0;  // at most kMaxNotifyItems
  int32_t numOfUnits = 0;
  RCRegion* regions[kMaxNotifyItems] = {};

 private:
  bool Usable(int32_t i) const;
};
