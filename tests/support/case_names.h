#pragma once
// Names for the cases of parameterised tests. A test's name may hold only
// letters, digits and '_'; ctest lists tests by these names, so a case without
// one would be listed by its index or by the bytes of its value.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace case_names {

// For cases that carry their name in a field `name`.
template <typename Case>
std::string OwnName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.name);
}

// A signed number as part of a name: -2 is "Minus2".
inline std::string Number(long long value) {
  return value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value);
}

// Text as part of a name: letters and digits kept, signs and spaces spelled out.
inline std::string Text(const std::string& text) {
  if (text.empty()) return "Empty";
  std::string name;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += c;
    } else if (c == '-') {
      name += "Minus";
    } else if (c == '+') {
      name += "Plus";
    } else if (c == ' ') {
      name += "Space";
    } else {
      name += '_';
    }
  }
  return name;
}

}  // namespace case_names
