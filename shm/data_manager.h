#pragma once
// An observer's record of the data it has received: for each handle it made
// from a notify message, the subject that lent the unit and the sender's region
// handle to name it back. A ready pass (ResetCursor, then TakeNext until it
// yields a null region) hands back, newest first, the handles of one subject
// that nobody but the record still holds; the others stay for a later pass.
//
// Ownership: each recorded handle's creation reference belongs to the record;
// TakeNext passes it to the caller.

#include <cstdint>
#include <list>

#include "framework/service_entry.h"
#include "shm/rc_region.h"

class DataManager {
 public:
  struct Entry {
    ServiceEntry subject;
    RCRegion* region;
    uint32_t regionHandle;  // the sender's, opaque; 0 for the older notify form
  };

  DataManager();
  ~DataManager();
  DataManager(const DataManager&) = delete;
  DataManager& operator=(const DataManager&) = delete;

  // Records `region` (which must not be null: an absent region is not recorded).
  void Add(const ServiceEntry& subject, RCRegion* region, uint32_t regionHandle);
  void ResetCursor();
  // The next entry of `subject` held by the record alone, taken out of it; the
  // empty entry (subject {-1, -1}, null region) once the pass has reached the end.
  Entry TakeNext(const ServiceEntry& subject);
  // Forgets the subject's entries; their handles are left as they are.
  void Remove(const ServiceEntry& subject);
  // Detaches the region of every recorded handle and forgets them all.
  void ClearAll();

  size_t Count() const { return entries.size(); }
  // Entries of one subject, whoever still holds their handles.
  size_t CountOf(const ServiceEntry& subject) const;

 private:
  using EntryList = std::list<Entry>;

  static bool SameSubject(const ServiceEntry& a, const ServiceEntry& b);
  void Forget(EntryList::iterator entry);

  EntryList entries;  // most recently added first
  EntryList::iterator cursor;
  // Nodes of forgotten entries, reused by Add so the steady notify/ready
  // cycle touches no heap.
  EntryList spareNodes;
};
