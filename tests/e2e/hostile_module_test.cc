// A hostile module beside the tuning tool: whatever it tries, the tool's
// session runs to its end, the data file is whole, and kineta says once what
// the module did.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/data_file.h"
#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/session.h"

namespace e2e {
namespace {

const std::string kHostile = std::string(KINETA_BIN_DIR) + "/hostile_module";

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class HostileModule : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("KINETA_HOSTILE");
    unsetenv("KINETA_BOOT_LIMIT_MS");
  }

  // One step test saved as "step" in `folder`, beside the hostile module in
  // `mode`, started first or after the tool.
  static RunResult Run(const ScratchFolder& folder, const std::string& mode,
                       bool hostileFirst = false) {
    setenv("KINETA_HOSTILE", mode.c_str(), 1);
    std::vector<std::string> args = RunArguments(folder, true);
    if (hostileFirst) args.push_back(kHostile);
    args.emplace_back("limb_trainer");
    if (!hostileFirst) args.push_back(kHostile);
    return RunScripted(args, folder.Path(), Answers({"y", "0", "16", "4", "1", "30", "step", "n"}));
  }

  // The tool's session ended as usual and saved a whole data file.
  static void ExpectToolSessionWhole(const RunResult& result, const ScratchFolder& folder) {
    ASSERT_FALSE(result.hung) << Describe(result);
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
    EXPECT_NE(result.err.find(SavedLine(folder, "step")), std::string::npos) << Describe(result);
    const ResponseFile file = ParseResponseFile(ReadWholeFile(folder.DataFile("step")));
    EXPECT_EQ(file.rows.size(), 256u);
    EXPECT_EQ(file.formatError, "");
  }
};

TEST_F(HostileModule, KeepingEverySensorRegionStopsOnlyItsOwnStreamAndIsReportedOnce) {
  const ScratchFolder folder;
  const RunResult result = Run(folder, "sensor");
  ExpectToolSessionWhole(result, folder);
  EXPECT_NE(result.out.find("hostile: sensor observer added, status 0/0"), std::string::npos)
      << Describe(result);
  EXPECT_EQ(Count(result.err, "kineta: sensor observer hostile_module (oid "), 1u)
      << Describe(result);
  EXPECT_EQ(Count(result.err, "holds all 8 of its regions; it gets no more frames"), 1u)
      << Describe(result);
}

TEST_F(HostileModule, GuessedRegionIdsAttachNothing) {
  const ScratchFolder folder;
  const RunResult result = Run(folder, "guess");
  ExpectToolSessionWhole(result, folder);
  EXPECT_NE(result.out.find("hostile: guessed 128 region IDs, attached 0"), std::string::npos)
      << Describe(result);
  EXPECT_EQ(Count(result.err, "kineta: module hostile_module (oid "), 1u) << Describe(result);
  EXPECT_EQ(Count(result.err,
                  "failed 16 attaches in a row, of regions that do not exist or were "
                  "never allowed to it: it may be guessing region IDs"),
            1u)
      << Describe(result);
}

TEST_F(HostileModule, ExhaustingRegionsIsRefusedWithOneLineForEachLimit) {
  const ScratchFolder folder;
  const RunResult result = Run(folder, "regions");
  ExpectToolSessionWhole(result, folder);
  // 109: no memory for it, the status a module sees for every limit.
  EXPECT_NE(result.out.find("hostile: 200 MiB 0, 100 MiB more 109, then "), std::string::npos)
      << Describe(result);
  EXPECT_NE(result.out.find(" of 4 KiB, then 109\n"), std::string::npos) << Describe(result);
  EXPECT_EQ(Count(result.err, "kineta: module hostile_module (oid "), 2u) << Describe(result);
  EXPECT_EQ(Count(result.err, "asked for more than 256 MiB of regions in all"), 1u)
      << Describe(result);
  EXPECT_EQ(Count(result.err, "has 256 regions, as many as a module may have"), 1u)
      << Describe(result);
}

TEST_F(HostileModule, StuckAtBootIsNamedAndEndedAndTheToolBootsOn) {
  struct Case {
    const char* mode;
    const char* line;
  };
  const Case cases[] = {
      {"hang-start", "did not finish its start-up within 1 s: ended"},
      {"hang-init", "did not answer Init within 1 s: ended"},
      {"hang-launch", "did not answer Launch within 1 s: ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const ScratchFolder folder;
    // Long enough for the tool's own start-up on a loaded machine.
    setenv("KINETA_BOOT_LIMIT_MS", "1000", 1);
    const RunResult result = Run(folder, c.mode, /*hostileFirst=*/true);
    ExpectToolSessionWhole(result, folder);
    EXPECT_EQ(Count(result.err, "kineta: module hostile_module (oid "), 1u) << Describe(result);
    EXPECT_EQ(Count(result.err, c.line), 1u) << Describe(result);
  }
}

// A terminal nobody reads holds a module that prints past the console's
// backlog; that wait is the terminal's, not the module's, and must not end it
// as if it hung at boot.
TEST_F(HostileModule, PrintingToATerminalNobodyReadsDuringLaunchIsNoHang) {
  const ScratchFolder folder;
  std::ofstream(folder.Path() + "/answers")
      << Answers({"y", "0", "16", "4", "1", "30", "step", "n"});
  std::string command = "cd '" + folder.Path() + "' && { KINETA_HOSTILE=chatty-launch " +
                        "KINETA_BOOT_LIMIT_MS=1000 timeout 60 '" + KinetaPath() + "'";
  for (const std::string& word : RunArguments(folder, true)) command += " '" + word + "'";
  // Nobody reads the terminal for three times the limit, then all of it is read.
  command += " '" + kHostile + "' limb_trainer < answers 2> err.txt; echo $? > status.txt; }" +
             " | { sleep 3; cat > out.txt; }";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string err = ReadWholeFile(folder.Path() + "/err.txt");
  const std::string out = ReadWholeFile(folder.Path() + "/out.txt");
  EXPECT_EQ(ReadWholeFile(folder.Path() + "/status.txt"), "0\n") << err;
  EXPECT_EQ(err.find("did not answer Launch"), std::string::npos) << err;
  EXPECT_NE(out.find("hostile: printed 256 KiB during Launch"), std::string::npos);
  EXPECT_NE(err.find(SavedLine(folder, "step")), std::string::npos) << err;
  EXPECT_EQ(ParseResponseFile(ReadWholeFile(folder.DataFile("step"))).rows.size(), 256u);
}

// Under a file-size limit the host itself refuses a large region (memory
// regions are files): the module sees "no memory" as for any limit, the
// operator is told the host's reason once, and the status says the session
// lost something although the tool's own test was saved.
TEST_F(HostileModule, ARegionTheHostRefusesIsNamedWithItsReasonAndTheStatusIsOne) {
  const ScratchFolder folder;
  std::ofstream(folder.Path() + "/answers")
      << Answers({"y", "0", "16", "4", "1", "30", "step", "n"});
  std::string command = "cd '" + folder.Path() + "' && KINETA_HOSTILE=regions prlimit " +
                        "--fsize=4194304 timeout 60 '" + KinetaPath() + "'";
  for (const std::string& word : RunArguments(folder, true)) command += " '" + word + "'";
  command +=
      " limb_trainer '" + kHostile + "' < answers > out.txt 2> err.txt; echo $? > status.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string err = ReadWholeFile(folder.Path() + "/err.txt");
  EXPECT_EQ(ReadWholeFile(folder.Path() + "/status.txt"), "1\n") << err;
  EXPECT_EQ(Count(err,
                  "could not get a shared memory region of 209715200 bytes from the host: File "
                  "too large (the file-size limit, ulimit -f, bounds shared memory too)\n"),
            1u)
      << err;
  EXPECT_NE(err.find(SavedLine(folder, "step")), std::string::npos) << err;
  EXPECT_NE(err.find("kineta: ending with status 1: the host refused some of the session's work "
                     "(see the lines above)\n"),
            std::string::npos)
      << err;
  EXPECT_NE(ReadWholeFile(folder.Path() + "/out.txt").find("hostile: 200 MiB 109, "),
            std::string::npos);
}

}  // namespace
}  // namespace e2e
