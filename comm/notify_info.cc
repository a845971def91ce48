/*
 * Hands out an item's address or region only while the item is in range and its region still
 * counted, otherwise null.
 */
#include "comm/notify_info.h"

#include "shm/rc_region.h"

namespace {

// Constant-initialised, so it needs no place in the module's order of globals.
void* dataAddresses[kMaxNotifyItems] = {};

}  // namespace

bool NotifyInfo::Usable(int32_t i) const {
  // itemCount is a public field, so the array bound is tested as well.
  if (i < 0 || i >= itemCount || i >= kMaxNotifyItems) return false;
  return regions[i] != nullptr && regions[i]->GetReferenceCount() > 0;
}

void* NotifyInfo::Data(int32_t i) const {
  return Usable(i) ? regions[i]->GetBase() : nullptr;
}

RCRegion* NotifyInfo::Region(int32_t i) const {
  return Usable(i) ? regions[i] : nullptr;
}

void** NotifyInfo::Data() const {
  for (int32_t i = 0; i < itemCount && i < kMaxNotifyItems; ++i) dataAddresses[i] = Data(i);
  return dataAddresses;
}
