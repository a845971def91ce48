/*
 * Turns a joint index into its name by position in a fixed array.
 */
#include "sim/joint_names.h"

#include <array>

#include "sim/joint_table.h"

namespace robot {
namespace {

// StandAngle takes a leg whose second letter is 'F' as a front leg, so renaming a leg joint can
// change its stance.
constexpr std::array<std::string_view, kJointCount> kNames{
    "HEAD_TILT", "HEAD_PAN", "HEAD_NOD", "RFLEG_J1",  "RFLEG_J2", "RFLEG_J3",
    "LFLEG_J1",  "LFLEG_J2", "LFLEG_J3", "RRLEG_J1",  "RRLEG_J2", "RRLEG_J3",
    "LRLEG_J1",  "LRLEG_J2", "LRLEG_J3", "TAIL_TILT", "TAIL_PAN",
};

}  // namespace

std::string_view JointName(size_t jointIndex) {
  return jointIndex < kNames.size() ? kNames[jointIndex] : std::string_view();
}

}  // namespace robot
