#pragma once
// How deep a robot description nests, measured before the TOML parser sees
// it. The parser recurses once per part of a dotted key and per table it
// builds from one ("[a.a.a ...]", "a.a.a ... = 1", the same inside an inline
// table), without a bound of its own, so a file of a few tens of kilobytes
// can overflow the stack. A description needs five levels
// ("[joint.RFLEG_J1]" and "gains = { p = 16 }"); anything far deeper is not
// one and is refused here.
//
// Depth counts each part of a table header's name (one more for an array of
// tables "[[...]]"), each part of a key and each array or inline table a
// value opens, along the path from the file's top to the deepest value.

#include <string_view>

namespace robot {

inline constexpr int kMaxDescriptionDepth = 32;

// The number of the first line where the depth passes `maxDepth`, or 0.
// Quoted keys and strings (single-line and multi-line) and comments are
// skipped as the parser skips them; text that is not TOML at all is left
// for the parser to refuse.
int TooDeepLine(std::string_view text, int maxDepth = kMaxDescriptionDepth);

}  // namespace robot
