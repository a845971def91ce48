// A hostile module beside the tuning tool: whatever it tries, the tool's
// session runs to its end, the data file is whole, and kineta says once what
// the module did.

#include <gtest/gtest.h>
#include <stdlib.h>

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

  // One step test saved as "step", beside the hostile module in `mode`,
  // started first or after the tool.
  RunResult Run(const std::string& mode, bool hostileFirst = false) {
    setenv("KINETA_HOSTILE", mode.c_str(), 1);
    std::vector<std::string> args = RunArguments(folder, true);
    if (hostileFirst) args.push_back(kHostile);
    args.emplace_back("limb_trainer");
    if (!hostileFirst) args.push_back(kHostile);
    return RunScripted(args, folder.Path(), Answers({"y", "0", "16", "4", "1", "30", "step", "n"}));
  }

  // The tool's session ended as usual and saved a whole data file.
  void ExpectToolSessionWhole(const RunResult& result) {
    ASSERT_FALSE(result.hung) << Describe(result);
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
    EXPECT_NE(result.err.find(SavedLine(folder, "step")), std::string::npos) << Describe(result);
    const ResponseFile file = ParseResponseFile(ReadWholeFile(folder.DataFile("step")));
    EXPECT_EQ(file.rows.size(), 256u);
    EXPECT_EQ(file.formatError, "");
  }

  ScratchFolder folder;
};

TEST_F(HostileModule, KeepingEverySensorRegionStopsOnlyItsOwnStreamAndIsReportedOnce) {
  const RunResult result = Run("sensor");
  ExpectToolSessionWhole(result);
  EXPECT_NE(result.out.find("hostile: sensor observer added, status 0/0"), std::string::npos)
      << Describe(result);
  EXPECT_EQ(Count(result.err, "holds all 8 of its regions; it gets no more frames"), 1u)
      << Describe(result);
}

TEST_F(HostileModule, GuessedRegionIdsAttachNothing) {
  const RunResult result = Run("guess");
  ExpectToolSessionWhole(result);
  EXPECT_NE(result.out.find("hostile: guessed 128 region IDs, attached 0"), std::string::npos)
      << Describe(result);
}

}  // namespace
}  // namespace e2e
