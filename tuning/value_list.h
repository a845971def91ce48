#pragma once
// Lists of whole numbers as a sweep takes them on its command line:
//   "4,8,16"      the values given
//   "4:128:x2"    4, 8, 16, ... up to 128: each value the one before times 2
//   "0:40:+10"    0, 10, 20, 30, 40 (also "0:40:10"); "1:4" steps by 1
// Items may be mixed ("0,1:8:x2"); the order is kept and repeats are dropped.
// A factor may be a decimal above 1 ("x1.5"); its values are rounded to whole
// numbers.

#include <string>
#include <vector>

namespace tools {

struct ValueRange {
  long min = 0;
  long max = 0;
  std::string what;  // how errors name the range, e.g. "degrees, the range of RFLEG_J1"
};

// At most this many values in one list, so a typing slip cannot start a
// sweep of millions of sessions.
inline constexpr size_t kMaxListValues = 10000;

// False with one line in `error` for an empty or malformed list, or a value
// outside `range`.
[[nodiscard]] bool ParseValueList(const std::string& text, ValueRange range,
                                  std::vector<long>* values, std::string* error);

}  // namespace tools
