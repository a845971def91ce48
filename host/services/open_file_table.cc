#include "host/services/open_file_table.h"

namespace platform {

int32_t OpenFileTable::Add(OID owner, OpenFile file) {
  auto& slots = files_[owner];
  for (int32_t handle = 0; handle < kHandlesPerObject; ++handle) {
    if (!slots[static_cast<size_t>(handle)].fd.Valid()) {
      slots[static_cast<size_t>(handle)] = std::move(file);
      return handle;
    }
  }
  return -1;
}

bool OpenFileTable::IsFull(OID owner) const {
  const auto found = files_.find(owner);
  if (found == files_.end()) return false;
  for (const OpenFile& file : found->second) {
    if (!file.fd.Valid()) return false;
  }
  return true;
}

OpenFile* OpenFileTable::Find(OID owner, int32_t handle) {
  if (handle < 0 || handle >= kHandlesPerObject) return nullptr;
  const auto found = files_.find(owner);
  if (found == files_.end()) return nullptr;
  OpenFile& file = found->second[static_cast<size_t>(handle)];
  return file.fd.Valid() ? &file : nullptr;
}

bool OpenFileTable::Remove(OID owner, int32_t handle, OpenFile* out) {
  OpenFile* file = Find(owner, handle);
  if (file == nullptr) return false;
  *out = std::move(*file);
  *file = OpenFile{};
  return true;
}

void OpenFileTable::CloseAllOf(OID owner) {
  files_.erase(owner);
}

}  // namespace platform
