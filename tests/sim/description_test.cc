// The robot description file: the built-in one is the robot in the code, a
// file changes what it names and nothing else, and a bad file is refused with
// one line naming the file, the line, the key and what is wrong.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sim/joint_names.h"
#include "sim/robot_description_reader.h"
#include "tests/support/case_names.h"

namespace robot {
namespace {

// Reads `text` over the defaults, so a value the text leaves out keeps its default. A refused text
// fails the test with the reader's message, but EXPECT_TRUE does not stop there: the caller still
// gets a description back and goes on comparing.
RobotDescription Read(const std::string& text) {
  RobotDescription description = DefaultRobotDescription();
  std::string error;
  EXPECT_TRUE(ReadRobotDescription(text, "robot.toml", description, error)) << error;
  return description;
}

TEST(BuiltInDescription, IsTheRobotOfTheCodeExactly) {
  RobotDescription description;  // nothing of the defaults to fall back on
  // Gives each joint a filler range, with the lower stop below the upper one, and
  // value-initialises the rest. A joint key missing from the built-in text would leave the filler
  // in place, and the comparison with the defaults would show it wherever the two differ.
  for (JointDescription& joint : description.joints) joint = JointDescription{{0.0, 0.1}, {}, {}};
  std::string error;
  // ASSERT ends the test on a refused text, since comparing a description that was not read would
  // only bury the reader's message.
  ASSERT_TRUE(ReadRobotDescription(BuiltInDescriptionText(), "built-in", description, error))
      << error;
  EXPECT_EQ(description, DefaultRobotDescription());
}

TEST(BuiltInDescription, NamesEveryJointAndGivesEveryKeyAUnitComment) {
  const std::string text(BuiltInDescriptionText());
  // The headers looked for are built from JointName, so a joint that is added or renamed in the
  // code needs its own table in the built-in text before this passes.
  for (size_t joint = 0; joint < kJointCount; ++joint) {
    EXPECT_NE(text.find("[joint." + std::string(JointName(joint)) + "]"), std::string::npos)
        << JointName(joint);
  }
  std::istringstream lines(text);
  std::string line;
  int keys = 0;
  while (std::getline(lines, line)) {
    // Blank lines, whole-line comments and table headers hold no key. Each line that is left
    // counts as a key line, so a value spread over several lines would need a comment on each of
    // them.
    if (line.empty() || line[0] == '#' || line[0] == '[') continue;
    ++keys;
    // The spaces around the '#' are part of what is searched for: a comment written as "#deg"
    // right after the value does not count.
    EXPECT_NE(line.find(" # "), std::string::npos) << "no unit comment: " << line;
  }
  // Without this a text with no key lines at all would pass, because the loop would have had
  // nothing to check.
  EXPECT_GT(keys, 0);
}

TEST(DescriptionFile, ChangesWhatItNamesAndKeepsTheRest) {
  // The text mixes tables for the whole robot with the table of one joint. Values under [servo]
  // must reach the servo of each joint, while those under [joint.RFLEG_J2] must stay with that
  // joint, so the checks below look at the neighbours of a changed value as well as at the value.
  const RobotDescription changed = Read(
      "[effects]\nbacklash = false\n"
      "[servo]\nstall_torque = 0.8\nbacklash = 1.0\nsubsteps = 4\n"
      "[leg]\nlower_mass = 0.05\n"
      "[joint.RFLEG_J2]\nrange = [-10, 90.5]\ncoulomb_friction = 0.02\n"
      "gains = { p = 12, d_shift = 14 }\ngravity_torque = 0.07\n"
      "[body]\nrear_stand_angles = [-100, 5, 110]\n");
  const RobotDescription defaults = DefaultRobotDescription();
  // Only backlash is named under [effects]; encoderNoise stands for the switches the file leaves
  // alone.
  EXPECT_FALSE(changed.effects.backlash);
  EXPECT_TRUE(changed.effects.encoderNoise);
  EXPECT_EQ(changed.leg.lower.mass, 0.05);
  EXPECT_EQ(changed.leg.upper, defaults.leg.upper);
  // One pair's stance changes, the other pair's and the legs' shape stay.
  EXPECT_EQ(changed.body.rearStandAngles,
            (LegAngles{Degrees(-100.0), Degrees(5.0), Degrees(110.0)}));
  EXPECT_EQ(changed.body.frontStandAngles, defaults.body.frontStandAngles);
  EXPECT_EQ(changed.body.standPose, defaults.body.standPose);
  for (size_t joint = 0; joint < kJointCount; ++joint) {
    SCOPED_TRACE(JointName(joint));
    const ServoParameters& servo = changed.joints[joint].servo;
    // The effect switches are held by the robot and again by each joint's servo, so the file's
    // setting has to arrive in both places.
    EXPECT_FALSE(servo.effects.backlash);
    EXPECT_EQ(servo.stallTorque, 0.8);
    // The file is written in degrees, so the expected value goes through Degrees() before it is
    // compared with the stored one.
    EXPECT_EQ(servo.backlash, Degrees(1.0));
    EXPECT_EQ(servo.substepsPerTick, 4);
    EXPECT_EQ(servo.inertia, defaults.joints[joint].servo.inertia);
    // [servo] names no calibration: each joint keeps its own.
    EXPECT_EQ(servo.pScale, defaults.joints[joint].servo.pScale);
    EXPECT_EQ(servo.derivativeFilterTime, defaults.joints[joint].servo.derivativeFilterTime);
    // Index 4 is RFLEG_J2, whose friction, gravity torque and range the file sets itself. They are
    // checked after the loop; for the other joints they must still be the defaults.
    if (joint == 4) continue;
    EXPECT_EQ(servo.coulombFriction, defaults.joints[joint].servo.coulombFriction);
    EXPECT_EQ(servo.gravityTorque, defaults.joints[joint].servo.gravityTorque);
    EXPECT_EQ(changed.joints[joint].range, defaults.joints[joint].range);
  }
  const JointDescription& second = changed.joints[4];
  EXPECT_EQ(second.range, (JointRange{Degrees(-10.0), Degrees(90.5)}));
  EXPECT_EQ(second.servo.coulombFriction, 0.02);
  EXPECT_EQ(second.servo.gravityTorque, 0.07);
  // The inline table names p and d_shift only. The remaining gain words keep the joint's defaults,
  // so a reader that started from an empty set of gains would fail here.
  EXPECT_EQ(second.defaultGains, (JointGains{12, 4, 1, 14, 2, 14}));
}

TEST(DescriptionFile, TheRobotsOwnTablesSetTheSpreadTheSupplyAndTheTiming) {
  const RobotDescription read = Read(
      "[effects]\nservo_spread = false\nsupply_sag = false\nframe_timing = true\n"
      "[spread]\ntorque_constant = 0.05\nfriction = 0.1\nbacklash = 0.2\nsensor_offset = 2\n"
      "[supply]\nsag_per_ampere = 0.03\nlowest = 0.5\n"
      "[timing]\nlate_frames = 0.01\ndropped_frames = 0.004\n");
  EXPECT_FALSE(read.effects.servoSpread);
  EXPECT_FALSE(read.effects.supplySag);
  EXPECT_TRUE(read.effects.frameTiming);
  // The four numbers differ from one another, so two keys stored in each other's place would show.
  // The integer 2 is accepted where a number is expected, and it is compared as it stands, without
  // Degrees().
  EXPECT_EQ(read.spread, (ServoSpread{0.05, 0.1, 0.2, 2.0}));
  EXPECT_EQ(read.supply, (SupplySag{0.03, 0.5}));
  EXPECT_EQ(read.timing, (FrameTiming{0.01, 0.004}));
}

TEST(DescriptionFile, AnEmptyFileIsTheBuiltInRobot) {
  // A file in which nothing is named is valid, not an error: Read also expects the reader to
  // accept it.
  EXPECT_EQ(Read(""), DefaultRobotDescription());
}

struct BadFile {
  const char* name;
  const char* text;
  const char* error;
};

void PrintTo(const BadFile& c, std::ostream* os) {
  *os << c.name;
}

class BadDescription : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadDescription, IsRefusedWithOneLineNamingFileLineAndKey) {
  const BadFile& c = GetParam();
  // Starts out as the value it is compared with at the end, so a reader that stored part of the
  // file before it met the fault would be caught.
  RobotDescription description = DefaultRobotDescription();
  std::string error;
  EXPECT_FALSE(ReadRobotDescription(c.text, "my.toml", description, error));
  // The whole message is compared, so its wording, the known-table list and the limits in it are
  // fixed by the table below. A change to the reader's text or ranges has to be made in both
  // places.
  EXPECT_EQ(error, c.error);
  // Text quoted from the file can hold a line end, which must come out escaped, as in the case
  // that saw 'fals\n'; otherwise the message would break into two lines.
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_EQ(description, DefaultRobotDescription()) << "a refused file changed the robot";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadDescription,
    ::testing::Values(
        BadFile{"UnknownKey", "[servo]\nstal_torque = 0.6\n",
                "my.toml:2: servo.stal_torque: unknown key"},
        BadFile{"UnknownTable", "[motor]\nx = 1\n",
                "my.toml:1: motor: unknown table (effects, servo, leg, joint, spread, supply, "
                "timing and body are known)"},
        BadFile{"UnknownJoint", "[joint.NECK]\nrange = [0, 1]\n",
                "my.toml:1: joint.NECK: unknown joint (kineta robot --defaults names them)"},
        BadFile{"UnknownJointKey", "[joint.HEAD_PAN]\nspeed = 1\n",
                "my.toml:2: joint.HEAD_PAN.speed: unknown key"},
        BadFile{"UnknownGainWord", "[joint.HEAD_PAN]\ngains = { q = 1 }\n",
                "my.toml:2: joint.HEAD_PAN.gains.q: unknown key"},
        BadFile{"WrongType", "[servo]\nbacklash = true\n",
                "my.toml:2: servo.backlash: must be a number in degrees"},
        BadFile{"UnitWritten", "[servo]\nbacklash = \"0.5 deg\"\n",
                "my.toml:2: servo.backlash: must be a number in degrees, written without a "
                "unit or quotes (got \"0.5 deg\")"},
        BadFile{"FractionForAWholeNumber", "[servo]\nencoder_counts = 4096.0\n",
                "my.toml:2: servo.encoder_counts: must be a whole number (counts per turn) "
                "from 2 to 16777216"},
        BadFile{"NotANumber", "[servo]\nstall_torque = nan\n",
                "my.toml:2: servo.stall_torque: must be a finite number in N·m"},
        BadFile{"ZeroStallTorque", "[servo]\nstall_torque = 0\n",
                "my.toml:2: servo.stall_torque: must be above 0 and at most 1000 N·m, not 0"},
        BadFile{"NegativeFriction", "[servo]\nviscous_friction = -0.1\n",
                "my.toml:2: servo.viscous_friction: must be from 0 to 1000 N·m·s/rad, not -0.1"},
        BadFile{"RangeUpsideDown", "[joint.HEAD_PAN]\nrange = [10, -10]\n",
                "my.toml:2: joint.HEAD_PAN.range: the lower stop must be below the upper stop"},
        BadFile{"RangeOneEnd", "[joint.HEAD_PAN]\nrange = [10]\n",
                "my.toml:2: joint.HEAD_PAN.range: must be [lower, upper] in degrees"},
        BadFile{"RangeBeyondAHalfTurn", "[joint.HEAD_PAN]\nrange = [-200, 10]\n",
                "my.toml:2: joint.HEAD_PAN.range: must lie within -180 to 180 degrees"},
        BadFile{"StandAnglesOfTwoJoints", "[body]\nfront_stand_angles = [59, 0]\n",
                "my.toml:2: body.front_stand_angles: must be [first, second, third] in degrees"},
        BadFile{"StandAngleBeyondAHalfTurn", "[body]\nrear_stand_angles = [-119, 4, 200]\n",
                "my.toml:2: body.rear_stand_angles: must lie within -180 to 180 degrees"},
        BadFile{"ZeroMass", "[leg]\n\nupper_mass = 0\n",
                "my.toml:3: leg.upper_mass: must be above 0 and at most 1000 kg, not 0"},
        BadFile{"NegativeLength", "[leg]\nlower_length = -0.07\n",
                "my.toml:2: leg.lower_length: must be above 0 and at most 10 m, not -0.07"},
        BadFile{"CentreOffTheSegment", "[leg]\nlower_centre = 0.08\n",
                "my.toml:2: leg.lower_centre: must lie on the segment: at most lower_length"},
        BadFile{"MotorHeavierThanTheJoint", "[servo]\nmotor_inertia = 0.003\n",
                "my.toml:2: servo.motor_inertia: must be below inertia (0.002 kg·m²), which holds "
                "it and the link's, not 0.003"},
        BadFile{"BreakawayBelowSliding", "[joint.HEAD_NOD]\nbreakaway_friction = 0.01\n",
                "my.toml:2: joint.HEAD_NOD.breakaway_friction: must be at least "
                "coulomb_friction (0.015 N·m), not 0.01"},
        BadFile{"GainWordTooLarge", "[joint.HEAD_PAN]\ngains = { p = 70000 }\n",
                "my.toml:2: joint.HEAD_PAN.gains.p: must be from 0 to 65535 (no unit), not "
                "70000"},
        BadFile{"ShiftTooLarge", "[joint.HEAD_PAN]\ngains = { p_shift = 40 }\n",
                "my.toml:2: joint.HEAD_PAN.gains.p_shift: must be from 0 to 31 (no unit), not 40"},
        BadFile{"EffectNotABoolean", "[effects]\nbacklash = 1\n",
                "my.toml:2: effects.backlash: must be true or false"},
        BadFile{"TableExpected", "servo = 1\n", "my.toml:1: servo: must be a table"},
        BadFile{"UnitSignWritten", "[servo]\nbacklash = \"0.5\u00b0\"\n",
                "my.toml:2: servo.backlash: must be a number in degrees, written without a "
                "unit or quotes (got \"0.5?\")"},
        BadFile{"LetterBeyondAsciiAfterAValue", "[servo]\nbacklash = 0.5\u00b7\n",
                "my.toml:2: not a TOML file: Error while parsing floating-point: expected "
                "decimal digit, saw '?'"},
        BadFile{"TableNameOfPunctuation", "[servo]\nbacklash = 0.5\n[ /servo]\n",
                "my.toml:3: not a TOML file: a table name starts with a letter, digit, '_', "
                "'-' or a quote"},
        BadFile{"BraceWhereAnArrayExpectsAValue", "[joint.HEAD_PAN]\nrange = [-10, }\n",
                "my.toml:2: not a TOML file: '}' where an array expects a value or ']'"},
        BadFile{"BraceAfterACommentInAnArray", "[joint.HEAD_PAN]\nrange = [ # from\n\n  }]\n",
                "my.toml:4: not a TOML file: '}' where an array expects a value or ']'"},
        BadFile{"BraceInAStringOfAnArray", "[joint.HEAD_PAN]\nrange = [\"[}\", 10]\n",
                "my.toml:2: joint.HEAD_PAN.range: must be a number in degrees, written without a "
                "unit or quotes (got \"[}\")"},
        BadFile{"ValueCutShortAtTheLineEnd", "[effects]\nbacklash = fals\n",
                "my.toml:2: not a TOML file: Error while parsing boolean: expected 'false', "
                "saw 'fals\\n'"},
        BadFile{"NotToml", "[servo\n",
                "my.toml:1: not a TOML file: Error while parsing table header: expected ']', "
                "saw '\\n'"}),
    case_names::OwnName<BadFile>);

TEST(DescriptionFile, AMissingFileIsNamedWithItsReason) {
  RobotDescription description = DefaultRobotDescription();
  std::string error;
  // The message has no line number, since no text was read, and ends with the system's own reason.
  // The path must not exist on the machine that runs the test.
  EXPECT_FALSE(LoadRobotDescription("/nonexistent/robot.toml", description, error));
  EXPECT_EQ(error,
            "/nonexistent/robot.toml: cannot read the robot description: No such file or "
            "directory");
}

}  // namespace
}  // namespace robot
