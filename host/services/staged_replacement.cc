#include "host/services/staged_replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/services/medium_sync.h"

namespace platform {

namespace {

// More earlier versions of one name than any session makes; beyond it the
// overwrite is refused rather than a run lost.
constexpr int kMostKeptVersions = 9999;

// Errors of a link(2) that say the medium has no hard links, not that the
// name is taken or the disk failed.
bool MeansNoHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK ||
         error == EXDEV;
}

std::string Numbered(const std::string& name, int version) {
  return name + "." + std::to_string(version);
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
      linkedName_(std::move(other.linkedName_)),
      keepExisting_(other.keepExisting_),
      keepByRename_(other.keepByRename_) {}

StagedReplacement& StagedReplacement::operator=(StagedReplacement&& other) noexcept {
  if (this != &other) {
    Discard();
    folder_ = std::move(other.folder_);
    temporaryName_ = std::move(other.temporaryName_);
    targetName_ = std::move(other.targetName_);
    linkedName_ = std::move(other.linkedName_);
    keepExisting_ = other.keepExisting_;
    keepByRename_ = other.keepByRename_;
  }
  return *this;
}

bool StagedReplacement::Seal(UniqueFd& file, const char** failedStep) {
  if (!SyncToMedium(file.Get())) {
    *failedStep = "fsync";
    const int error = errno;
    file.Reset();
    errno = error;
    return false;
  }
  if (!file.Close()) {
    *failedStep = "close";
    return false;
  }
  // The hidden name too, before the journal names the bytes it holds: a
  // journal line must never outlive a stop of the machine without its file.
  if (!SyncFolder(folder_.Get())) {
    *failedStep = "fsync of the folder";
    return false;
  }
  return true;
}

bool StagedReplacement::KeepEarlier(std::string* keptName) {
  keptName->clear();
  // The folder the file was opened in, not its path walked again: the copy
  // kept and the new file always share it.
  struct stat info {};
  if (::fstatat(folder_.Get(), targetName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT;
  }
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return true;  // nothing to keep
  for (int version = 1; version <= kMostKeptVersions; ++version) {
    const std::string candidate = Numbered(targetName_, version);
    // A second name, so the earlier file keeps its own until the new one
    // takes it in one rename; a name taken meanwhile is skipped, never reused.
    if (::linkat(folder_.Get(), targetName_.c_str(), folder_.Get(), candidate.c_str(), 0) == 0) {
      linkedName_ = candidate;
      *keptName = candidate;
      return true;
    }
    if (errno == EEXIST) continue;
    if (!MeansNoHardLinks(errno)) return false;
    keepByRename_ = true;
    return true;  // the name is chosen at Commit, when the file moves aside
  }
  errno = EEXIST;
  return false;
}

bool StagedReplacement::MoveEarlierAside(std::string* keptName) {
  for (int version = 1; version <= kMostKeptVersions; ++version) {
    const std::string candidate = Numbered(targetName_, version);
    if (::renameat2(folder_.Get(), targetName_.c_str(), folder_.Get(), candidate.c_str(),
                    RENAME_NOREPLACE) == 0) {
      *keptName = candidate;
      return true;
    }
    if (errno == ENOENT) return true;  // gone meanwhile: nothing to keep
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool StagedReplacement::Commit(std::string* keptName, const char** failedStep) {
  std::string movedAside;
  if (keepByRename_ && !MoveEarlierAside(&movedAside)) {
    *failedStep = "keeping the earlier file";
    const int error = errno;
    Discard();
    errno = error;
    return false;
  }
  const unsigned flags = keepExisting_ ? RENAME_NOREPLACE : 0;
  if (::renameat2(folder_.Get(), temporaryName_.c_str(), folder_.Get(), targetName_.c_str(),
                  flags) != 0) {
    *failedStep = "rename";
    const int error = errno;
    if (!movedAside.empty()) {
      (void)::renameat2(folder_.Get(), movedAside.c_str(), folder_.Get(), targetName_.c_str(),
                        RENAME_NOREPLACE);
    }
    Discard();
    errno = error;
    return false;
  }
  if (!movedAside.empty()) *keptName = movedAside;
  linkedName_.clear();  // now the earlier file's only name
  // Makes the rename itself durable. The new content is already complete
  // under its name, so a folder that cannot be flushed is no reason to fail.
  (void)SyncFolder(folder_.Get());
  folder_.Reset();
  return true;
}

void StagedReplacement::Discard() {
  if (!folder_.Valid()) return;
  const int saved = errno;
  (void)::unlinkat(folder_.Get(), temporaryName_.c_str(), 0);
  if (!linkedName_.empty()) (void)::unlinkat(folder_.Get(), linkedName_.c_str(), 0);
  linkedName_.clear();
  folder_.Reset();
  errno = saved;
}

}  // namespace platform
