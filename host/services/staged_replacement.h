#pragma once
// A file written under a temporary name in its target's folder and renamed
// over the target only once every byte is on the medium, so the target holds
// either its earlier content or the whole new one, never a part of either.
// Dropped without a successful Commit, the temporary file is removed.

#include <string>

#include "host/services/unique_fd.h"

namespace platform {

class StagedReplacement {
 public:
  StagedReplacement() = default;
  // `folder` is a descriptor of the folder that holds both names.
  StagedReplacement(UniqueFd folder, std::string temporaryName, std::string targetName,
                    bool keepExisting);
  StagedReplacement(StagedReplacement&& other) noexcept;
  StagedReplacement& operator=(StagedReplacement&& other) noexcept;
  StagedReplacement(const StagedReplacement&) = delete;
  StagedReplacement& operator=(const StagedReplacement&) = delete;
  ~StagedReplacement() { Discard(); }

  bool Active() const { return folder_.Valid(); }
  // False for an exclusive create, which fails rather than replace a file.
  bool MayReplace() const { return !keepExisting_; }
  // Before Commit: the target, if it is a regular file with content, is
  // renamed to the first free "NAME.1", "NAME.2" ... in the same folder, whose
  // name goes to `keptName` (left empty when there was nothing to keep). False
  // with errno set when it could not be kept (EEXIST: every number is taken).
  [[nodiscard]] bool KeepEarlier(std::string* keptName);
  // Flushes `file` (the temporary file's descriptor) to the medium, closes it
  // and renames the temporary file over the target. On failure `failedStep`
  // names the step ("fsync", "close", "rename"), errno says why, and the
  // temporary file is gone while the target is as it was.
  [[nodiscard]] bool Commit(UniqueFd& file, const char** failedStep);
  // Removes the temporary file; the target is left alone.
  void Discard();

 private:
  UniqueFd folder_;
  std::string temporaryName_;
  std::string targetName_;
  bool keepExisting_ = false;  // an exclusive create never replaces a file
};

}  // namespace platform
