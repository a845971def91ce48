#include "cli/data_file_lookup.h"

#include <filesystem>
#include <system_error>

#include "analysis/printable_text.h"

namespace tools {
namespace {

bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

}  // namespace

std::string StorageDataFolder(const std::string& storageDir) {
  return storageDir + "/KINETA/MW/DATA/P";
}

bool FindDataFile(const std::string& argument, const std::string& storageDir, std::string* path,
                  std::string* error) {
  // A path (or an empty name) is the user's own: the reader says what is wrong
  // with it, as it always has.
  const bool bareName = !argument.empty() && argument.find('/') == std::string::npos;
  if (!bareName || Exists(argument)) {
    *path = argument;
    return true;
  }
  const std::string stored = StorageDataFolder(storageDir) + "/" + argument;
  if (Exists(stored)) {
    *path = stored;
    return true;
  }
  *error = "neither ./" + PrintableText(argument) + " nor " + PrintableText(stored) + " exists";
  return false;
}

}  // namespace tools
