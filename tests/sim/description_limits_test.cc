// The values a description may give: every number key is refused outside the
// range where it means something, at both ends, with the file, the line, the
// key and the allowed range; just inside each end it is taken. Relations
// between two keys are checked with the two equal, on the side each allows.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/robot_description_reader.h"
#include "tests/support/case_names.h"

namespace robot {
namespace {

// Checks the bounds the description reader puts on its values, by handing it tiny descriptions and
// comparing what it says. A table of numeric limits is run through one loop that tries each end of
// a range, a little inside and a little outside. A second, parameterised table lists single texts
// with the exact error expected, for integers, ranges and relations between two keys. Both start
// from the default description, so a text names only the key under test and the rest keeps its
// default. An empty error stands for a value that was taken.
struct Limit {
  const char* table;  // "servo", "leg" or a joint's table
  const char* key;
  const char* unit;
  double least;
  // False for quantities that must be above `least`, such as a mass, where 0 itself is refused.
  bool leastIncluded;
  // The upper end has no such flag because it is allowed for every key in the table.
  double most;
};

// A new row needs the unit spelled exactly as the reader prints it, since the loop looks for it in
// the error text.
constexpr Limit kLimits[] = {
    {"servo", "stall_torque", "N·m", 0, false, 1000},
    {"servo", "no_load_speed", "rad/s", 0, false, 10000},
    {"servo", "viscous_friction", "N·m·s/rad", 0, true, 1000},
    {"servo", "backlash", "degrees", 0, true, 10},
    {"servo", "stall_current", "A", 0, false, 1000},
    {"servo", "current_limit", "A", 0, false, 1000},
    {"servo", "encoder_noise", "counts", 0, true, 100},
    {"servo", "p_scale", "duty per rad", 0, true, 1e9},
    {"servo", "i_scale", "duty per rad·s", 0, true, 1e9},
    {"servo", "d_scale", "duty per rad/s", 0, true, 1e9},
    {"servo", "derivative_filter", "s", 0.0001, true, 1},
    {"leg", "upper_mass", "kg", 0, false, 1000},
    {"leg", "lower_mass", "kg", 0, false, 1000},
    {"joint.TAIL_TILT", "gravity_torque", "N·m", 0, true, 1000},
    {"spread", "torque_constant", "share", 0, true, 0.5},
    {"spread", "friction", "share", 0, true, 0.5},
    {"spread", "backlash", "share", 0, true, 0.5},
    {"spread", "sensor_offset", "counts", 0, true, 100},
    {"supply", "sag_per_ampere", "share per A", 0, true, 0.1},
    {"supply", "lowest", "share", 0.1, true, 1},
    {"timing", "late_frames", "share", 0, true, 0.5},
    {"timing", "dropped_frames", "share", 0, true, 0.5},
};

// Seventeen significant digits are enough for a double to survive the trip through text, so a
// value meant to lie exactly on a limit is read back as that limit.
std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A value of `key` and whether the reader takes it; on refusal, its one line.
std::string Refusal(const std::string& table, const std::string& key, const std::string& value) {
  // Starts from a full set of defaults each time, so an earlier value cannot affect this one.
  RobotDescription description = DefaultRobotDescription();
  std::string error;
  const std::string text = "[" + table + "]\n" + key + " = " + value + "\n";
  // The reader's result decides, not the text: "" is returned whenever the value was taken. A
  // refusal that came without a message would look the same.
  return ReadRobotDescription(text, "my.toml", description, error) ? "" : error;
}

std::string Prefix(const Limit& limit) {
  return "my.toml:2: " + std::string(limit.table) + "." + limit.key + ": ";
}

TEST(DescriptionLimits, EveryNumberIsTakenInsideItsRangeAndRefusedBeyondEitherEnd) {
  for (const Limit& limit : kLimits) {
    SCOPED_TRACE(limit.key);
    // A millionth of the upper end, so the step suits the key: 0.0001 for a limit of 100, 1000 for
    // one of 1e9. It must stay smaller than the range itself, or the value just above the lower
    // end would fall outside.
    const double step = limit.most * 1e-6;
    // The upper end is taken, anything beyond it refused with the range.
    EXPECT_EQ(Refusal(limit.table, limit.key, Number(limit.most)), "");
    const std::string above = Refusal(limit.table, limit.key, Number(limit.most + step));
    // rfind with position 0 can match only at the start, so this asks whether the error begins
    // with the file, line and key.
    EXPECT_EQ(above.rfind(Prefix(limit), 0), 0u) << above;
    char most[48];
    // The trailing ", not" ties the number to the upper end, as the refused value follows it. %g
    // shortens 1e9 to "1e+09", the form the reader prints too.
    std::snprintf(most, sizeof most, "%g %s, not", limit.most, limit.unit);
    EXPECT_NE(above.find(most), std::string::npos) << above;
    // The lower end: taken when it is allowed itself, else refused at it.
    const std::string atLeast = Refusal(limit.table, limit.key, Number(limit.least));
    // Where the lower end is 0 this is a negative number, so sign handling is covered as well.
    const std::string below = Refusal(limit.table, limit.key, Number(limit.least - step));
    const std::string justAbove = Refusal(limit.table, limit.key, Number(limit.least + step));
    // Holds for both kinds of lower end: even where 0 is refused, a millionth of the upper limit
    // is taken.
    EXPECT_EQ(justAbove, "");
    EXPECT_EQ(below.rfind(Prefix(limit), 0), 0u) << below;
    if (limit.leastIncluded) {
      EXPECT_EQ(atLeast, "");
    } else {
      // A lower end that is not allowed must be refused with the same file, line and key as a
      // value below it.
      EXPECT_EQ(atLeast.rfind(Prefix(limit), 0), 0u) << atLeast;
    }
  }
}

struct RefusedValue {
  const char* name;
  const char* text;
  const char* error;  // "" when the value is taken
};

// Gives gtest a readable name to print for the parameter in place of the struct's bytes.
void PrintTo(const RefusedValue& c, std::ostream* os) {
  *os << c.name;
}

class DescriptionValue : public ::testing::TestWithParam<RefusedValue> {};

TEST_P(DescriptionValue, IsTakenOrRefusedNamingTheAllowedRange) {
  const RefusedValue& c = GetParam();
  RobotDescription description = DefaultRobotDescription();
  std::string error;
  const bool taken = ReadRobotDescription(c.text, "my.toml", description, error);
  // An empty expected error means that the value must be taken, so one field decides both checks.
  EXPECT_EQ(taken, c.error[0] == '\0') << error;
  // The whole message is compared, so a change of wording in the reader has to be made in the
  // table too. For a value that is taken, it also shows that no error text was left behind.
  EXPECT_EQ(error, c.error);
}

// The relation cases set one key and take the other from the default description: an inertia of
// 0.002 and a coulomb friction of 0.015. Changing those defaults shifts these cases and their
// texts. Equality falls on different sides: a motor inertia of 0.002 is refused because it must be
// strictly below, while a link friction or breakaway friction of 0.015 is taken. For whole numbers
// the neighbours of each limit are tried, such as 64 and 65 substeps.
INSTANTIATE_TEST_SUITE_P(
    Limits, DescriptionValue,
    ::testing::Values(
        RefusedValue{"HugeCalibration", "[servo]\np_scale = 1e308\n",
                     "my.toml:2: servo.p_scale: must be from 0 to 1e+09 duty per rad, not "
                     "1e+308"},
        RefusedValue{"NoDerivativeFilter", "[servo]\nderivative_filter = 0\n",
                     "my.toml:2: servo.derivative_filter: must be from 0.0001 to 1 s, not 0"},
        RefusedValue{"ShortestDerivativeFilter", "[servo]\nderivative_filter = 0.0001\n", ""},
        RefusedValue{"NoSubsteps", "[servo]\nsubsteps = 0\n",
                     "my.toml:2: servo.substeps: must be from 1 to 64 (steps per period), not 0"},
        RefusedValue{"OneSubstep", "[servo]\nsubsteps = 1\n", ""},
        RefusedValue{"MostSubsteps", "[servo]\nsubsteps = 64\n", ""},
        RefusedValue{"TooManySubsteps", "[servo]\nsubsteps = 65\n",
                     "my.toml:2: servo.substeps: must be from 1 to 64 (steps per period), not 65"},
        RefusedValue{"OneCountPerTurn", "[servo]\nencoder_counts = 1\n",
                     "my.toml:2: servo.encoder_counts: must be from 2 to 16777216 (counts per "
                     "turn), not 1"},
        RefusedValue{"TwoCountsPerTurn", "[servo]\nencoder_counts = 2\n", ""},
        RefusedValue{"MostCountsPerTurn", "[servo]\nencoder_counts = 16777216\n", ""},
        RefusedValue{"TooManyCountsPerTurn", "[servo]\nencoder_counts = 16777217\n",
                     "my.toml:2: servo.encoder_counts: must be from 2 to 16777216 (counts per "
                     "turn), not 16777217"},
        RefusedValue{"NegativeGainWord", "[joint.HEAD_PAN]\ngains = { p = -1 }\n",
                     "my.toml:2: joint.HEAD_PAN.gains.p: must be from 0 to 65535 (no unit), not "
                     "-1"},
        RefusedValue{"ZeroGainWord", "[joint.HEAD_PAN]\ngains = { d = 0 }\n", ""},
        RefusedValue{"LargestGainWord", "[joint.HEAD_PAN]\ngains = { i = 65535 }\n", ""},
        RefusedValue{"GainWordTooLarge", "[joint.HEAD_PAN]\ngains = { i = 65536 }\n",
                     "my.toml:2: joint.HEAD_PAN.gains.i: must be from 0 to 65535 (no unit), not "
                     "65536"},
        RefusedValue{"NegativeShift", "[joint.HEAD_PAN]\ngains = { d_shift = -1 }\n",
                     "my.toml:2: joint.HEAD_PAN.gains.d_shift: must be from 0 to 31 (no unit), "
                     "not -1"},
        RefusedValue{"ZeroShift", "[joint.HEAD_PAN]\ngains = { d_shift = 0 }\n", ""},
        RefusedValue{"LargestShift", "[joint.HEAD_PAN]\ngains = { d_shift = 31 }\n", ""},
        RefusedValue{"ShiftTooLarge", "[joint.HEAD_PAN]\ngains = { d_shift = 32 }\n",
                     "my.toml:2: joint.HEAD_PAN.gains.d_shift: must be from 0 to 31 (no unit), "
                     "not 32"},
        RefusedValue{"MotorInertiaEqualToTheJoints", "[servo]\nmotor_inertia = 0.002\n",
                     "my.toml:2: servo.motor_inertia: must be below inertia (0.002 kg·m²), which "
                     "holds it and the link's, not 0.002"},
        RefusedValue{"LinkFrictionEqualToCoulomb", "[servo]\nlink_friction = 0.015\n", ""},
        RefusedValue{"LinkFrictionAboveCoulomb", "[servo]\nlink_friction = 0.0151\n",
                     "my.toml:2: servo.link_friction: must be at most coulomb_friction (0.015 "
                     "N·m), of which it is a share, not 0.0151"},
        RefusedValue{"BreakawayEqualToCoulomb", "[servo]\nbreakaway_friction = 0.015\n", ""},
        RefusedValue{"BreakawayBelowCoulomb", "[servo]\nbreakaway_friction = 0.0149\n",
                     "my.toml:2: servo.breakaway_friction: must be at least coulomb_friction "
                     "(0.015 N·m), not 0.0149"},
        RefusedValue{"CentreAtTheSegmentsEnd", "[leg]\nlower_centre = 0.07\n", ""},
        RefusedValue{"InertiaAtItsLargest", "[servo]\ninertia = 100\n", ""},
        RefusedValue{"InertiaBeyondItsLargest", "[servo]\ninertia = 100.5\n",
                     "my.toml:2: servo.inertia: must be above 0 and at most 100 kg·m², not 100.5"},
        RefusedValue{"RangeOfOnePoint", "[joint.HEAD_PAN]\nrange = [10, 10]\n",
                     "my.toml:2: joint.HEAD_PAN.range: the lower stop must be below the upper "
                     "stop"},
        RefusedValue{"RangeOfAWholeTurn", "[joint.HEAD_PAN]\nrange = [-180, 180]\n", ""},
        RefusedValue{"RangeBeyondAHalfTurn", "[joint.HEAD_PAN]\nrange = [-180.5, 10]\n",
                     "my.toml:2: joint.HEAD_PAN.range: must lie within -180 to 180 degrees"}),
    case_names::OwnName<RefusedValue>);

}  // namespace
}  // namespace robot
