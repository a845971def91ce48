/*
 * Checks typed values and puts the field's or option's name before whatever is wrong. The list
 * checks leave parsing to ParseValueList and add only the allowed range.
 */
#include "tuning/case_values.h"

#include "tuning/value_list.h"

namespace tools {

bool ResolveJoint(const std::string& field, const std::string& name, const LegJoint** joint,
                  std::string* error) {
  if (name.empty()) {
    *error = field + " is missing (one of " + LegJointNames() + ")";
    return false;
  }
  *joint = FindLegJoint(name);
  // For an unknown name `*joint` has become null; for an empty one it was left untouched.
  if (*joint == nullptr) {
    *error = "unknown joint '" + name + "' (one of " + LegJointNames() + ")";
    return false;
  }
  return true;
}

bool ParseGainList(const std::string& option, const std::string& text, std::vector<long>* values,
                   std::string* error) {
  std::string why;
  // `why` holds only the reason; the option and the text go before it, as in "--p 'abc': " and
  // then the reason.
  if (ParseValueList(text, {0, kMaxGainWord, "(a 16-bit gain word)"}, values, &why)) return true;
  *error = option + " '" + text + "': " + why;
  return false;
}

bool ParseTargetList(const std::string& option, const std::string& text, const LegJoint& joint,
                     std::vector<long>* values, std::string* error) {
  std::string why;
  const ValueRange range{joint.minDeg, joint.maxDeg, "degrees, the range of " + joint.name};
  if (ParseValueList(text, range, values, &why)) return true;
  *error = option + " '" + text + "': " + why;
  return false;
}

}  // namespace tools
