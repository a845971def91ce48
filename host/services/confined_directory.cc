#include "host/services/confined_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/services/file_service_errors.h"
#include "host/services/unfinished_save_name.h"

namespace platform {

namespace {

// Directories are only walked through, never read: search permission is enough.
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Neither a symlink nor a fifo or terminal can divert or stall the loop.
constexpr int kFileFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

int32_t ConfinedDirectory::OpenFile(const MediumPath& path, int hostFlags, UniqueFd* out,
                                    StagedReplacement* staged) {
  if (path.IsRoot()) return kFileErrorIsDirectory;
  UniqueFd parent;
  int32_t error = OpenParent(path, &parent);
  if (error != kFileOK) return error;
  const std::string& name = path.Components().back();
  // One look at the name answers both whether it is a symlink and whether it exists.
  struct stat info {};
  const bool exists = ::fstatat(parent.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISLNK(info.st_mode)) return kFileErrorAccess;
  // An exclusive create of a name in use is refused before anything is
  // opened, whatever the name holds: nothing of it is touched.
  if (exists && (hostFlags & O_CREAT) != 0 && (hostFlags & O_EXCL) != 0) return kFileErrorExists;
  if (beforeOpenForTest) beforeOpenForTest();
  if (!WritesAFreshFile(hostFlags, exists)) {
    return OpenInPlace(parent.Get(), name, hostFlags, out);
  }
  return OpenStaged(std::move(parent), name, hostFlags, out, staged);
}

int32_t ConfinedDirectory::OpenInPlace(int parent, const std::string& name, int hostFlags,
                                       UniqueFd* out) {
  UniqueFd file(::openat(parent, name.c_str(), hostFlags | kFileFlags, 0644));
  if (!file.Valid()) return FileErrorFromErrno(errno);
  const int32_t error = CheckOpened(file.Get(), nullptr);
  if (error != kFileOK) return error;
  *out = std::move(file);
  return kFileOK;
}

int32_t ConfinedDirectory::OpenStaged(UniqueFd parent, const std::string& name, int hostFlags,
                                      UniqueFd* out, StagedReplacement* staged) {
  const bool exclusive = (hostFlags & O_CREAT) != 0 && (hostFlags & O_EXCL) != 0;
  mode_t mode = 0644;
  // The file it replaces must be one this open could have truncated.
  UniqueFd existing(::openat(parent.Get(), name.c_str(), (hostFlags & O_ACCMODE) | kFileFlags));
  if (existing.Valid()) {
    if (exclusive) return kFileErrorExists;
    const int32_t error = CheckOpened(existing.Get(), &mode);
    if (error != kFileOK) return error;
  } else if (errno != ENOENT || (hostFlags & O_CREAT) == 0) {
    return FileErrorFromErrno(errno);
  }
  const int temporaryFlags = (hostFlags & (O_ACCMODE | O_APPEND)) | O_CREAT | O_EXCL | kFileFlags;
  for (;;) {
    const std::string temporaryName = TemporaryName(name);
    UniqueFd file(::openat(parent.Get(), temporaryName.c_str(), temporaryFlags, mode));
    if (!file.Valid() && errno == EEXIST) continue;
    if (!file.Valid()) return FileErrorFromErrno(errno);
    (void)::fchmod(file.Get(), mode);  // the umask does not narrow a replaced file's mode
    *staged = StagedReplacement(std::move(parent), temporaryName, name, exclusive);
    *out = std::move(file);
    return kFileOK;
  }
}

bool ConfinedDirectory::WritesAFreshFile(int hostFlags, bool exists) {
  if ((hostFlags & O_ACCMODE) == O_RDONLY) return false;
  return (hostFlags & O_TRUNC) != 0 || (!exists && (hostFlags & O_CREAT) != 0);
}

int32_t ConfinedDirectory::CheckOpened(int fd, mode_t* mode) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return FileErrorFromErrno(errno);
  if (S_ISDIR(info.st_mode)) return kFileErrorIsDirectory;
  if (!S_ISREG(info.st_mode) || info.st_nlink > 1) return kFileErrorAccess;
  if (mode != nullptr) *mode = info.st_mode & 07777;
  return kFileOK;
}

std::string ConfinedDirectory::TemporaryName(const std::string& name) {
  // Hidden, tied to this process and never reused, so two writers never meet.
  return UnfinishedSaveName(name, ::getpid(), ++temporaryCount_);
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
  if (S_ISLNK(out->st_mode)) return kFileErrorAccess;
  return !S_ISDIR(out->st_mode) && out->st_nlink > 1 ? kFileErrorAccess : kFileOK;
}

std::string ConfinedDirectory::HostPath(const MediumPath& path) {
  if (absoluteRoot_.empty()) {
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
  const auto& components = path.Components();
  if (components.size() < 2) {
    UniqueFd root(::fcntl(rootFd_.Get(), F_DUPFD_CLOEXEC, 0));
    if (!root.Valid()) return FileErrorFromErrno(errno);
    *out = std::move(root);
    return kFileOK;
  }
  UniqueFd current;
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    const int from = current.Valid() ? current.Get() : rootFd_.Get();
    UniqueFd next(::openat(from, components[i].c_str(), kDirectoryFlags));
    if (!next.Valid()) return RefusalOfComponent(from, components[i], errno);
    current = std::move(next);
  }
  *out = std::move(current);
  return kFileOK;
}

int32_t ConfinedDirectory::RefusalOfComponent(int directory, const std::string& name,
                                              int openErrno) {
  // O_NOFOLLOW already kept the walk inside; this only answers a symlink with
  // "access refused" whatever the open said, as for the last component.
  struct stat info {};
  if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(info.st_mode)) {
    return kFileErrorAccess;
  }
  return FileErrorFromErrno(openErrno);
}

}  // namespace platform
