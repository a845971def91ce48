/*
 * Constant per-joint data that the set-up, command and dialogue code reads by joint index. A row's
 * position is its only link to a joint, so a row moved in one table must move in the others too.
 */
#include "app/joint_tables.h"

namespace limb {

const char* const kJointLocators[kJointCount] = {
    "PRM:/r1/c1-Joint2:11", "PRM:/r1/c1/c2-Joint2:12", "PRM:/r1/c1/c2/c3-Joint2:13",
    "PRM:/r4/c1-Joint2:41", "PRM:/r4/c1/c2-Joint2:42", "PRM:/r4/c1/c2/c3-Joint2:43",
    "PRM:/r2/c1-Joint2:21", "PRM:/r2/c1/c2-Joint2:22", "PRM:/r2/c1/c2/c3-Joint2:23",
    "PRM:/r5/c1-Joint2:51", "PRM:/r5/c1/c2-Joint2:52", "PRM:/r5/c1/c2/c3-Joint2:53",
    "PRM:/r3/c1-Joint2:31", "PRM:/r3/c1/c2-Joint2:32", "PRM:/r3/c1/c2/c3-Joint2:33",
    "PRM:/r6/c1-Joint2:61", "PRM:/r6/c2-Joint2:62",
};

// Line i must describe joint i + 3, because AskJointIndex adds kMenuJointOffset to the typed
// number: 4 gives joint 7, whose locator is r2/c1/c2.
const char* const kMenuLines[kMenuJointCount] = {
    "[ 0]  RFLEG_J1\n", "[ 1]  RFLEG_J2\n", "[ 2]  RFLEG_J3\n", "[ 3]  LFLEG_J1\n",
    "[ 4]  LFLEG_J2\n", "[ 5]  LFLEG_J3\n", "[ 6]  RRLEG_J1\n", "[ 7]  RRLEG_J2\n",
    "[ 8]  RRLEG_J3\n", "[ 9]  LRLEG_J1\n", "[10]  LRLEG_J2\n", "[11]  LRLEG_J3\n",
};

const double kFirstPosture[kJointCount] = {0,    0,  40, 120,  90, 30, 120, 90, 30,
                                           -120, 70, 30, -120, 70, 30, 0,   0};

// MoveToSecondPosture spreads the difference from kFirstPosture over 24 steps, so joint 3 goes
// from 120 to 59 by about -2.54 degrees a step.
const double kSecondPosture[kJointCount] = {0,    0, 0,   59,   0, 30,  59, 0, 30,
                                            -119, 4, 122, -119, 4, 122, 0,  0};

namespace {
constexpr GainRow kLegFirst{true, 16, 4, 1, 14, 2, 15};
constexpr GainRow kLegSecond{true, 10, 4, 1, 14, 2, 15};
constexpr GainRow kLegThird{true, 16, 4, 1, 14, 2, 15};
// With present false, SetDefaultGains skips the joint, so these zeros never reach the robot.
constexpr GainRow kNone{false, 0, 0, 0, 0, 0, 0};
}  // namespace

const GainRow kDefaultGains[kJointCount] = {
    {true, 10, 4, 2, 14, 2, 15},
    {true, 8, 2, 4, 14, 2, 15},
    {true, 10, 8, 12, 14, 2, 15},
    kLegFirst,
    kLegSecond,
    kLegThird,  // right front
    kLegFirst,
    kLegSecond,
    kLegThird,  // left front
    kLegFirst,
    kLegSecond,
    kLegThird,  // right rear
    kLegFirst,
    kLegSecond,
    kLegThird,  // left rear
    kNone,
    kNone,
};

}  // namespace limb
