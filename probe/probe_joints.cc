/*
 * Holds the per-joint tables and the lookup that turns a typed name into the index they share. Row
 * j means the same joint in each table, so a joint added or moved in one must be added or moved in
 * all. The dialogue takes default gains from here, and the amplitude check takes the stops.
 */
#include "probe/probe_joints.h"

#include <cstring>

namespace probe {

const char* const kJointLocators[kJointCount] = {
    "PRM:/r1/c1-Joint2:11", "PRM:/r1/c1/c2-Joint2:12", "PRM:/r1/c1/c2/c3-Joint2:13",
    "PRM:/r4/c1-Joint2:41", "PRM:/r4/c1/c2-Joint2:42", "PRM:/r4/c1/c2/c3-Joint2:43",
    "PRM:/r2/c1-Joint2:21", "PRM:/r2/c1/c2-Joint2:22", "PRM:/r2/c1/c2/c3-Joint2:23",
    "PRM:/r5/c1-Joint2:51", "PRM:/r5/c1/c2-Joint2:52", "PRM:/r5/c1/c2/c3-Joint2:53",
    "PRM:/r3/c1-Joint2:31", "PRM:/r3/c1/c2-Joint2:32", "PRM:/r3/c1/c2/c3-Joint2:33",
    "PRM:/r6/c1-Joint2:61", "PRM:/r6/c2-Joint2:62",
};

// Matched exactly against the operator's answer, and shown in prompts and messages.
const char* const kJointNames[kJointCount] = {
    "HEAD_TILT", "HEAD_PAN", "HEAD_NOD", "RFLEG_J1",  "RFLEG_J2", "RFLEG_J3",
    "LFLEG_J1",  "LFLEG_J2", "LFLEG_J3", "RRLEG_J1",  "RRLEG_J2", "RRLEG_J3",
    "LRLEG_J1",  "LRLEG_J2", "LRLEG_J3", "TAIL_TILT", "TAIL_PAN",
};

const double kStandPosture[kJointCount] = {0,    0, 0,   59,   0, 30,  59, 0, 30,
                                           -119, 4, 122, -119, 4, 122, 0,  0};

namespace {
// Front and rear legs share these three rows; only the second joint differs, with a pgain of 10
// instead of 16.
constexpr GainRow kLegFirst{true, 16, 4, 1, 14, 2, 15};
constexpr GainRow kLegSecond{true, 10, 4, 1, 14, 2, 15};
constexpr GainRow kLegThird{true, 16, 4, 1, 14, 2, 15};
// The tail is left limp by the posture; probed, it gets the gains of the
// joints its servo is calibrated like.
constexpr GainRow kTail{false, 16, 4, 1, 14, 2, 15};
}  // namespace

const GainRow kDefaultGains[kJointCount] = {
    {true, 10, 4, 2, 14, 2, 15},
    {true, 8, 2, 4, 14, 2, 15},
    {true, 10, 8, 12, 14, 2, 15},
    kLegFirst,
    kLegSecond,
    kLegThird,
    kLegFirst,
    kLegSecond,
    kLegThird,
    kLegFirst,
    kLegSecond,
    kLegThird,
    kLegFirst,
    kLegSecond,
    kLegThird,
    kTail,
    kTail,
};

// Together with the held angle these limit the amplitude: LRLEG_J3, held at 122 deg with a stop at
// 130, allows at most 8 deg.
const JointRange kJointRanges[kJointCount] = {
    {-80.0, 45.0},  {-90.0, 90.0},   {-20.0, 50.0},   {-130.0, 130.0}, {-15.0, 100.0},
    {-30.0, 130.0}, {-130.0, 130.0}, {-15.0, 100.0},  {-30.0, 130.0},  {-130.0, 130.0},
    {-15.0, 100.0}, {-30.0, 130.0},  {-130.0, 130.0}, {-15.0, 100.0},  {-30.0, 130.0},
    {-25.0, 25.0},  {-45.0, 45.0},
};

// Case counts: "head_pan" gives -1, which callers must test before indexing a table.
int JointIndexOf(const char* name) {
  for (int j = 0; j < kJointCount; ++j) {
    if (std::strcmp(name, kJointNames[j]) == 0) return j;
  }
  return -1;
}

}  // namespace probe
