#include "host/services/staged_replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

// More earlier versions of one name than any session makes; beyond it the
// overwrite is refused rather than a run lost.
constexpr int kMostKeptVersions = 9999;

// Makes the rename itself durable. The new content is already complete under
// its name, so a folder that cannot be flushed is no reason to fail.
void FlushFolder(int folder) {
  const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return;
  (void)::fsync(readable);
  (void)::close(readable);
}

}  // namespace

StagedReplacement::StagedReplacement(UniqueFd folder, std::string temporaryName,
                                     std::string targetName, bool keepExisting)
    : folder_(std::move(folder)),
      temporaryName_(std::move(temporaryName)),
      targetName_(std::move(targetName)),
      keepExisting_(keepExisting) {}

StagedReplacement::StagedReplacement(StagedReplacement&& other) noexcept
    : folder_(std::move(other.folder_)),
      temporaryName_(std::move(other.temporaryName_)),
      targetName_(std::move(other.targetName_)),
      keepExisting_(other.keepExisting_) {}

StagedReplacement& StagedReplacement::operator=(StagedReplacement&& other) noexcept {
  if (this != &other) {
    Discard();
    folder_ = std::move(other.folder_);
    temporaryName_ = std::move(other.temporaryName_);
    targetName_ = std::move(other.targetName_);
    keepExisting_ = other.keepExisting_;
  }
  return *this;
}

bool StagedReplacement::KeepEarlier(std::string* keptName) {
  keptName->clear();
  // The folder the target is renamed in, not its path walked again: the copy
  // kept and the new file always share the folder the file was opened in.
  struct stat info {};
  if (::fstatat(folder_.Get(), targetName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT;
  }
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return true;  // nothing to keep
  for (int version = 1; version <= kMostKeptVersions; ++version) {
    const std::string candidate = targetName_ + "." + std::to_string(version);
    // RENAME_NOREPLACE: a name taken meanwhile is skipped, never overwritten.
    if (::renameat2(folder_.Get(), targetName_.c_str(), folder_.Get(), candidate.c_str(),
                    RENAME_NOREPLACE) == 0) {
      *keptName = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool StagedReplacement::Commit(UniqueFd& file, const char** failedStep) {
  int error = 0;
  if (::fsync(file.Get()) != 0) {
    error = errno;
    *failedStep = "fsync";
  } else if (!file.Close()) {
    error = errno;
    *failedStep = "close";
  } else {
    const unsigned flags = keepExisting_ ? RENAME_NOREPLACE : 0;
    if (::renameat2(folder_.Get(), temporaryName_.c_str(), folder_.Get(), targetName_.c_str(),
                    flags) != 0) {
      error = errno;
      *failedStep = "rename";
    }
  }
  if (error != 0) {
    file.Reset();
    Discard();
    errno = error;
    return false;
  }
  FlushFolder(folder_.Get());
  folder_.Reset();
  return true;
}

void StagedReplacement::Discard() {
  if (!folder_.Valid()) return;
  const int saved = errno;
  (void)::unlinkat(folder_.Get(), temporaryName_.c_str(), 0);
  folder_.Reset();
  errno = saved;
}

}  // namespace platform
