// Files named on the command line are read only when they are what they
// claim: a folder, a fifo, a device or a file far too large is refused at
// once with one line naming the reason, instead of a hang, a read until the
// memory runs out, or a crash inside a parser; a collected folder is read
// only within itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "cli_process.h"

namespace {

namespace fs = std::filesystem;

// What the cases below name, made in the test's folder.
void MakeHostileFiles(const fs::path& at) {
  ASSERT_EQ(::mkfifo((at / "fifo").c_str(), 0600), 0);
  std::ofstream(at / "huge.toml") << std::string((size_t{1} << 20) + 1, '#');
  std::ofstream(at / "step") << "1.0\t2.0\t3\n1.0\t2.0\t3\n";
  // The robot file that overflowed the TOML parser's stack: one table header
  // of 500 000 parts, a megabyte.
  std::string header = "[a";
  for (int n = 1; n < 500000; ++n) header += ".a";
  std::ofstream(at / "deep.toml") << header << "]\n";
}

struct HostileFile {
  const char* arguments;
  int status;
  const char* says;
};

TEST(HostileInputFiles, WhatIsNoFileOrTooLargeIsRefusedAtOnceWithItsReason) {
  const HostileFile cases[] = {
      {"run --robot .", 2, "kineta: .: cannot read the robot description: is a folder, not a file"},
      {"run --robot fifo", 2, "fifo: cannot read the robot description: is a fifo, not a file"},
      {"run --robot /dev/zero", 2, "/dev/zero: cannot read the robot description: is a device"},
      {"run --robot huge.toml", 2,
       "huge.toml: cannot read the robot description: is larger than "
       "1 MiB"},
      {"run --fast --robot deep.toml", 2,
       "deep.toml:1: not a robot description: tables, arrays and dotted keys nest more than 32"},
      {"sweep --joint RFLEG_J1 --target 10 --robot deep.toml", 2, "deep.toml:1: not a robot"},
      {"tune --joint RFLEG_J1 --targets 10 --robot deep.toml", 2, "deep.toml:1: not a robot"},
      {"sweep --joint RFLEG_J1 --target 10 --plan --robot fifo", 2, "is a fifo, not a file"},
      {"tune --joint RFLEG_J1 --targets 10 --robot /dev/zero", 2, "is a device, not a file"},
      {"run --connect fifo", 2, "cannot read connection table fifo: is a fifo, not a file"},
      {"run --connect .", 2, "cannot read connection table .: is a folder, not a file"},
      {"analyze fifo", 1, "kineta analyze: fifo: is a fifo, not a file"},
      {"analyze /dev/zero", 1, "kineta analyze: /dev/zero: is a device, not a file"},
      {"analyze .", 1, "kineta analyze: .: is a folder, not a file"},
      {"plot fifo -o s.png", 1, "kineta plot: fifo: is a fifo, not a file"},
      {"analyze --journal fifo step", 2,
       "kineta analyze: --journal fifo: cannot read it: is a fifo, not a file"},
      {"analyze --journal /dev/zero step", 2, "--journal /dev/zero: cannot read it: is a device"},
  };
  cli::CliFolder folder("hostile-files");
  MakeHostileFiles(folder.Path());
  for (const HostileFile& c : cases) {
    // A hang is what this guards against: it must not wait for the suite's limit.
    const cli::Finished f =
        folder.Shell(std::string("timeout 60 \"$KINETA\" ") + c.arguments + " < /dev/null");
    EXPECT_EQ(f.status, c.status) << c.arguments << "\n" << f.err;
    EXPECT_NE(f.err.find(c.says), std::string::npos) << c.arguments << "\n" << f.err;
    EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << c.arguments << "\n" << f.err;
  }
}

// A session folder of a plan whose data file is something else.
struct CollectedFile {
  const char* what;
  const char* make;  // shell commands, in the collected folder "runs"
  const char* says;
};

TEST(HostileInputFiles, CollectReadsNothingOutsideItsFolderAndNeverWaitsOnAFifo) {
  const CollectedFile cases[] = {
      {"a fifo as a session's data file",
       "mkdir -p p1_i2_d3_t4/KINETA/MW/DATA/P && mkfifo p1_i2_d3_t4/KINETA/MW/DATA/P/step",
       "p1_i2_d3_t4: is a fifo, not a file"},
      {"a symlink out as a session's data file",
       "mkdir -p p1_i2_d3_t4/KINETA/MW/DATA/P && ln -s ../../../../../../secret "
       "p1_i2_d3_t4/KINETA/MW/DATA/P/step",
       "p1_i2_d3_t4: leads out of the folder (a symbolic link or ..), so it is not read"},
      {"a session folder that is a symlink out",
       "mkdir -p ../elsewhere/KINETA/MW/DATA/P && cp ../secret ../elsewhere/KINETA/MW/DATA/P/step "
       "&& ln -s ../elsewhere p1_i2_d3_t4",
       "p1_i2_d3_t4: leads out of the folder"},
      {"a symlink out in a kept sweep",
       "mkdir -p KINETA/MW/DATA/P && ln -s ../../../../../secret KINETA/MW/DATA/P/p1_i2_d3_t4",
       "p1_i2_d3_t4: leads out of the folder"},
      {"a fifo in a kept sweep", "mkdir -p KINETA/MW/DATA/P && mkfifo KINETA/MW/DATA/P/p1_i2_d3_t4",
       "p1_i2_d3_t4: is a fifo, not a file"},
  };
  for (const CollectedFile& c : cases) {
    cli::CliFolder folder("hostile-collect");
    std::ofstream(folder.Path() / "secret") << "root:x:0:0:SECRET\n";
    fs::create_directories(folder.Path() / "runs");
    const cli::Finished f = folder.Shell(std::string("cd runs && ") + c.make +
                                         " && cd .. && timeout 60 \"$KINETA\" sweep --collect "
                                         "runs < /dev/null");
    EXPECT_EQ(f.status, 1) << c.what << "\n" << f.err;
    EXPECT_NE(f.err.find(c.says), std::string::npos) << c.what << "\n" << f.err;
    EXPECT_EQ(f.err.find("SECRET"), std::string::npos) << c.what << ": quoted a file outside";
    EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << c.what << "\n" << f.err;
  }
}

// A journal outside the folder, reached through a symlink, labels nothing:
// the session's row is named as not in its journal instead.
TEST(HostileInputFiles, CollectReadsNoJournalOutsideItsFolder) {
  cli::CliFolder folder("collect-journal");
  const cli::Finished f = folder.Shell(
      "mkdir runs && printf 'y\\n0\\n16\\n4\\n1\\n30\\nstep\\nn\\n' | \"$KINETA\" run --fast "
      "--storage "
      "runs/p16_i4_d1_t30 > /dev/null 2>&1 && \"$KINETA\" sweep --collect runs > before.txt && "
      "mv runs/p16_i4_d1_t30.journal outside.journal && "
      "ln -s ../outside.journal runs/p16_i4_d1_t30.journal && "
      "\"$KINETA\" sweep --collect runs < /dev/null");
  EXPECT_NE(cli::Slurp(folder.Path() / "before.txt").find("p16_i4_d1_t30"), std::string::npos)
      << "the session's row, from its own journal";
  EXPECT_EQ(f.status, 1) << f.err;
  EXPECT_NE(f.err.find("p16_i4_d1_t30: not in the run journal"), std::string::npos) << f.err;
}

}  // namespace
