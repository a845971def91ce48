#pragma once
// The names an operator knows the joints by, in JointTable()'s order: the
// tuning tool's menu names for the twelve leg joints, plain names for the head
// and the tail, which the menu does not offer.

#include <cstddef>
#include <string_view>

namespace robot {

// "RFLEG_J1" for joint 3; "" for an index out of range.
std::string_view JointName(size_t jointIndex);

}  // namespace robot
