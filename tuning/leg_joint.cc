/*
 * Builds a table of the leg joints once, on first use, from the menu names here and the ranges and
 * gains of robot::JointTable(). Both lookups scan it in menu order and hand out pointers into it,
 * and LegJointNames joins its names for messages.
 */
#include "tuning/leg_joint.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "sim/joint_table.h"

namespace tools {
namespace {

// The menu lists the legs in the robot's own order; its index plus 3 is the
// joint index (the three joints of chain r1 come first).
constexpr const char* kMenuNames[] = {"RFLEG_J1", "RFLEG_J2", "RFLEG_J3", "LFLEG_J1",
                                      "LFLEG_J2", "LFLEG_J3", "RRLEG_J1", "RRLEG_J2",
                                      "RRLEG_J3", "LRLEG_J1", "LRLEG_J2", "LRLEG_J3"};
constexpr int kFirstLegJoint = 3;

// Rounds to the nearest degree, halves away from zero: 1.0 rad is 57.296 degrees and gives 57.
int WholeDegrees(double radians) {
  return static_cast<int>(std::lround(radians * 180.0 / std::numbers::pi));
}

std::vector<LegJoint> BuildLegJoints() {
  std::vector<LegJoint> joints;
  for (int menu = 0; menu < static_cast<int>(std::size(kMenuNames)); ++menu) {
    // LFLEG_J1 is menu entry 3, so its joint index is 3 + 3 = 6.
    const int index = menu + kFirstLegJoint;
    const robot::JointDefinition& definition = robot::JointTable()[static_cast<size_t>(index)];
    const robot::JointGains& g = definition.defaultGains;
    joints.push_back({kMenuNames[menu],
                      menu,
                      index,
                      WholeDegrees(definition.range.minAngle),
                      WholeDegrees(definition.range.maxAngle),
                      {g.p, g.i, g.d, g.pShift, g.iShift, g.dShift}});
  }
  return joints;
}

const std::vector<LegJoint>& LegJoints() {
  // Never changed after it is built, so the pointers the lookups return stay valid until the
  // program exits.
  static const std::vector<LegJoint> joints = BuildLegJoints();
  return joints;
}

}  // namespace

const LegJoint* FindLegJoint(const std::string& name) {
  for (const LegJoint& joint : LegJoints()) {
    if (joint.name == name) return &joint;
  }
  return nullptr;
}

const LegJoint* LegJointOfIndex(int jointIndex) {
  for (const LegJoint& joint : LegJoints()) {
    if (joint.jointIndex == jointIndex) return &joint;
  }
  return nullptr;
}

std::string LegJointNames() {
  std::string names;
  for (const LegJoint& joint : LegJoints()) names += (names.empty() ? "" : ", ") + joint.name;
  return names;
}

}  // namespace tools
