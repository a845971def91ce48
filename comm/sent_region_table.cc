/*
 * Hands out handles for regions lent to an observer and trades them back for the reference each
 * slot holds. Issue fills the first free slot, Take goes straight to the slot a handle names, and
 * TakeAt searches by region ID and offset. Both empty the slot through Vacate, and the reference
 * passes to the caller.
 */
#include "comm/sent_region_table.h"

#include "shm/rc_region.h"

// Serials fill the bits above the index and skip 0, so no handle is ever 0.
uint32_t SentRegionTable::NextSerial() {
  serial_ = (serial_ + 1) & kSerialMask;
  if (serial_ == 0) serial_ = 1;
  return serial_;
}

uint32_t SentRegionTable::Issue(RCRegion* region, Form form) {
  if (region == nullptr) return 0;
  for (uint32_t index = 0; index < kSentRegionLimit; ++index) {
    Slot& slot = slots_[index];
    if (slot.region != nullptr) continue;
    slot.serial = NextSerial();
    // Serial 5 in slot 3 gives 5 * 64 + 3 = 323, and Take finds slot 3 again as 323 & 63.
    slot.handle = (slot.serial << kIndexBits) | index;
    slot.region = region;
    slot.form = form;
    ++used_;
    return slot.handle;
  }
  return 0;
}

RCRegion* SentRegionTable::Vacate(Slot& slot) {
  RCRegion* region = slot.region;
  slot = Slot{};
  --used_;
  return region;
}

RCRegion* SentRegionTable::Take(uint32_t handle) {
  if (handle == 0) return nullptr;
  const uint32_t index = handle & ((1u << kIndexBits) - 1);
  // Six bits can name 52 to 63, which lie past the end of slots_.
  if (index >= kSentRegionLimit) return nullptr;
  Slot& slot = slots_[index];
  if (slot.region == nullptr || slot.handle != handle || slot.form != Form::kHandle) return nullptr;
  return Vacate(slot);
}

RCRegion* SentRegionTable::TakeAt(RegionID id, uint32_t offset) {
  Slot* newest = nullptr;
  for (Slot& slot : slots_) {
    if (slot.region == nullptr || slot.form != Form::kUnlockPair) continue;
    if (slot.region->GetRegionID() != id || slot.region->GetOffset() != offset) continue;
    // Serials wrap, so the newest is the one at the least distance behind the last.
    const uint32_t age = (serial_ - slot.serial) & kSerialMask;
    if (newest == nullptr || age < ((serial_ - newest->serial) & kSerialMask)) newest = &slot;
  }
  return newest == nullptr ? nullptr : Vacate(*newest);
}

void SentRegionTable::DropAll() {
  for (Slot& slot : slots_) {
    if (slot.region != nullptr) Vacate(slot)->DecRef();
  }
}
