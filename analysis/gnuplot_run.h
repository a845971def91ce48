#pragma once
// Runs gnuplot on a script that writes `output`: gnuplot found on PATH, no
// shell involved, the script on its input, its stdout sent nowhere.

#include <string>

namespace tools {

// False with one line when gnuplot cannot be run, fails, or writes no `output`.
[[nodiscard]] bool RunGnuplot(const std::string& script, const std::string& output,
                              std::string* error);

// gnuplot single-quoted string: only the quote itself needs doubling; line
// breaks become spaces.
std::string GnuplotQuote(const std::string& text);

}  // namespace tools
