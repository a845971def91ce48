#pragma once
// Every shared memory region of the robot: a memfd the kernel owns, the object
// that created it, whether its creator allowed others to attach it and which
// objects hold the right to it now. IDs are drawn so that they cannot be
// guessed, are never 0 and never reused. The table keeps what each object
// owns and holds, so the kernel can bound what one module takes.
//
// The kineta process maps a region only when a system object asks for it, and
// once; that mapping goes when the region is deleted.
// The table owns the regions and their rights only: it checks who may do what
// to a region but sends nothing to any module and knows nothing of links.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

#include "host/kernel/region_id_source.h"
#include "host/kernel/region_limits.h"
#include "kernel/kernel_types.h"

namespace platform {

class RegionTable {
 public:
  struct Region {
    RegionID id = 0;
    OID owner = kNoObject;
    size_t size = 0;
    int fd = -1;
    bool attachAllowed = false;
    std::set<OID> holders;  // the owner, and every object attached now
    uint8_t* kinetaBase = nullptr;
  };

  // What one object owns and holds now.
  struct Usage {
    size_t owned = 0;
    size_t ownedBytes = 0;
    size_t attached = 0;  // regions of others it holds the right to
    uint32_t failedAttachesInARow = 0;
  };

  RegionTable() = default;
  explicit RegionTable(const RegionIdSource& ids) : ids_(ids) {}
  ~RegionTable();
  RegionTable(const RegionTable&) = delete;
  RegionTable& operator=(const RegionTable&) = delete;

  // A new region of `size` bytes (rounded up to whole pages), held by `owner`.
  [[nodiscard]] OStatus Create(OID owner, size_t size, Region** created);
  [[nodiscard]] OStatus AllowAttach(OID owner, RegionID id);
  // Gives `object` the right to the region; `found` is the region.
  [[nodiscard]] OStatus Attach(OID object, RegionID id, Region** found);
  [[nodiscard]] OStatus Detach(OID object, RegionID id);
  // Only the owner deletes; the region is gone for every object afterwards.
  [[nodiscard]] OStatus Delete(OID owner, RegionID id);
  // The kineta process's mapping, for a system object that may see the region.
  [[nodiscard]] OStatus MapForKineta(OID object, RegionID id, uint8_t** base, size_t* size);

  // Whether creating `size` bytes, or attaching `id`, would pass a limit of
  // `object`'s. Create and Attach themselves apply none.
  RegionRefusal CheckCreate(OID owner, size_t size, const RegionLimits& limits) const;
  RegionRefusal CheckAttach(OID object, RegionID id, const RegionLimits& limits) const;
  Usage UsageOf(OID object) const;

  // `object` has ended: its rights go, and the regions it owns are deleted.
  void ForgetObject(OID object);

  const Region* Find(RegionID id) const;
  size_t Count() const { return regions_.size(); }

 private:
  void Destroy(Region& region);
  void Retire(Region& region);
  void Unhold(const Region& region, OID object);

  std::map<RegionID, Region> regions_;
  // Objects that held a region when its owner deleted it or ended, the owner
  // included: their Detach still succeeds once (the right is given up either
  // way), since a module's registry detaches its own deleted regions at its end.
  std::map<RegionID, std::set<OID>> formerHolders_;
  std::map<OID, Usage> usage_;
  RegionIdSource ids_;
};

}  // namespace platform
