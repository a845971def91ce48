#include "web/data_file_name.h"

#include <cstring>

#include "wire/file_service_records.h"

namespace web {
namespace {

// A medium path, the data folder's included, is shorter than the file
// service's name field: longer names could never have been written there.
constexpr std::string_view kDataFolder = "/RM/KINETA/MW/DATA/P/";
constexpr size_t kLongestName = file_wire::kNameSize - 1 - kDataFolder.size();
constexpr const char* kAllowedMarks = "$&#{}~%'()-@^`!_.";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Allowed(char c) {
  const bool letterOrDigit =
      (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return letterOrDigit || (c != '\0' && std::strchr(kAllowedMarks, c) != nullptr);
}

// Percent-decodes one path segment; false for a broken escape.
bool Decode(std::string_view raw, std::string* out) {
  out->clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out->push_back(raw[i]);
      continue;
    }
    if (i + 2 >= raw.size()) return false;
    const int high = HexValue(raw[i + 1]);
    const int low = HexValue(raw[i + 2]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

}  // namespace

bool ParseDataFileName(std::string_view raw, std::string* name) {
  // "/" and "\" are refused raw and encoded alike, as are queries and fragments.
  std::string decoded;
  if (raw.empty() || !Decode(raw, &decoded)) return false;
  if (decoded.empty() || decoded.size() > kLongestName) return false;
  if (decoded == "." || decoded == "..") return false;
  for (const char c : decoded) {
    if (!Allowed(c)) return false;
  }
  for (const char c : raw) {
    if (c == '?' || c == '#' || c == '/') return false;
  }
  *name = decoded;
  return true;
}

}  // namespace web
