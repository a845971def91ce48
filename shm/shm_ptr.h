#pragma once
// Pointer objects that hold one counted region each. Every OShmPtrBase that
// holds a region is one of its holders; copying, assignment and destruction
// keep the count right.

#include <cstdint>

#include "shm/rc_region.h"

class OShmPtrBase {
 public:
  OShmPtrBase() : region(nullptr) {}
  explicit OShmPtrBase(RCRegion* r) : region(r) {
    if (region != nullptr) region->IncRef();
  }
  OShmPtrBase(const OShmPtrBase& other) : OShmPtrBase(other.region) {}
  OShmPtrBase& operator=(const OShmPtrBase& other) {
    if (this == &other || other.region == region) return *this;
    if (region != nullptr) region->DecRef();
    region = other.region;
    if (region != nullptr) region->IncRef();
    return *this;
  }
  virtual ~OShmPtrBase() {
    if (region != nullptr) region->DecRef();
  }

  void Release() {
    if (region != nullptr) region->DecRef();
    region = nullptr;
  }

  RCRegion* GetRegion() const { return region; }

 protected:
  RCRegion* region;
};

template <typename T>
class OShmPtr;

// The typed form the subject's copying send uses.
template <>
class OShmPtr<char> : public OShmPtrBase {
 public:
  OShmPtr() = default;
  explicit OShmPtr(RCRegion* r) : OShmPtrBase(r) {}
  OShmPtr(const OShmPtr&) = default;
  OShmPtr& operator=(const OShmPtr&) = default;
  ~OShmPtr() override = default;

  // Drops the held region, then holds a new one of `size` bytes whose single
  // reference is this pointer's. Without memory it holds a region whose base
  // is null, or nothing at all; check GetBase before writing.
  void Allocate(uint32_t size) {
    Release();
    region = new RCRegion(size);
  }

  char* GetBase() const {
    return region == nullptr ? nullptr : static_cast<char*>(region->GetBase());
  }
};
