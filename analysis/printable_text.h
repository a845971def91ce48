#pragma once
// Text from outside (a typed value, a line of a data file) as an error quotes
// it: control characters and bytes above 0x7e written \xNN, so one error stays
// one line whatever was typed.

#include <string>

namespace tools {

std::string PrintableText(const std::string& text);

}  // namespace tools
