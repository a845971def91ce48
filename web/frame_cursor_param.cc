/*
 * Turns the digits into a number by hand, and writes `after` only once every character has passed.
 */
#include "web/frame_cursor_param.h"

namespace web {

bool ParseFrameCursor(std::string_view text, uint64_t* after) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  *after = value;
  return true;
}

}  // namespace web
