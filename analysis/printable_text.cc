/*
 * Keeps printable ASCII, backslash included, and writes any other byte as two hex digits: a tab
 * becomes \x09.
 */
#include "analysis/printable_text.h"

#include <cstdio>

namespace tools {

std::string PrintableText(const std::string& text) {
  std::string out;
  for (unsigned char ch : text) {
    if (ch >= 0x20 && ch < 0x7f) {
      out += static_cast<char>(ch);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", ch);
      out += escaped;
    }
  }
  return out;
}

}  // namespace tools
