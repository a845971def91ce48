// The tuning module killed with SIGKILL at each phase of a session: at the
// prompt, while it records, while it writes the data file and after saving.
// However it ends, the medium holds either the whole new data file (with its
// saved line and journal entry) or the earlier file as it was; kineta names
// the module's end, stops as documented and leaves no process behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/e2e/data_file.h"
#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/session.h"
#include "tests/e2e/transcript.h"

namespace e2e {
namespace {

constexpr const char* kEarlier = "earlier content\n";

enum class Saved { kNo, kYes, kEither };

struct Phase {
  const char* what;
  std::string before;   // the answers that bring the module to the phase
  std::string waitFor;  // stdout up to the phase
  std::string after;    // answered just before the kill
  Saved saved;
};

std::vector<Phase> Phases() {
  const std::string test = Answers({"y", "0", "16", "4", "1", "30"});
  const std::string atName = Transcript().Continue().AskTest().AskFileName().str();
  // Whether the kill comes before, during or after the write is the race
  // this loop is for: each run must end in one of the two sound states.
  const Phase writing{"writing", test, atName, Answers({"run"}), Saved::kEither};
  return {
      {"at the prompt", "", Transcript().Continue().str(), "", Saved::kNo},
      {"recording", test, Transcript().Continue().AskTest().str(), "", Saved::kNo},
      writing,
      writing,
      writing,
      {"after saving", test + Answers({"run"}),
       Transcript().Continue().AskTest().AskFileName().Continue().str(), "", Saved::kYes},
  };
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class KilledToolTest : public ::testing::Test {
 protected:
  // The test process adopts what kineta would leave behind, so a module
  // process that outlives kineta shows up as a child of this one.
  void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override { (void)prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

TEST_F(KilledToolTest, EveryPhaseLeavesTheWholeFileOrTheEarlierOneAndNoProcess) {
  for (const Phase& phase : Phases()) {
    SCOPED_TRACE(phase.what);
    ScratchFolder folder;
    ASSERT_TRUE(folder.PutDataFile("run", kEarlier));

    KinetaProcess kineta(RunArguments(folder, true), folder.Path());
    ASSERT_TRUE(kineta.Start());
    kineta.Feed(phase.before);
    ASSERT_TRUE(kineta.WaitForOutput(phase.waitFor));
    const pid_t module = kineta.FirstModulePid();
    ASSERT_GT(module, 0);
    kineta.Feed(phase.after);
    ASSERT_EQ(kill(module, SIGKILL), 0);
    const RunResult result = kineta.Finish();

    ASSERT_FALSE(result.hung) << Describe(result);
    // With its only module gone, the robot has nothing to run: kineta says so.
    EXPECT_TRUE(result.exited && result.exitStatus == 1) << Describe(result);
    EXPECT_TRUE(Contains(result.err, "module limb_trainer (oid ")) << result.err;
    EXPECT_TRUE(Contains(result.err, ") killed by signal 9\n")) << result.err;
    EXPECT_TRUE(Contains(result.err, "no module ran an entry for 60 simulated seconds"))
        << result.err;

    const std::string content = ReadWholeFile(folder.DataFile("run"));
    const bool saved = Contains(result.err, SavedLine(folder, "run"));
    if (phase.saved != Saved::kEither) {
      EXPECT_EQ(saved, phase.saved == Saved::kYes);
    }
    if (saved) {
      EXPECT_EQ(ParseResponseFile(content).rows.size(), 256u);
      EXPECT_EQ(ParseResponseFile(content).formatError, "");
      EXPECT_TRUE(Contains(ReadWholeFile(folder.Storage() + ".journal"), "run"));
    } else {
      EXPECT_EQ(content, kEarlier) << "a part of the new file, or an emptied earlier one";
    }
    for (const std::string& entry : folder.Tree()) {
      EXPECT_FALSE(Contains(entry, ".partial")) << entry;
    }
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "a module outlived kineta";
    EXPECT_EQ(errno, ECHILD);
  }
}

}  // namespace
}  // namespace e2e
