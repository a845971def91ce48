/*
 * Copies text between single quotes, closing and reopening them around each quote inside: a'b
 * becomes 'a'\''b'.
 */
#include "tuning/shell_quote.h"

namespace tools {

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) {
    if (ch == '\'') {
      quoted += "'\\''";
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

}  // namespace tools
