#pragma once
// The storage folder that stands for the medium, with every file reached from
// a descriptor of the folder one component at a time. No component is ever a
// symlink (each is opened with O_NOFOLLOW) and ".." never reaches here, so a
// path can only name something inside the folder: nothing outside is opened,
// created, truncated or even looked at. A file with a second hard link may
// have its other name outside, so it is refused like a symlink.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/services/medium_path.h"
#include "host/services/staged_replacement.h"
#include "host/services/unique_fd.h"

namespace platform {

class ConfinedDirectory {
 public:
  // `root` is the storage folder; it is opened on first use.
  explicit ConfinedDirectory(std::string root) : root_(std::move(root)) {}

  // Opens a regular file with host open flags (O_NOFOLLOW and O_NONBLOCK are
  // added, so neither a symlink nor a fifo can divert or stall the loop).
  // A write that truncates, or creates the file, goes to a temporary file
  // beside it: `out` is then that file, and `staged` puts it in place.
  [[nodiscard]] int32_t OpenFile(const MediumPath& path, int hostFlags, UniqueFd* out,
                                 StagedReplacement* staged);
  // The attributes of a file or folder, itself never a symlink.
  [[nodiscard]] int32_t Stat(const MediumPath& path, struct stat* out);
  // The host path of a medium path, absolute when the folder can be resolved.
  std::string HostPath(const MediumPath& path);

  // Runs between the checks of the last component and its open, so a test
  // can swap in what an attacker would.
  std::function<void()> beforeOpenForTest;

 private:
  [[nodiscard]] int32_t OpenRoot();
  // A descriptor of the folder holding the path's last component. The walk is
  // repeated for every path rather than a descriptor kept: a kept folder could
  // since have been moved out of the storage folder.
  [[nodiscard]] int32_t OpenParent(const MediumPath& path, UniqueFd* out);
  // The error for a folder of the path that did not open with `openErrno`.
  [[nodiscard]] static int32_t RefusalOfComponent(int directory, const std::string& name,
                                                  int openErrno);
  static bool WritesAFreshFile(int hostFlags, bool exists);
  // Refuses what is not a regular file of one link; gives its mode bits.
  [[nodiscard]] static int32_t CheckOpened(int fd, mode_t* mode);
  std::string TemporaryName(const std::string& name);
  [[nodiscard]] static int32_t OpenInPlace(int parent, const std::string& name, int hostFlags,
                                           UniqueFd* out);
  [[nodiscard]] int32_t OpenStaged(UniqueFd parent, const std::string& name, int hostFlags,
                                   UniqueFd* out, StagedReplacement* staged);

  std::string root_;
  std::string absoluteRoot_;
  UniqueFd rootFd_;
  uint64_t temporaryCount_ = 0;
};

}  // namespace platform
