#pragma once
// The storage folder that stands for the medium, with every file reached from
// a descriptor of the folder one component at a time. No component is ever a
// symlink (each is opened with O_NOFOLLOW) and ".." never reaches here, so a
// path can only name something inside the folder: nothing outside is opened,
// created, truncated or even looked at.

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/services/medium_path.h"
#include "platform/services/unique_fd.h"

namespace platform {

class ConfinedDirectory {
 public:
  // `root` is the storage folder; it is opened on first use.
  explicit ConfinedDirectory(std::string root) : root_(std::move(root)) {}

  // Opens a regular file with host open flags (O_NOFOLLOW and O_NONBLOCK are
  // added, so neither a symlink nor a fifo can divert or stall the loop).
  [[nodiscard]] int32_t OpenFile(const MediumPath& path, int hostFlags, UniqueFd* out);
  // The attributes of a file or folder, itself never a symlink.
  [[nodiscard]] int32_t Stat(const MediumPath& path, struct stat* out);
  // The host path of a medium path, absolute when the folder can be resolved.
  std::string HostPath(const MediumPath& path);

 private:
  [[nodiscard]] int32_t OpenRoot();
  // A descriptor of the folder holding the path's last component.
  [[nodiscard]] int32_t OpenParent(const MediumPath& path, UniqueFd* out);
  [[nodiscard]] static int32_t RefuseSymlink(int directory, const std::string& name);

  std::string root_;
  std::string absoluteRoot_;
  UniqueFd rootFd_;
};

}  // namespace platform
