#pragma once
// The regions a subject has sent to one observer and not yet got back, each with
// the 32-bit handle that names it in the observer's messages.
//
// A handle is this table's own token, never an address: a slot index in its low
// bits and a serial number above them, so a handle that was forged, repeated or
// already returned finds no live slot and can drop no reference. The table is
// bounded (kSentRegionLimit): an observer that keeps that many regions gets no
// further notification until it returns some.
//
// Each slot holds the one reference that travelled with the region. A region
// is sent in one of the two notification forms, and only the ready message of
// that form can return it: a handle never returns a region lent by the older
// form, nor an unlock pair one sent with a handle, so an observer cannot take
// back through the other form what it was never given in it.

#include <cstdint>

#include "kernel/kernel_types.h"

class RCRegion;

// Regions one observer may hold unreturned: four full notifications.
inline constexpr uint32_t kSentRegionLimit = 52;

class SentRegionTable {
 public:
  SentRegionTable() = default;
  SentRegionTable(const SentRegionTable&) = delete;
  SentRegionTable& operator=(const SentRegionTable&) = delete;

  enum class Form : uint8_t { kHandle, kUnlockPair };

  // Takes over one reference to `region`, sent in `form`; returns its handle,
  // never 0. The caller checks FreeSlots first; a full table returns 0 and
  // takes nothing.
  uint32_t Issue(RCRegion* region, Form form = Form::kHandle);

  // The region sent with a handle under `handle`, which leaves the table with
  // its reference (now the caller's); null for any value that names no such region.
  RCRegion* Take(uint32_t handle);

  // The most recently lent region of the older form lying at (`id`, `offset`),
  // leaving the table with its reference; null if none.
  RCRegion* TakeAt(RegionID id, uint32_t offset);

  // Drops the reference of every region still in the table.
  void DropAll();

  uint32_t FreeSlots() const { return kSentRegionLimit - used_; }
  uint32_t Used() const { return used_; }

 private:
  struct Slot {
    RCRegion* region = nullptr;
    uint32_t handle = 0;
    uint32_t serial = 0;  // issue order, for TakeAt's newest-first rule
    Form form = Form::kHandle;
  };
  static constexpr uint32_t kIndexBits = 6;
  static constexpr uint32_t kSerialMask = (1u << (32 - kIndexBits)) - 1;
  static_assert(kSentRegionLimit <= (1u << kIndexBits));

  RCRegion* Vacate(Slot& slot);
  uint32_t NextSerial();

  Slot slots_[kSentRegionLimit];
  uint32_t used_ = 0;
  uint32_t serial_ = 0;
};
