/*
 * Gives each test its own temporary directory, removed with the object, and builds the paths of
 * the data files inside it. Tree lists what is really there and TreeWithDataFiles what a run
 * should leave; both sort relative paths, so they compare directly.
 */
#include "tests/e2e/scratch_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDataFolder = "storage/KINETA/MW/DATA/P";

}  // namespace

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "kineta-e2e-XXXXXX").string();
  // On failure path_ stays empty, which the destructor takes as nothing to remove.
  if (mkdtemp(pattern.data()) == nullptr) return;
  path_ = fs::canonical(pattern).string();
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

std::string ScratchFolder::DataFile(const std::string& name) const {
  return path_ + "/" + kDataFolder + "/" + name;
}

bool ScratchFolder::PutDataFile(const std::string& name, const std::string& content) const {
  std::error_code error;
  std::filesystem::create_directories(path_ + "/" + kDataFolder, error);
  std::ofstream file(DataFile(name));
  file << content;
  return !error && file.good();
}

std::vector<std::string> ScratchFolder::Tree() const {
  std::vector<std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    entries.push_back(fs::relative(it->path(), path_).string());
  }
  // Directory iteration has no defined order.
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<std::string> ScratchFolder::TreeWithDataFiles(const std::vector<std::string>& names) {
  std::vector<std::string> entries = {"storage", "storage/KINETA", "storage/KINETA/MW",
                                      "storage/KINETA/MW/DATA", kDataFolder};
  for (const auto& name : names) entries.push_back(std::string(kDataFolder) + "/" + name);
  // kineta's journal of saved runs lives beside the medium, not on it.
  if (!names.empty()) entries.emplace_back("storage.journal");
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A file that cannot be opened reads as an empty string, just like an empty file, so callers
// cannot tell the two apart.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace e2e
