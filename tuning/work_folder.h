#pragma once
// A private folder for the sessions of one sweep or search, removed with
// everything in it when the object goes.
//
// Its files are scratch, read once and removed: on a disk every session's
// durable save waits for the file system's journal, which all the sessions
// running at once share, so the more of them run, the more each waits.
// Without a parent of the caller's choosing the folder therefore goes to the
// memory file system at /dev/shm, unless TMPDIR names a temporary folder or
// /dev/shm is no memory file system with room to spare; then it goes to the
// temporary folder.

#include <string>

namespace tools {

class WorkFolder {
 public:
  // Made inside `parent` (when empty, ScratchParent()). Valid() is false,
  // with a reason in `error`, when it cannot be made.
  explicit WorkFolder(const std::string& parent, std::string* error);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  bool Valid() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Where a work folder goes when its caller names no parent.
std::string ScratchParent();

}  // namespace tools
