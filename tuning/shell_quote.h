#pragma once
// Quoting for POSIX shell command lines.

#include <string>

namespace tools {

// One shell word that stands for exactly `text`, whatever it holds: single
// quotes around it, each quote inside written as '\''.
std::string ShellQuote(const std::string& text);

}  // namespace tools
