/*
 * Keeps a row of kHandlesPerObject slots for each owner, where the handle is the slot's index and
 * a null slot is free. Lookups go by owner first, so a handle does not reach another object's
 * file. Add creates a row and RemoveAllOf erases it.
 */
#include "host/services/open_file_table.h"

namespace platform {

int32_t OpenFileTable::Add(OID owner, SharedFile file) {
  auto& slots = files_[owner];
  // The lowest free slot wins: with 0, 1 and 2 taken and 1 removed, the next file gets 1.
  for (int32_t handle = 0; handle < kHandlesPerObject; ++handle) {
    if (slots[static_cast<size_t>(handle)] == nullptr) {
      slots[static_cast<size_t>(handle)] = std::move(file);
      return handle;
    }
  }
  return -1;
}

bool OpenFileTable::IsFull(OID owner) const {
  const auto found = files_.find(owner);
  if (found == files_.end()) return false;
  for (const SharedFile& file : found->second) {
    if (file == nullptr) return false;
  }
  return true;
}

SharedFile OpenFileTable::Find(OID owner, int32_t handle) {
  // The handle comes from a request and is used as an index, so its range is checked first.
  if (handle < 0 || handle >= kHandlesPerObject) return nullptr;
  const auto found = files_.find(owner);
  if (found == files_.end()) return nullptr;
  return found->second[static_cast<size_t>(handle)];
}

SharedFile OpenFileTable::Remove(OID owner, int32_t handle) {
  if (handle < 0 || handle >= kHandlesPerObject) return nullptr;
  const auto found = files_.find(owner);
  if (found == files_.end()) return nullptr;
  // Moving from a shared pointer leaves it null, which is what frees the slot.
  return std::move(found->second[static_cast<size_t>(handle)]);
}

std::vector<SharedFile> OpenFileTable::RemoveAllOf(OID owner) {
  std::vector<SharedFile> removed;
  const auto found = files_.find(owner);
  if (found == files_.end()) return removed;
  for (SharedFile& file : found->second) {
    if (file != nullptr) removed.push_back(std::move(file));
  }
  files_.erase(found);
  return removed;
}

}  // namespace platform
