// A scripted session on the simulated robot leaves one journal line per saved
// test, and analyze labels each data file with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/content_digest.h"
#include "analysis/run_journal.h"
#include "tests/cli/cli_process.h"

namespace {

namespace fs = std::filesystem;
using cli::Slurp;

class RunJournalSession : public ::testing::Test {
 protected:
  // Runs kineta with `answers` on stdin; returns its exit status.
  int Run(const std::string& arguments, const std::string& answers) {
    std::ofstream(dir / "answers") << answers;
    return scratch.Shell("\"$KINETA\" " + arguments + " < answers").status;
  }
  cli::CliFolder scratch{"journal-session"};
  const fs::path& dir = scratch.Path();
};

TEST_F(RunJournalSession, EverySavedTestIsJournalledWithItsJointGainsAndTarget) {
  ASSERT_EQ(Run("run --fast --storage store",
                "y\n0\n16\n4\n1\n30\nfirst\ny\n0\n64\n4\n1\n0\nsecond\n"
                "y\n2\n16\n4\n1\n-45\nclamped\nn\n"),
            0)
      << Slurp(dir / "stderr.txt");
  const std::vector<tools::JournalEntry> journal =
      tools::LoadJournal((dir / "store.journal").string());
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0].robotPath, "/RM/KINETA/MW/DATA/P/first");
  EXPECT_EQ(journal[0].path, "store/KINETA/MW/DATA/P/first");
  EXPECT_EQ(journal[0].context.joint, 3);  // menu index 0 is the first joint of a leg
  EXPECT_EQ(journal[0].context.name, "RFLEG_J1");
  EXPECT_EQ(journal[0].context.gains, (std::array<int, 6>{16, 4, 1, 14, 2, 15}));
  EXPECT_NEAR(journal[0].context.targetDeg, 30.0, 1e-4);
  EXPECT_EQ(journal[1].context.gains[0], 64);
  EXPECT_NEAR(journal[1].context.targetDeg, 0.0, 1e-4);
  // The third leg joint reaches down to -30 degrees: the robot clamps -45.
  EXPECT_EQ(journal[2].context.name, "RFLEG_J3");
  EXPECT_NEAR(journal[2].context.requestedDeg, -45.0, 1e-4);
  EXPECT_NEAR(journal[2].context.targetDeg, -30.0, 1e-4);

  ASSERT_EQ(Run("analyze --format csv store/KINETA/MW/DATA/P/first store/KINETA/MW/DATA/P/second "
                "store/KINETA/MW/DATA/P/clamped",
                ""),
            0)
      << Slurp(dir / "stderr.txt");
  const std::string csv = Slurp(dir / "stdout.txt");
  EXPECT_NE(csv.find("store/KINETA/MW/DATA/P/first,RFLEG_J1,16,4,1,14,2,15,30.00,30.00,"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find("store/KINETA/MW/DATA/P/second,RFLEG_J1,64,4,1,14,2,15,0.00,0.00,"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find("store/KINETA/MW/DATA/P/clamped,RFLEG_J3,16,4,1,14,2,15,-45.00,-30.00,"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find(" clamped\n"), std::string::npos) << csv;
}

// Each line names the robot the run came from, with its seed, physics and
// kineta's version; analyze names each run's robot when they differ.
TEST_F(RunJournalSession, EveryRunNamesItsRobotAndSeedAndAnalyzeShowsWhenTheyDiffer) {
  std::ofstream(dir / "heavy.toml") << "[servo]\ninertia = 0.003\n";
  ASSERT_EQ(Run("run --fast --storage store", "y\n0\n16\n4\n1\n30\nlight\nn\n"), 0)
      << Slurp(dir / "stderr.txt");
  ASSERT_EQ(Run("run --fast --storage store --robot heavy.toml --seed 7",
                "y\n0\n16\n4\n1\n30\nheavy\nn\n"),
            0)
      << Slurp(dir / "stderr.txt");
  const std::vector<tools::JournalEntry> journal =
      tools::LoadJournal((dir / "store.journal").string());
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].origin.robot, "built-in");
  EXPECT_EQ(journal[0].origin.robotDigest, "");
  EXPECT_EQ(journal[0].origin.seed, 1u);
  EXPECT_EQ(journal[0].origin.physics, "servo_model");
  EXPECT_EQ(journal[0].origin.version.rfind("0.1.0", 0), 0u) << journal[0].origin.version;
  EXPECT_EQ(journal[1].origin.robot, fs::canonical(dir / "heavy.toml").string());
  EXPECT_EQ(journal[1].origin.robotDigest, tools::DigestOfFile((dir / "heavy.toml").string()));
  EXPECT_TRUE(journal[1].origin.hasSeed);
  EXPECT_EQ(journal[1].origin.seed, 7u);

  ASSERT_EQ(Run("analyze store/KINETA/MW/DATA/P/light store/KINETA/MW/DATA/P/heavy", ""), 0)
      << Slurp(dir / "stderr.txt");
  const std::string table = Slurp(dir / "stdout.txt");
  EXPECT_NE(table.find("runs of different robots:\n  light: built-in robot, seed 1\n"
                       "  heavy: heavy.toml (sha256 " +
                       journal[1].origin.robotDigest.substr(0, 8) + "), seed 7\n"),
            std::string::npos)
      << table;
}

TEST_F(RunJournalSession, AFileKeptUnderANewNameOrCopiedAwayKeepsItsLabel) {
  ASSERT_EQ(
      Run("run --fast --storage store", "y\n0\n16\n4\n1\n30\nstep\ny\n0\n64\n4\n1\n0\nstep\nn\n"),
      0)
      << Slurp(dir / "stderr.txt");
  // The second test took the name; the first was kept as step.1, and each
  // line's digest is of the file it was saved as.
  const std::vector<tools::JournalEntry> journal =
      tools::LoadJournal((dir / "store.journal").string());
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].digest,
            tools::DigestOfFile((dir / "store/KINETA/MW/DATA/P/step.1").string()));
  EXPECT_EQ(journal[1].digest, tools::DigestOfFile((dir / "store/KINETA/MW/DATA/P/step").string()));
  fs::create_directories(dir / "elsewhere");
  fs::copy_file(dir / "store/KINETA/MW/DATA/P/step.1", dir / "elsewhere/first");
  ASSERT_EQ(
      Run("analyze --format csv store/KINETA/MW/DATA/P/step store/KINETA/MW/DATA/P/step.1", ""), 0)
      << Slurp(dir / "stderr.txt");
  const std::string csv = Slurp(dir / "stdout.txt");
  EXPECT_NE(csv.find("P/step,RFLEG_J1,64,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("P/step.1,RFLEG_J1,16,"), std::string::npos) << csv;
  ASSERT_EQ(Run("analyze --format csv --journal store.journal elsewhere/first", ""), 0);
  EXPECT_NE(Slurp(dir / "stdout.txt").find("elsewhere/first,RFLEG_J1,16,"), std::string::npos);
  // Without the journal the file is analysed all the same, and the user told why it has no label.
  ASSERT_EQ(Run("analyze elsewhere/first", ""), 0);
  EXPECT_NE(Slurp(dir / "stderr.txt").find("elsewhere/first: not in the run journal"),
            std::string::npos);
}

TEST_F(RunJournalSession, AnalyzeRefusesAFileThatIsNotADataFile) {
  std::ofstream(dir / "notes.txt") << "not a step response\n";
  EXPECT_EQ(Run("analyze notes.txt", ""), 1);
  EXPECT_NE(Slurp(dir / "stderr.txt").find("kineta analyze: notes.txt: line 1:"),
            std::string::npos);
  EXPECT_EQ(Run("analyze --format xml notes.txt", ""), 2);
}

// A journal or picture named on the command line that cannot be used is said
// in one line before any file is read: a missing journal would otherwise leave
// every run "not in the run journal", an unwritable picture gnuplot's bytes on
// stdout.
TEST_F(RunJournalSession, AnalyzeAndPlotRefuseAJournalOrPictureTheyCannotUse) {
  std::ofstream(dir / "step") << "1.0\t2.0\t3\n1.0\t2.0\t3\n";
  const struct {
    const char* arguments;
    const char* says;
  } cases[] = {
      {"analyze --journal missing.journal step",
       "kineta analyze: --journal missing.journal: cannot read it: No such file or directory"},
      {"plot step --journal . -o s.png",
       "kineta plot: --journal .: cannot read it: is a folder, not a file"},
      {"analyze --journal a --journal b step",
       "kineta analyze: option --journal is given twice; give each option once"},
      {"plot step -o a.png --output b.png",
       "kineta plot: option --output is given twice; give each option once"},
      {"plot step -o missing/s.png",
       "kineta plot: missing/s.png: cannot write it: No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.arguments, ""), 2) << c.arguments;
    const std::string err = Slurp(dir / "stderr.txt");
    EXPECT_EQ(err.substr(0, err.find('\n')).find(c.says), 0u) << c.arguments << "\n" << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.arguments << "\n" << err;
    EXPECT_EQ(Slurp(dir / "stdout.txt"), "") << c.arguments;
  }
}

}  // namespace
