/*
 * Holds the received handles in a linked list and moves nodes by splicing between it and a list of
 * spares. ResetCursor starts a pass and TakeNext carries it on; whatever takes an entry out must
 * first move the cursor off its node. Reference counts are only read here, never changed.
 */
#include "shm/data_manager.h"

#include "kernel/console_output.h"
#include "kernel/kernel_calls.h"

DataManager::DataManager() : cursor(entries.end()) {}

DataManager::~DataManager() {
  ClearAll();
}

void DataManager::Add(const ServiceEntry& subject, RCRegion* region, uint32_t regionHandle) {
  if (region == nullptr) return;
  const Entry entry{subject, region, regionHandle};
  if (spareNodes.empty()) {
    // New entries go in front of the cursor, so a pass already under way does not see them.
    entries.push_front(entry);
    return;
  }
  spareNodes.front() = entry;
  entries.splice(entries.begin(), spareNodes, spareNodes.begin());
}

void DataManager::ResetCursor() {
  cursor = entries.begin();
}

// The cursor never goes back within a pass, so one pass walks the list once.
DataManager::Entry DataManager::TakeNext(const ServiceEntry& subject) {
  while (cursor != entries.end()) {
    const EntryList::iterator candidate = cursor;
    // Advance before Forget: the node moves to the spare list, and a cursor left on it would go
    // along.
    ++cursor;
    if (!SameSubject(candidate->subject, subject)) continue;
    // A count of 1 is the record's own reference; more means a holder is still using the data.
    if (candidate->region->GetReferenceCount() != 1) continue;
    const Entry taken = *candidate;
    Forget(candidate);
    return taken;
  }
  return Entry{kNoServiceEntry, nullptr, 0};
}

void DataManager::Remove(const ServiceEntry& subject) {
  for (auto it = entries.begin(); it != entries.end();) {
    const EntryList::iterator entry = it++;
    if (!SameSubject(entry->subject, subject)) continue;
    // The same care for a pass that stands on the entry being removed.
    if (cursor == entry) cursor = it;
    Forget(entry);
  }
}

// One detach per entry, even when several handles lie in the same region.
void DataManager::ClearAll() {
  while (!entries.empty()) {
    const OStatus status = kernel::DetachMemoryRegion(entries.front().region->GetRegionID());
    if (status != 0) kernel::ConsolePrintf("ERROR !! OSubject::DataManager::ClearAll()\n");
    Forget(entries.begin());
  }
  cursor = entries.end();
}

bool DataManager::SameSubject(const ServiceEntry& a, const ServiceEntry& b) {
  return a.oid == b.oid && a.selector == b.selector;
}

void DataManager::Forget(EntryList::iterator entry) {
  spareNodes.splice(spareNodes.begin(), entries, entry);
}

size_t DataManager::CountOf(const ServiceEntry& subject) const {
  size_t count = 0;
  for (const Entry& entry : entries) {
    if (SameSubject(entry.subject, subject)) ++count;
  }
  return count;
}
