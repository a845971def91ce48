#include "tuning/work_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tools {

namespace fs = std::filesystem;

WorkFolder::WorkFolder(const std::string& parent, std::string* error) {
  std::error_code ec;
  const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : fs::path(parent);
  std::string pattern = (fs::absolute(base, ec) / ".kineta-sessions-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    *error = "cannot make a work folder in " + base.string() + ": " + std::strerror(errno);
    return;
  }
  path_ = buffer.data();
}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace tools
