/*
 * Turns medium paths into host descriptors by walking from a descriptor of the storage folder, one
 * component at a time. OpenFile and Stat share OpenParent, which walks a duplicate of the root
 * descriptor as far as the last folder; they then act on the last name relative to it. The root
 * descriptor and the resolved root path are filled on first use and kept. Failures come back as
 * file service error words, and an output descriptor is written only on success.
 */
#include "platform/services/confined_directory.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/services/file_service_errors.h"

namespace platform {

namespace {

// Directories are only walked through, never read: search permission is enough.
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

int32_t ConfinedDirectory::OpenFile(const MediumPath& path, int hostFlags, UniqueFd* out) {
  if (path.IsRoot()) return kFileErrorIsDirectory;
  UniqueFd parent;
  int32_t error = OpenParent(path, &parent);
  if (error != kFileOK) return error;
  const std::string& name = path.Components().back();
  error = RefuseSymlink(parent.Get(), name);
  if (error != kFileOK) return error;
  // O_NONBLOCK matters because the type is known only after the open, and opening a fifo could
  // otherwise wait for its other end.
  const int flags = hostFlags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  UniqueFd file(::openat(parent.Get(), name.c_str(), flags, 0644));
  if (!file.Valid()) return FileErrorFromErrno(errno);
  // Asks the open descriptor, not the name, so the file checked is the file handed out even if the
  // name is replaced meanwhile.
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return FileErrorFromErrno(errno);
  if (S_ISDIR(info.st_mode)) return kFileErrorIsDirectory;
  if (!S_ISREG(info.st_mode)) return kFileErrorAccess;
  *out = std::move(file);
  return kFileOK;
}

int32_t ConfinedDirectory::Stat(const MediumPath& path, struct stat* out) {
  if (path.IsRoot()) {
    const int32_t error = OpenRoot();
    if (error != kFileOK) return error;
    return ::fstat(rootFd_.Get(), out) == 0 ? kFileOK : FileErrorFromErrno(errno);
  }
  UniqueFd parent;
  const int32_t error = OpenParent(path, &parent);
  if (error != kFileOK) return error;
  const std::string& name = path.Components().back();
  if (::fstatat(parent.Get(), name.c_str(), out, AT_SYMLINK_NOFOLLOW) != 0) {
    return FileErrorFromErrno(errno);
  }
  return S_ISLNK(out->st_mode) ? kFileErrorAccess : kFileOK;
}

std::string ConfinedDirectory::HostPath(const MediumPath& path) {
  if (absoluteRoot_.empty()) {
    // When the folder cannot be resolved, root_ is kept as given, and later calls reuse that
    // result.
    char resolved[PATH_MAX];
    absoluteRoot_ = ::realpath(root_.c_str(), resolved) != nullptr ? resolved : root_;
  }
  return path.IsRoot() ? absoluteRoot_ : absoluteRoot_ + "/" + path.RelativePath();
}

int32_t ConfinedDirectory::OpenRoot() {
  if (rootFd_.Valid()) return kFileOK;
  // The folder itself may be a symlink: the operator chose it.
  rootFd_.Reset(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return rootFd_.Valid() ? kFileOK : kFileErrorNoMedium;
}

int32_t ConfinedDirectory::OpenParent(const MediumPath& path, UniqueFd* out) {
  int32_t error = OpenRoot();
  if (error != kFileOK) return error;
  // The walk closes each descriptor it leaves, so it starts on a duplicate and rootFd_ stays open.
  UniqueFd current(::fcntl(rootFd_.Get(), F_DUPFD_CLOEXEC, 0));
  if (!current.Valid()) return FileErrorFromErrno(errno);
  const auto& components = path.Components();
  // For a/b/c this opens a, then b, and leaves c to the caller. A single component skips the loop,
  // and the parent is the root.
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    error = RefuseSymlink(current.Get(), components[i]);
    if (error != kFileOK) return error;
    UniqueFd next(::openat(current.Get(), components[i].c_str(), kDirectoryFlags));
    if (!next.Valid()) return FileErrorFromErrno(errno);
    current = std::move(next);
  }
  *out = std::move(current);
  return kFileOK;
}

int32_t ConfinedDirectory::RefuseSymlink(int directory, const std::string& name) {
  // Only to answer a symlink with "access refused" whatever the open would have
  // said; the O_NOFOLLOW of the open itself is what keeps the path inside.
  struct stat info {};
  // A failed lookup counts as no symlink: the caller's own call then reports the errno.
  if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(info.st_mode)) {
    return kFileErrorAccess;
  }
  return kFileOK;
}

}  // namespace platform
