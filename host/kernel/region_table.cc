/*
 * Creates, shares and deletes memfd regions and keeps three maps in step: the live regions, the
 * usage of each object and the former holders of deleted regions. A right to a region is an entry
 * in its holders, and the attached counts follow the inserts and erases there, so both must change
 * together. Delete and ForgetObject go through Retire, which settles the counts and closes the
 * descriptor before the map entry is erased. The limit checks change nothing, so a caller runs
 * them ahead of Create or Attach.
 */
#include "host/kernel/region_table.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "kernel/kernel_status.h"

namespace platform {
namespace {

// Regions larger than this are refused: a module cannot make the kernel
// reserve arbitrary amounts of memory with one request.
constexpr size_t kMaxRegionSize = size_t{1} << 30;

// With 4096-byte pages, 1 gives 4096, 4096 stays and 4097 gives 8192. The sum would overflow near
// the top of size_t, so both callers first bound the size by kMaxRegionSize.
size_t PageRounded(size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

RegionTable::~RegionTable() {
  for (auto& [id, region] : regions_) Destroy(region);
}

void RegionTable::Destroy(Region& region) {
  if (region.kinetaBase != nullptr) munmap(region.kinetaBase, region.size);
  if (region.fd >= 0) close(region.fd);
  region.kinetaBase = nullptr;
  region.fd = -1;
}

OStatus RegionTable::Create(OID owner, size_t size, Region** created) {
  if (size == 0 || size > kMaxRegionSize) return kernel::kErrorBadArgument;
  const size_t rounded = PageRounded(size);
  // errno stays the host's reason, for the caller's line.
  const int fd = memfd_create("kineta-region", MFD_CLOEXEC);
  if (fd < 0) return kernel::kErrorNoMemory;
  if (ftruncate(fd, static_cast<off_t>(rounded)) != 0) {
    // close may overwrite errno, so the reason ftruncate gave is carried across it.
    const int reason = errno;
    close(fd);
    errno = reason;
    return kernel::kErrorNoMemory;
  }
  Region region;
  if (!ids_.Next(&region.id)) {
    close(fd);
    return kernel::kErrorNoMemory;
  }
  region.owner = owner;
  region.size = rounded;
  region.fd = fd;
  region.holders.insert(owner);
  // The map takes a copy, and a Region closes nothing when it goes out of scope, so the descriptor
  // lives on in that copy. Map nodes do not move, so the pointer handed out holds until this
  // region is erased.
  auto [where, inserted] = regions_.emplace(region.id, region);
  (void)inserted;
  Usage& usage = usage_[owner];
  ++usage.owned;
  usage.ownedBytes += rounded;
  *created = &where->second;
  return kernel::kOK;
}

OStatus RegionTable::AllowAttach(OID owner, RegionID id) {
  const auto found = regions_.find(id);
  if (found == regions_.end()) return kernel::kErrorNoRegion;
  if (found->second.owner != owner) return kernel::kErrorNotAllowed;
  found->second.attachAllowed = true;
  return kernel::kOK;
}

OStatus RegionTable::Attach(OID object, RegionID id, Region** result) {
  Usage& usage = usage_[object];
  const auto found = regions_.find(id);
  // An unknown ID and a refused one both lengthen the run of failures; one success ends it.
  if (found == regions_.end() || (found->second.owner != object && !found->second.attachAllowed)) {
    ++usage.failedAttachesInARow;
    return found == regions_.end() ? kernel::kErrorNoRegion : kernel::kErrorNotAllowed;
  }
  usage.failedAttachesInARow = 0;
  Region& region = found->second;
  // Attaching again succeeds but is not counted twice, because insert reports no new holder. An
  // owner's hold on its own region is never counted as attached.
  if (region.holders.insert(object).second && region.owner != object) ++usage.attached;
  *result = &region;
  return kernel::kOK;
}

RegionRefusal RegionTable::CheckCreate(OID owner, size_t size, const RegionLimits& limits) const {
  const Usage usage = UsageOf(owner);
  if (usage.owned >= limits.maxRegions) return RegionRefusal::kRegionCount;
  // With a bound of 256 MiB and 255 MiB owned, another 1 MiB just fits, and one byte more rounds
  // up to a further page and is refused. A size above kMaxRegionSize passes here and is left for
  // Create to refuse as a bad argument.
  if (size <= kMaxRegionSize && usage.ownedBytes + PageRounded(size) > limits.maxBytes) {
    return RegionRefusal::kRegionBytes;
  }
  return RegionRefusal::kNone;
}

RegionRefusal RegionTable::CheckAttach(OID object, RegionID id, const RegionLimits& limits) const {
  const Region* region = Find(id);
  // Only an attach that would raise the count can meet the limit; an unknown region, an own one or
  // one already held passes, and Attach gives the answer.
  const bool adds =
      region != nullptr && region->owner != object && region->holders.count(object) == 0;
  if (adds && UsageOf(object).attached >= limits.maxAttached) return RegionRefusal::kAttachedCount;
  return RegionRefusal::kNone;
}

RegionTable::Usage RegionTable::UsageOf(OID object) const {
  const auto found = usage_.find(object);
  return found == usage_.end() ? Usage{} : found->second;
}

// `object` no longer holds `region` (it has left the holders already).
void RegionTable::Unhold(const Region& region, OID object) {
  if (object == region.owner) return;
  const auto usage = usage_.find(object);
  if (usage != usage_.end() && usage->second.attached > 0) --usage->second.attached;
}

void RegionTable::Retire(Region& region) {
  // Holders are uncounted before the set is moved away below. The entry stays in regions_ for the
  // caller to erase.
  for (const OID holder : region.holders) Unhold(region, holder);
  const auto owner = usage_.find(region.owner);
  if (owner != usage_.end()) {
    --owner->second.owned;
    owner->second.ownedBytes -= region.size;
  }
  if (!region.holders.empty()) formerHolders_[region.id] = std::move(region.holders);
  Destroy(region);
}

OStatus RegionTable::Detach(OID object, RegionID id) {
  const auto found = regions_.find(id);
  if (found == regions_.end()) {
    const auto former = formerHolders_.find(id);
    if (former == formerHolders_.end() || former->second.erase(object) == 0) {
      return kernel::kErrorNoRegion;
    }
    if (former->second.empty()) formerHolders_.erase(former);
    return kernel::kOK;
  }
  if (found->second.holders.erase(object) == 0) return kernel::kErrorNotAllowed;
  // An owner that detaches leaves the holders but still owns the region: its owned count and bytes
  // change only in Retire.
  Unhold(found->second, object);
  return kernel::kOK;
}

OStatus RegionTable::Delete(OID owner, RegionID id) {
  const auto found = regions_.find(id);
  if (found == regions_.end()) return kernel::kErrorNoRegion;
  if (found->second.owner != owner) return kernel::kErrorNotAllowed;
  Retire(found->second);
  regions_.erase(found);
  return kernel::kOK;
}

OStatus RegionTable::MapForKineta(OID object, RegionID id, uint8_t** base, size_t* size) {
  const auto found = regions_.find(id);
  if (found == regions_.end()) return kernel::kErrorNoRegion;
  Region& region = found->second;
  if (region.owner != object && !region.attachAllowed) return kernel::kErrorNotAllowed;
  if (region.kinetaBase == nullptr) {
    void* mapped = mmap(nullptr, region.size, PROT_READ | PROT_WRITE, MAP_SHARED, region.fd, 0);
    // Failing before the insert below leaves the object with no right and no count.
    if (mapped == MAP_FAILED) return kernel::kErrorNoMemory;
    region.kinetaBase = static_cast<uint8_t*>(mapped);
  }
  if (region.holders.insert(object).second && region.owner != object) ++usage_[object].attached;
  *base = region.kinetaBase;
  *size = region.size;
  return kernel::kOK;
}

void RegionTable::ForgetObject(OID object) {
  for (auto it = regions_.begin(); it != regions_.end();) {
    // Leaving the holders first keeps the ended object out of the formerHolders_ entry that Retire
    // makes from them.
    if (it->second.holders.erase(object) != 0) Unhold(it->second, object);
    if (it->second.owner == object) {
      Retire(it->second);
      it = regions_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = formerHolders_.begin(); it != formerHolders_.end();) {
    it->second.erase(object);
    it = it->second.empty() ? formerHolders_.erase(it) : std::next(it);
  }
  usage_.erase(object);
}

const RegionTable::Region* RegionTable::Find(RegionID id) const {
  const auto found = regions_.find(id);
  return found == regions_.end() ? nullptr : &found->second;
}

}  // namespace platform
