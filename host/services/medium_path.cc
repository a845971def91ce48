/*
 * Checks a name from the client, splits it into components, and writes those out again as a robot
 * path or a relative one. Parse fills `out` only on success, so a refused name leaves it as it
 * was. Both output forms are rebuilt from the components.
 */
#include "host/services/medium_path.h"

#include <cstring>

#include "host/services/file_service_errors.h"
#include "wire/file_service_records.h"

namespace platform {

namespace {

constexpr char kMediumRoot[] = "/RM";
constexpr char kNamePunctuation[] = "$&#{}~%'()-@^`!_/.";

bool IsNameCharacter(char c) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  const bool digit = c >= '0' && c <= '9';
  // strchr also finds the string's closing zero, so without the test an embedded zero would pass
  // as punctuation.
  return letter || digit || (c != '\0' && std::strchr(kNamePunctuation, c) != nullptr);
}

}  // namespace

int32_t MediumPath::Parse(const std::string& name, MediumPath* out) {
  if (name.empty()) return kFileErrorNotFound;
  if (name.size() >= file_wire::kNameSize) return kFileErrorNameTooLong;
  for (const char c : name) {
    if (!IsNameCharacter(c)) return kFileErrorBadName;
  }
  const size_t rootLength = sizeof(kMediumRoot) - 1;
  // The root must end the name or be followed by a slash: "/RM" and "/RM/A" pass, "/RMX" does not.
  if (name.compare(0, rootLength, kMediumRoot) != 0 ||
      (name.size() > rootLength && name[rootLength] != '/')) {
    return kFileErrorAccess;
  }
  MediumPath path;
  size_t start = rootLength;
  while (start < name.size()) {
    // `start` sits on a slash. In "/RM/A//B" it goes 3, 5, 6, giving "A", an empty component that
    // is dropped, and "B".
    const size_t slash = name.find('/', start + 1);
    const size_t end = slash == std::string::npos ? name.size() : slash;
    const std::string component = name.substr(start + 1, end - start - 1);
    if (component == "..") return kFileErrorAccess;
    if (!component.empty() && component != ".") path.components_.push_back(component);
    start = end;
  }
  *out = std::move(path);
  return kFileOK;
}

std::string MediumPath::RobotPath() const {
  std::string path = kMediumRoot;
  for (const std::string& component : components_) path += "/" + component;
  return path;
}

std::string MediumPath::RelativePath() const {
  std::string path;
  for (const std::string& component : components_) {
    if (!path.empty()) path += "/";
    path += component;
  }
  return path;
}

}  // namespace platform
