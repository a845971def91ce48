#include "framework/request_ids.h"

#include "framework/status.h"

// Needs no kernel call and no other global, so its place in the order of static
// initialisation does not matter.
RequestIDPool requestIDPool;

RequestIDPool::RequestIDPool() {
  for (int32_t id = kFirstID; id < kFirstID + kCapacity; ++id) (void)free_.PushBack(id);
}

int32_t RequestIDPool::Take() {
  if (free_.Empty()) return kNoID;
  const int32_t id = *free_.Begin();
  (void)free_.PopFront();
  (void)used_.PushBack(id);  // cannot be full: the two lists share kCapacity IDs
  return id;
}

OStatus RequestIDPool::Release(int32_t id) {
  for (auto at = used_.Begin(); at != used_.End(); ++at) {
    if (*at != id) continue;
    (void)used_.Erase(at);
    (void)free_.PushBack(id);
    return framework::kOK;
  }
  return framework::kRequestIDNotFound;
}
