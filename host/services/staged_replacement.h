#pragma once
// A file written under a hidden temporary name in its target's folder that
// takes the target's name only once it is complete, so the name holds either
// its earlier content or the whole new one at every instant, whenever the
// process is killed. A save goes through these steps, in this order:
//   1. Seal: the temporary file is flushed to the medium and closed, and the
//      folder is flushed, so its hidden name is on the medium too.
//   2. KeepEarlier: the earlier file gets a second name "NAME.k" (a hard
//      link), and still has its own.
//   3. (the caller records the save: the run journal, see file_service.h)
//   4. Commit: the temporary file is renamed over the target in one step,
//      and the folder is flushed.
// A kill between any two steps leaves the earlier file under its name and the
// new one complete or absent beside it; what to make of that at the next start
// is in analysis/unfinished_saves.h. On a medium without hard links the earlier
// file is renamed aside in step 4 instead, just before the new one comes in.
// Dropped without a successful Commit, the temporary file is removed and a
// second name given in step 2 taken back.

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
  const std::string& TemporaryName() const { return temporaryName_; }

  // Flushes `file` (the temporary file's descriptor) to the medium, closes it
  // and flushes the folder. False with errno, and `failedStep` ("fsync",
  // "close", "fsync of the folder").
  [[nodiscard]] bool Seal(UniqueFd& file, const char** failedStep);
  // The target, if it is a regular file with content, gets the first free
  // "NAME.1", "NAME.2" ... in the same folder as a second name, which goes to
  // `keptName` (left empty when there was nothing to keep). False with errno
  // set when it could not be kept (EEXIST: every number is taken).
  [[nodiscard]] bool KeepEarlier(std::string* keptName);
  // Renames the temporary file over the target and flushes the folder. On
  // failure `failedStep` names the step ("keeping the earlier file",
  // "rename"), errno says why, and the target is as it was. `keptName` gets
  // the name the earlier file was renamed to, where it was renamed aside.
  [[nodiscard]] bool Commit(std::string* keptName, const char** failedStep);
  // Removes the temporary file and any second name KeepEarlier gave; the
  // target is left alone.
  void Discard();

 private:
  // The earlier file renamed to the first free numbered name (a medium
  // without hard links).
  [[nodiscard]] bool MoveEarlierAside(std::string* keptName);

  UniqueFd folder_;
  std::string temporaryName_;
  std::string targetName_;
  std::string linkedName_;     // the second name KeepEarlier gave, until Commit
  bool keepExisting_ = false;  // an exclusive create never replaces a file
  bool keepByRename_ = false;  // no hard links here: rename aside at Commit
};

}  // namespace platform
