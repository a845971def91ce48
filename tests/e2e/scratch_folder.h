#pragma once
// A fresh folder for one session: kineta runs in it with its storage folder
// inside, so anything it writes, wherever it writes it here, shows in Tree().

#include <string>
#include <vector>

namespace e2e {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Its real path (no symlinks), as kineta reports paths inside it.
  const std::string& Path() const { return path_; }
  std::string Storage() const { return path_ + "/storage"; }
  // The host file behind a name typed at "filename > ".
  std::string DataFile(const std::string& name) const;
  // Puts a data file there before the session, as an earlier session would
  // have left it; false when it cannot be written.
  [[nodiscard]] bool PutDataFile(const std::string& name, const std::string& content) const;

  // Every entry below the folder, as sorted relative paths; symlinks not followed.
  std::vector<std::string> Tree() const;
  // The tree a session leaves when it saved exactly `names`: the medium's
  // folders, the data files and the run journal beside the medium.
  static std::vector<std::string> TreeWithDataFiles(const std::vector<std::string>& names);

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);

}  // namespace e2e
