// What kineta tells the operator on stderr during a scripted session: one
// line per test as it starts recording, a line for a clamped target, and the
// earlier run kept when a name is used again; stdout stays the dialogue alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"

namespace {

namespace fs = std::filesystem;
using cli::Slurp;

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

class ConsoleLinesSession : public ::testing::Test {
 protected:
  int Run(const std::string& answers) {
    std::ofstream(dir / "answers") << answers;
    return scratch.Shell("\"$KINETA\" run --fast < answers").status;
  }
  cli::CliFolder scratch{"console-lines"};
  const fs::path& dir = scratch.Path();
};

// The tool re-sends its step while it records and once more as it asks for
// the name: that must not count as another test.
TEST_F(ConsoleLinesSession, EachTestIsAnnouncedOnceAndAClampedTargetSaysWhatTheJointHolds) {
  ASSERT_EQ(Run("y\n1\n16\n4\n1\n-30\nrun\ny\n0\n64\n4\n1\n30\nrun\ny\n0\n16\n4\n1\n30\n\n"
                "y\n0\n16\n4\n1\n10\nrun\nn\n"),
            0)
      << Slurp(dir / "stderr.txt");
  const std::string err = Slurp(dir / "stderr.txt");
  const std::vector<std::string> expected = {
      "kineta: recording a test of RFLEG_J2: P 16 I 4 D 1 (shifts 14 2 15), target "
      "-30.0 deg, 256 frames (2.048 s)",
      "kineta: RFLEG_J2 cannot reach -30.0 deg: its range is -15.0 to 100.0 deg, so it will hold "
      "-15.0 deg",
      "kineta: recording a test of RFLEG_J1: P 64 I 4 D 1 (shifts 14 2 15), target "
      "30.0 deg, 256 frames (2.048 s)",
      "kineta: recording a test of RFLEG_J1: P 16 I 4 D 1 (shifts 14 2 15), target "
      "30.0 deg, 256 frames (2.048 s)",
      "kineta: recording a test of RFLEG_J1: P 16 I 4 D 1 (shifts 14 2 15), target "
      "10.0 deg, 256 frames (2.048 s)",
  };
  std::vector<std::string> announced = LinesStartingWith(err, "kineta: recording");
  const std::vector<std::string> clamped = LinesStartingWith(err, "kineta: RFLEG_J2 cannot");
  ASSERT_EQ(clamped.size(), 1u) << err;
  announced.insert(announced.begin() + 1, clamped[0]);
  EXPECT_EQ(announced, expected) << err;

  const std::vector<std::string> saved = LinesStartingWith(err, "kineta: saved");
  ASSERT_EQ(saved.size(), 3u) << err;
  EXPECT_EQ(saved[0].find("kept"), std::string::npos);
  EXPECT_NE(saved[1].find("(the earlier file of that name is kept as run.1)"), std::string::npos);
  EXPECT_NE(saved[2].find("(the earlier file of that name is kept as run.2)"), std::string::npos);
  const fs::path folder = dir / "storage/KINETA/MW/DATA/P";
  EXPECT_TRUE(fs::exists(folder / "run.1"));
  EXPECT_TRUE(fs::exists(folder / "run.2"));
  EXPECT_EQ(Slurp(dir / "stdout.txt").find("kineta:"), std::string::npos);
}

// The tuning module and the probe both name their command subject so the
// built-in table joins it to the robot, which takes one: refused as a whole,
// before either module is launched, rather than one module left commanding
// nothing while it waits for the robot for ever.
TEST_F(ConsoleLinesSession, TwoModulesThatBothCommandTheRobotAreRefusedBeforeEitherRuns) {
  const cli::Finished f = scratch.Kineta("run --fast limb_trainer probe");
  EXPECT_EQ(f.status, 1) << f.err;
  EXPECT_EQ(f.out, "") << "a module was launched";
  EXPECT_EQ(LinesStartingWith(f.err, "kineta: ").size(), 1u) << f.err;
  EXPECT_NE(f.err.find("kineta: JointProbe.Effector.OCommandVectorData.S and "
                       "LimbTrainer.Effector.OCommandVectorData.S would both command the robot"),
            std::string::npos)
      << f.err;
}

}  // namespace

// An answer to a number prompt that is not a number is read as the tool reads
// it, and named on stderr in one line; the dialogue on stdout is exactly that
// of typing the number it was read as.
TEST_F(ConsoleLinesSession, AnAnswerThatIsNoNumberIsNamedOnStderrAndTheDialogueStaysAsItIs) {
  const struct {
    const char* typed;
    const char* readAs;
    const char* note;  // "" when the answer is a number
  } cases[] = {
      {"sixteen", "0", "kineta: \"sixteen\" is not a number; the tool reads it as 0"},
      {"RFLEG_J3", "0", "kineta: \"RFLEG_J3\" is not a number; the tool reads it as 0"},
      {"16abc", "16", "kineta: \"16abc\" is not a number; the tool reads it as 16"},
      {"", "0", "kineta: \"\" is not a number; the tool reads it as 0"},
      {"0x10", "16", ""},
      {" 16 ", "16", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string tail = "\n4\n1\n30\nrun\nn\n";
    ASSERT_EQ(Run(std::string("y\n0\n") + c.typed + tail), 0) << Slurp(dir / "stderr.txt");
    const std::string out = Slurp(dir / "stdout.txt");
    const std::vector<std::string> notes =
        LinesStartingWith(Slurp(dir / "stderr.txt"), "kineta: \"");
    ASSERT_EQ(Run(std::string("y\n0\n") + c.readAs + tail), 0) << Slurp(dir / "stderr.txt");
    EXPECT_EQ(out, Slurp(dir / "stdout.txt"));
    if (c.note[0] == '\0') {
      EXPECT_TRUE(notes.empty()) << notes.front();
    } else {
      EXPECT_EQ(notes, std::vector<std::string>{c.note});
    }
  }
}
