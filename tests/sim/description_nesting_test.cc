// Deep nesting in a robot description is refused by line before the TOML
// parser, whose recursion over dotted keys overflowed the stack on a file of
// one long table header.
#include "sim/description_nesting.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/robot_description.h"
#include "sim/robot_description_reader.h"
#include "tests/support/case_names.h"

namespace robot {
namespace {

// Builds a dotted key of `parts` components, so Dotted(3) gives "a.a.a". A number below 1 still
// gives the single component "a".
std::string Dotted(int parts) {
  std::string key = "a";
  for (int n = 1; n < parts; ++n) key += ".a";
  return key;
}

std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int n = 0; n < times; ++n) text += piece;
  return text;
}

struct Nesting {
  const char* name;
  std::string text;
  int tooDeepLine;  // 0: within the bound
};

// googletest finds this by argument-dependent lookup and shows the case's name on a failure
// instead of the struct's raw bytes.
void PrintTo(const Nesting& c, std::ostream* os) {
  *os << c.name;
}

class DescriptionNesting : public ::testing::TestWithParam<Nesting> {};

TEST_P(DescriptionNesting, IsMeasuredAlongThePathToTheDeepestValue) {
  // The bound is 8 here: a path of eight levels gives 0, and one of nine gives the line on which
  // the ninth is reached.
  EXPECT_EQ(TooDeepLine(GetParam().text, 8), GetParam().tooDeepLine);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, DescriptionNesting,
    ::testing::Values(
        Nesting{"HeaderAtTheBound", "[" + Dotted(8) + "]\n", 0},
        Nesting{"HeaderPastTheBound", "x = 1\n[" + Dotted(9) + "]\n", 2},
        Nesting{"ArrayOfTablesCountsItsArray", "[[" + Dotted(8) + "]]\n", 1},
        Nesting{"KeyAtTheBound", Dotted(8) + " = 1\n", 0},
        Nesting{"KeyPastTheBound", Dotted(9) + " = 1\n", 1},
        Nesting{"KeyBelowAHeader", "[" + Dotted(4) + "]\n\n" + Dotted(5) + " = 1\n", 3},
        Nesting{"KeyBelowAHeaderAtTheBound", "[" + Dotted(4) + "]\n" + Dotted(4) + " = 1\n", 0},
        Nesting{"InlineTables", "x = " + Repeated("{a = ", 4) + "1" + Repeated("}", 4) + "\n", 1},
        Nesting{"InlineTablesAtTheBound",
                "x = " + Repeated("{a = ", 3) + "{}" + Repeated("}", 3) + "\n", 0},
        Nesting{"DottedKeyInAnInlineTable", "x = {b = 1, " + Dotted(7) + " = 1}\n", 1},
        Nesting{"Arrays", "x = " + Repeated("[", 8) + Repeated("]", 8) + "\n", 1},
        Nesting{"ArraysAcrossLines", "x = [\n" + Repeated("[\n", 7) + Repeated("]\n", 8), 8},
        Nesting{"ClosedArraysGiveTheirDepthBack", "x = [" + Repeated("[[[[[[1]]]]]], ", 5) + "]\n",
                0},
        Nesting{"QuotedDotsAreOneKey", "[\"" + Dotted(20) + "\"]\n'" + Dotted(20) + "' = 1\n", 0},
        Nesting{"BracketsInStringsAndComments",
                "x = \"" + Repeated("[{", 20) + "\" # " + Repeated("[", 20) + "\n", 0},
        Nesting{"MultiLineStringCountsItsLines",
                "x = \"\"\"\n\n\"\"\"\ny = '''\n'''\n" + Dotted(9) + " = 1\n", 6},
        Nesting{"NumbersHoldNoKeys", "x = 1.5\ny = 1979-05-27T07:32:00.999\n", 0}),
    case_names::OwnName<Nesting>);

TEST(DescriptionNesting, TheBuiltInDescriptionIsFarWithinTheBound) {
  // The refusal message checked below tells the user that a description needs 5 levels, so a
  // built-in text that grows deeper must change that message as well.
  EXPECT_EQ(TooDeepLine(BuiltInDescriptionText(), 5), 0);
}

struct DeepFile {
  const char* name;
  std::string text;
};

void PrintTo(const DeepFile& c, std::ostream* os) {
  *os << c.name;
}

class DeepDescription : public ::testing::TestWithParam<DeepFile> {};

// The files that overflowed the parser's stack (a megabyte in a plain build,
// 40 kB under the sanitizers) get one line naming the file and line.
TEST_P(DeepDescription, IsRefusedWithOneLineBeforeTheParserSeesIt) {
  RobotDescription description = DefaultRobotDescription();
  std::string error;
  EXPECT_FALSE(ReadRobotDescription(GetParam().text, "d.toml", description, error));
  // Each case puts its deep construct on the second line, so one expected message serves them all.
  EXPECT_EQ(error,
            "d.toml:2: not a robot description: tables, arrays and dotted keys nest more than "
            "32 levels deep (a description needs 5)");
  EXPECT_EQ(description, DefaultRobotDescription());
}

// JustPastTheBound is the closest refusal: the servo header gives 1 level and the key 32, which
// makes 33 against a bound of 32. The other cases hold 500000 components, about a megabyte of text
// each.
INSTANTIATE_TEST_SUITE_P(
    Overflows, DeepDescription,
    ::testing::Values(DeepFile{"OneTableHeader", "# one header\n[" + Dotted(500000) + "]\n"},
                      DeepFile{"OneDottedKey", "\n" + Dotted(500000) + " = 1\n"},
                      DeepFile{"ArrayOfTables", "\n[[" + Dotted(500000) + "]]\n"},
                      DeepFile{"DottedKeyInAnInlineTable",
                               "[servo]\nx = { " + Dotted(500000) + " = 1 }\n"},
                      DeepFile{"JustPastTheBound", "[servo]\n" + Dotted(32) + " = 1\n"}),
    case_names::OwnName<DeepFile>);

}  // namespace
}  // namespace robot
