/*
 * Keeps one observer's queue as a flat array with the oldest entry at index 0. Put appends a
 * region with a reference of its own and, when there is no room, first discards from the front;
 * CloseUnit ends the open unit with a separator. `units` equals the number of separators queued,
 * so code that takes one out must lower it too. RemoveFront leaves both `units` and the references
 * to its caller.
 */
#include "comm/observer_record.h"

#include <new>

#include "comm/channel_status.h"
#include "comm/service_entry_text.h"
#include "kernel/console_output.h"
#include "shm/rc_region.h"

ObserverRecord::ObserverRecord(const ServiceEntry& entry, uint32_t skipUnits, uint32_t minUnits,
                               uint32_t maxUnits, uint32_t queueCapacity, int32_t protocolCode)
    : observerEntry(entry),
      skip(skipUnits),
      minSize(minUnits),
      maxSize(maxUnits),
      queue(new (std::nothrow) RCRegion*[queueCapacity]),
      capacity(queueCapacity),
      protocol(protocolCode) {}

ObserverRecord::~ObserverRecord() {
  if (Valid()) ClearQueue();
  sent.DropAll();
}

OStatus ObserverRecord::Put(RCRegion* region) {
  if (!Accepts()) return comm::kOK;
  if (HasRoom()) {
    Append(region);
    return comm::kOK;
  }
  // Nothing to throw away: an observer that asked for no units, or no room.
  if (count == 0) return comm::kNoQueueRoom;
  // Discarding is normal once maxSize units are queued, so the status then stays kOK. Below
  // minSize no notification could have gone out yet.
  OStatus status = comm::kOK;
  if (units < minSize) {
    kernel::ConsolePrintf("Fatal Error: Data thrown away before reaching minimum size.\n");
    kernel::ConsolePrintf("\tSetData(%s)\n", EntryText(observerEntry).c_str());
    status = comm::kDroppedBeforeMinimum;
  } else if (units < maxSize) {
    kernel::ConsolePrintf("Error: Data is thrown away before reaching maximum size.\n");
    kernel::ConsolePrintf("\tSetData(%s)\n", EntryText(observerEntry).c_str());
    status = comm::kDroppedBeforeMaximum;
  }
  ThrowAwayOldest();
  Append(region);
  return status;
}

// Without a complete unit the oldest region goes; otherwise the whole oldest unit.
void ObserverRecord::ThrowAwayOldest() {
  if (units == 0) {
    queue[0]->DecRef();
    RemoveFront(1);
    return;
  }
  // For A, B, separator, C the length is 2, so three entries go and C moves to index 0.
  const uint32_t length = UnitLengthAt(0);
  for (uint32_t i = 0; i < length; ++i) queue[i]->DecRef();
  RemoveFront(length + 1);
  --units;
}

void ObserverRecord::Append(RCRegion* region) {
  queue[count] = region;
  ++count;
  region->IncRef();
}

bool ObserverRecord::CloseUnit() {
  // With skip 2 the counter runs 0, 1, 2, 0 and Put accepts only at 2, one unit in three.
  skipCounter = (skipCounter < skip) ? skipCounter + 1 : 0;
  if (count == 0 || queue[count - 1] == kSeparator) return false;
  queue[count] = kSeparator;
  ++count;
  ++units;
  return true;
}

void ObserverRecord::ClearQueue() {
  for (uint32_t i = 0; i < count; ++i) {
    if (queue[i] != kSeparator) queue[i]->DecRef();
  }
  units = 0;
  count = 0;
  heldBack = false;  // nothing left to hold back
}

uint32_t ObserverRecord::UnitLengthAt(uint32_t position) const {
  uint32_t length = 0;
  while (position + length < count && queue[position + length] != kSeparator) ++length;
  return length;
}

void ObserverRecord::RemoveFront(uint32_t n) {
  if (n > count) n = count;
  for (uint32_t i = n; i < count; ++i) queue[i - n] = queue[i];
  count -= n;
}
