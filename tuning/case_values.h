#pragma once
// The values of one test case as every way of starting one checks them
// (`kineta sweep`, `kineta tune`, the web page's forms): each check gives one
// line that names the field and what is wrong, so a bad value is refused the
// same way wherever it is typed.

#include <string>
#include <vector>

#include "tuning/leg_joint.h"

namespace tools {

// The gain words are 16-bit.
inline constexpr long kMaxGainWord = 65535;

// `field` names the joint in errors ("--joint", or "joint" on the page).
[[nodiscard]] bool ResolveJoint(const std::string& field, const std::string& name,
                                const LegJoint** joint, std::string* error);
// `option` names the list in errors ("--p").
[[nodiscard]] bool ParseGainList(const std::string& option, const std::string& text,
                                 std::vector<long>* values, std::string* error);
// Whole degrees within the joint's mechanical range.
[[nodiscard]] bool ParseTargetList(const std::string& option, const std::string& text,
                                   const LegJoint& joint, std::vector<long>* values,
                                   std::string* error);

}  // namespace tools
