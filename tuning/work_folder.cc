/*
 * Chooses a parent for scratch folders, makes a uniquely named folder in it and removes that
 * folder with its contents on destruction. An empty path marks a folder that was not made, which
 * Valid and the destructor both go by.
 */
#include "tuning/work_folder.h"

#include <linux/magic.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tools {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMemoryFolder = "/dev/shm";
// Room a sweep's folder never comes near: its sessions' folders are removed
// as they are read, a few tens of kilobytes each while its jobs run.
constexpr uint64_t kMemoryRoomBytes = uint64_t{64} << 20;

bool IsRoomyMemoryFolder(const char* path) {
  struct statfs fs {};
  // The type is checked because /dev/shm may be a plain directory on a disk.
  if (statfs(path, &fs) != 0 || fs.f_type != TMPFS_MAGIC) return false;
  if (access(path, W_OK | X_OK) != 0) return false;
  // Counts the blocks open to unprivileged users, against a threshold of 64 MiB.
  return static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_bsize) >= kMemoryRoomBytes;
}

}  // namespace

std::string ScratchParent() {
  const char* tmpdir = std::getenv("TMPDIR");
  // A TMPDIR set to the empty string counts as not set.
  const bool chosen = tmpdir != nullptr && *tmpdir != '\0';
  if (!chosen && IsRoomyMemoryFolder(kMemoryFolder)) return kMemoryFolder;
  std::error_code ec;
  const fs::path temporary = fs::temp_directory_path(ec);
  return ec ? std::string("/tmp") : temporary.string();
}

WorkFolder::WorkFolder(const std::string& parent, std::string* error) {
  std::error_code ec;
  const fs::path base = parent.empty() ? fs::path(ScratchParent()) : fs::path(parent);
  std::string pattern = (fs::absolute(base, ec) / ".kineta-sessions-XXXXXX").string();
  // mkdtemp writes the final name over the six X's, so it needs a writable, terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    *error = "cannot make a work folder in " + base.string() + ": " + std::strerror(errno);
    return;
  }
  path_ = buffer.data();
}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  // With an error code, a failed removal is ignored instead of throwing from the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace tools
