// kineta itself killed with SIGKILL while it saves under a name in use, again
// and again on one storage folder, each kill at another instant of the save
// (its syncs made slow, so the kills fall inside it). At every start after a
// kill the name still holds a whole data file, no unfinished save is left
// (kineta finished or rolled it back and said so in one line), and every data
// file on the medium is labelled by the journal.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/content_digest.h"
#include "analysis/run_journal.h"
#include "host/services/unfinished_save_name.h"
#include "tests/e2e/data_file.h"
#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/session.h"
#include "tests/e2e/transcript.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 10;
constexpr int kSyncDelayMs = 15;
// Beyond the four slow syncs of a save, so some kills come after it too.
constexpr int kLatestKillMs = 80;

class SlowSyncs {
 public:
  SlowSyncs() { setenv(kVariable, std::to_string(kSyncDelayMs).c_str(), 1); }
  ~SlowSyncs() { unsetenv(kVariable); }
  SlowSyncs(const SlowSyncs&) = delete;
  SlowSyncs& operator=(const SlowSyncs&) = delete;

 private:
  static constexpr const char* kVariable = "KINETA_SYNC_DELAY_MS";
};

struct MediumState {
  bool nameHeld = false;  // "run" is there, a whole data file
  int unlabelled = 0;     // data files whose bytes the journal does not hold
  int unfinished = 0;     // hidden temporary files left
  std::vector<std::string> problems;
};

MediumState Inspect(const ScratchFolder& folder) {
  MediumState state;
  const fs::path data = fs::path(folder.DataFile("run")).parent_path();
  const std::vector<tools::JournalEntry> journal =
      tools::LoadJournal(tools::JournalPathFor(folder.Storage()));
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    if (platform::IsUnfinishedSaveName(name)) {
      ++state.unfinished;
      state.problems.push_back("left unfinished: " + name);
      continue;
    }
    const std::string digest = tools::DigestOfFile(entry.path().string());
    bool labelled = false;
    for (const tools::JournalEntry& line : journal) labelled = labelled || line.digest == digest;
    if (!labelled) {
      ++state.unlabelled;
      state.problems.push_back("unlabelled: " + name);
    }
  }
  const ResponseFile file = ParseResponseFile(ReadWholeFile(folder.DataFile("run")));
  state.nameHeld = file.rows.size() == 256 && file.formatError.empty();
  if (!state.nameHeld) state.problems.push_back("the name lost its whole file");
  return state;
}

std::string TestAnswers() {
  return Answers({"y", "0", "16", "4", "1", "30"});
}

TEST(KilledKineta, SavesCutAtAnyInstantLoseNoNameAndLeaveNoFileUnlabelled) {
  SlowSyncs slow;
  ScratchFolder folder;
  // The name is in use from the first kill on.
  const RunResult first = RunFastSession(folder, TestAnswers() + Answers({"run", "n"}));
  ASSERT_TRUE(first.exited && first.exitStatus == 0) << Describe(first);

  std::mt19937 random(20270101);
  std::uniform_int_distribution<int> killAfterMs(0, kLatestKillMs);
  const std::string atName = Transcript().Continue().AskTest().AskFileName().str();
  int lostNames = 0;
  int unlabelled = 0;
  // Where the kills fell: after the saved line, or cut short and then
  // finished or rolled back at the next start (the rest before the save).
  int savedFirst = 0;
  int finished = 0;
  int rolledBack = 0;
  const auto countRecovery = [&](const std::string& err) {
    const size_t at = err.find("kineta: saves cut short in ");
    if (at == std::string::npos) return;
    const size_t colon = err.find(": ", at + 27 + folder.Storage().size());
    int f = 0;
    int r = 0;
    if (colon != std::string::npos &&
        std::sscanf(err.c_str() + colon, ": %d finished, %d rolled back", &f, &r) == 2) {
      finished += f;
      rolledBack += r;
    }
  };
  for (int run = 0; run <= kKills; ++run) {
    SCOPED_TRACE("start " + std::to_string(run));
    KinetaProcess kineta(RunArguments(folder, true), folder.Path());
    ASSERT_TRUE(kineta.Start());
    ASSERT_TRUE(kineta.WaitForOutput(Transcript().Continue().str()));
    // kineta has dealt with what the last kill left before it asks anything.
    const MediumState state = Inspect(folder);
    lostNames += state.nameHeld ? 0 : 1;
    unlabelled += state.unlabelled;
    for (const std::string& problem : state.problems) ADD_FAILURE() << problem;
    EXPECT_EQ(state.unfinished, 0);
    if (run == kKills) {
      kineta.Feed(Answers({"n"}));
      const RunResult last = kineta.Finish();
      EXPECT_TRUE(last.exited && last.exitStatus == 0) << Describe(last);
      countRecovery(last.err);
      break;
    }
    kineta.Feed(TestAnswers());
    ASSERT_TRUE(kineta.WaitForOutput(atName));
    kineta.Feed(Answers({"run"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(random)));
    kineta.Signal(SIGKILL);
    const RunResult killed = kineta.Finish();
    EXPECT_FALSE(killed.hung) << Describe(killed);
    EXPECT_EQ(killed.signal, SIGKILL) << Describe(killed);
    countRecovery(killed.err);
    if (killed.err.find(SavedLine(folder, "run")) != std::string::npos) ++savedFirst;
  }
  std::printf(
      "kineta killed during a save %d times (%d after the saved line, %d finished and %d rolled "
      "back at the next start): %d names lost, %d files unlabelled\n",
      kKills, savedFirst, finished, rolledBack, lostNames, unlabelled);
  EXPECT_EQ(lostNames, 0);
  EXPECT_EQ(unlabelled, 0);
}

}  // namespace
}  // namespace e2e
