/*
 * Builds the hidden name of a save in progress and takes such a name apart again. Parsing works
 * from the right-hand end, so a target with dots of its own comes back whole.
 */
#include "host/services/unfinished_save_name.h"

#include <cstdlib>

namespace platform {
namespace {

constexpr char kSuffix[] = ".partial";
constexpr size_t kSuffixLength = sizeof(kSuffix) - 1;

bool AllDigits(const std::string& text) {
  // Eighteen digits fit a signed 64-bit number, so the later strtoll cannot overflow.
  if (text.empty() || text.size() > 18) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string UnfinishedSaveName(const std::string& target, pid_t writer, uint64_t serial) {
  return "." + target + "." + std::to_string(writer) + "-" + std::to_string(serial) + kSuffix;
}

bool ParseUnfinishedSaveName(const std::string& name, UnfinishedSave* out) {
  if (name.size() <= 1 + kSuffixLength || name[0] != '.') return false;
  if (name.compare(name.size() - kSuffixLength, kSuffixLength, kSuffix) != 0) return false;
  const std::string middle = name.substr(1, name.size() - 1 - kSuffixLength);  // NAME.PID-N
  // The last dot separates the tag: ".a.b.12-3.partial" leaves "a.b.12-3", giving target "a.b" and
  // tag "12-3".
  const size_t dot = middle.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string tag = middle.substr(dot + 1);
  const size_t dash = tag.find('-');
  if (dash == std::string::npos) return false;
  const std::string pid = tag.substr(0, dash);
  if (!AllDigits(pid) || !AllDigits(tag.substr(dash + 1))) return false;
  const long long writer = std::strtoll(pid.c_str(), nullptr, 10);
  // Checked before the cast, which must not change the value.
  if (writer <= 0 || writer > 0x7fffffff) return false;
  out->target = middle.substr(0, dot);
  out->writer = static_cast<pid_t>(writer);
  return true;
}

}  // namespace platform
