#pragma once
// A private folder for the sessions of one sweep or search, removed with
// everything in it when the object goes.

#include <string>

namespace tools {

class WorkFolder {
 public:
  // Made inside `parent` (the system's temporary folder when empty). Valid()
  // is false, with a reason in `error`, when it cannot be made.
  explicit WorkFolder(const std::string& parent, std::string* error);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  bool Valid() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tools
