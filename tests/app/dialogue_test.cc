// The console dialogue: number conversion, the yes/no question and the test parameters.

#include <cstring>
#include <limits>
#include <string>

#include "app/joint_tables.h"
#include "tests/app/trainer_fixture.h"
#include "tests/support/case_names.h"

namespace {

// Feeds typed lines to the console dialogue and compares both the values it stores and the exact
// text it prints. SetUp throws away what initialisation printed, so a later Console() holds only
// the test's own prompts. The tests build up from AskInt and AskYesNo, which each consume one
// whole line per answer, to AskParameters, which chains the menu and five numbers and then sends
// the gains to the robot.
class DialogueTest : public TrainerTest {
 protected:
  void SetUp() override {
    TrainerTest::SetUp();
    Init();
    (void)Console();
  }
  std::string Menu() {
    std::string menu;
    for (const char* line : limb::kMenuLines) menu += line;
    return menu;
  }
};

struct IntCase {
  const char* line;
  int32_t expected;
};

void PrintTo(const IntCase& c, std::ostream* os) {
  *os << "line \"" << c.line << "\"";
}

class AskIntTest : public DialogueTest, public ::testing::WithParamInterface<IntCase> {};

// The whole console text is compared, so a second prompt for an odd line would fail too: AskInt
// accepts any line and never asks again.
TEST_P(AskIntTest, ConvertsWithAutomaticBaseAndSaturates) {
  Type(std::string(GetParam().line) + "\n");
  EXPECT_EQ(sut.AskInt("pgain > "), GetParam().expected);
  EXPECT_EQ(Console(), "pgain > ");
}

// The prefix picks the base: 0x means hexadecimal and a leading 0 octal, so "010" is 8 and "08"
// stops before the 8 and gives 0. Conversion ends at the first character that does not fit, and a
// line without digits gives 0. 2147483648 is one above the int32 maximum and saturates.
INSTANTIATE_TEST_SUITE_P(
    Lines, AskIntTest,
    ::testing::Values(IntCase{"0x10", 16}, IntCase{"0X1f", 31}, IntCase{"010", 8}, IntCase{"08", 0},
                      IntCase{"abc", 0}, IntCase{"", 0}, IntCase{"65541", 65541},
                      IntCase{"  -42", -42}, IntCase{"+7", 7}, IntCase{"12abc", 12},
                      IntCase{"0x", 0}, IntCase{"99999999999", std::numeric_limits<int32_t>::max()},
                      IntCase{"-99999999999", std::numeric_limits<int32_t>::min()},
                      IntCase{"2147483648", std::numeric_limits<int32_t>::max()}),
    [](const ::testing::TestParamInfo<IntCase>& testCase) {
      return "Line" + case_names::Text(testCase.param.line);
    });

TEST_F(DialogueTest, AskIntAtTheEndOfInputGivesZero) {
  EXPECT_EQ(sut.AskInt("x > "), 0);
}

TEST_F(DialogueTest, ALineLongerThanItsBufferLosesItsRestNotTheNextAnswer) {
  // The digits that fit already exceed the int32 range, so the answer saturates; the discarded
  // rest must not be read as the answer to "b > ".
  Type("7" + std::string(300, '1') + "\n5\n");
  EXPECT_EQ(sut.AskInt("a > "), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(sut.AskInt("b > "), 5);
  Type(std::string(79, '0') + "\n6\n");  // exactly the buffer: its line feed is the rest
  EXPECT_EQ(sut.AskInt("c > "), 0);
  EXPECT_EQ(sut.AskInt("d > "), 6);
}

// A NUL byte is a character of its line like any other: the rest of a long
// line after it is thrown away with it, never taken as the next answer. Line
// lengths one each side of the 79 characters that fit.
TEST_F(DialogueTest, ALineWithANulByteIsOneLineWhateverItsLength) {
  for (const size_t length : {78u, 79u, 80u, 81u, 300u}) {
    SCOPED_TRACE(length);
    // The text before the NUL gives the value, 12, while the nines behind it only fill the line to
    // the wanted length.
    std::string line = "12";
    line += '\0';
    line += std::string(length - line.size(), '9');
    Type(line + "\n5\n");
    EXPECT_EQ(sut.AskInt("a > "), 12);
    EXPECT_EQ(sut.AskInt("b > "), 5);
  }
  std::string yes = "y";
  yes += '\0';
  Type(yes + std::string(100, 'y') + "\nn\n");
  EXPECT_TRUE(sut.AskYesNo("q > "));
  EXPECT_FALSE(sut.AskYesNo("q > "));
}

TEST_F(DialogueTest, OnlyALoneYOrNAnswersTheQuestion) {
  Type("y\n");
  EXPECT_TRUE(sut.AskYesNo("q > "));
  Type("n\n");
  EXPECT_FALSE(sut.AskYesNo("q > "));
  EXPECT_EQ(Console(), "q > q > ");
}

TEST_F(DialogueTest, UpperCaseWordsAndBlanksMakeTheQuestionShowAgain) {
  // Four answers are refused, for capitals, extra letters or a blank on either side, and the fifth
  // is taken, hence five prompts.
  Type("Y\nyes\n y\ny \nn\n");
  EXPECT_FALSE(sut.AskYesNo("LimbTrainer continue? (y/n) > "));
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += "LimbTrainer continue? (y/n) > ";
  EXPECT_EQ(Console(), expected);
}

TEST_F(DialogueTest, TheTestParametersAreAskedInOrderAndTheGainsApplied) {
  // Menu index 0 is joint 3. The gains use the same number rules as AskInt: 0x10 is 16, 010 is 8,
  // and 65541 is 65536 + 5, which leaves 5 in 16 bits.
  Type("0\n0x10\n010\n65541\n30\n");
  // Both counters start at their full value so that the zeros checked below prove that new
  // parameters restart the test run.
  sut.commandFrames = 256;
  sut.sensorFrames = 256;
  const size_t before = robot->Commands().size();
  sut.AskParameters();
  EXPECT_EQ(Console(), Menu() + "jointIndex > pgain > igain > dgain > desiredValue [deg] > ");
  EXPECT_EQ(sut.jointIndex, 3);
  EXPECT_EQ(sut.pgain, 16);
  EXPECT_EQ(sut.igain, 8);
  EXPECT_EQ(sut.dgain, 5);  // low 16 bits of 65541
  EXPECT_EQ(sut.desiredValue, 30);
  EXPECT_EQ(sut.commandFrames, 0);
  EXPECT_EQ(sut.sensorFrames, 0);
  const auto commands = robot->Commands();
  ASSERT_EQ(commands.size(), before + 1);
  EXPECT_EQ(commands.back().command, 11);
  JointGainsData data{};
  std::memcpy(&data, commands.back().data, sizeof data);
  EXPECT_EQ(data.primitive, RobotScript::RefOf(3));
  // The three typed gains fill the first places; the other three stay at 14, 2, 15, as in the
  // default gains.
  const uint16_t expected[6] = {16, 8, 5, 14, 2, 15};
  for (int p = 0; p < 6; ++p) EXPECT_EQ(data.parameters[p], expected[p]);
}

TEST_F(DialogueTest, TheLastMenuIndexSelectsTheLastLegJoint) {
  Type("11\n1\n2\n3\n-4\n");
  sut.AskParameters();
  EXPECT_EQ(sut.jointIndex, 14);
  EXPECT_EQ(sut.desiredValue, -4);
}

TEST_F(DialogueTest, AMenuIndexOutsideTheMenuShowsTheMenuAgain) {
  // 12, -1 and 99 lie outside 0 to 11, so menu and prompt appear four times before 6 selects joint
  // 9. The gains are asked only after a valid index.
  Type("12\n-1\n99\n6\n1\n2\n3\n4\n");
  sut.AskParameters();
  EXPECT_EQ(sut.jointIndex, 9);
  const std::string once = Menu() + "jointIndex > ";
  EXPECT_EQ(Console(), once + once + once + once + "pgain > igain > dgain > desiredValue [deg] > ");
}

TEST_F(DialogueTest, AMenuAnswerWithoutDigitsSelectsMenuIndexZero) {
  // A line without digits converts to 0, which is a valid index, so it counts as a choice and the
  // next line already answers the first gain.
  Type("abc\n1\n2\n3\n4\n");
  sut.AskParameters();
  EXPECT_EQ(sut.jointIndex, 3);
}

}  // namespace
