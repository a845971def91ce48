/*
 * Writes journal entries into a temporary folder tree and reads them back, checking which journal
 * belongs to a data file, which of several entries wins, and what becomes of malformed lines and
 * missing context. The fixture builds the folders and one data file before each test and removes
 * them afterwards. Entry makes a complete record for that file, with the first gain chosen by the
 * caller so that entries can be told apart.
 */
#include "tools/run_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tools {
namespace {

namespace fs = std::filesystem;

class RunJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("journal-test-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "storage/KINETA/MW/DATA/P");
    data = (root / "storage/KINETA/MW/DATA/P/run1").string();
    std::ofstream(data) << "0\t0\t0\n";
  }
  void TearDown() override { fs::remove_all(root); }
  JournalEntry Entry(int p) {
    JournalEntry e{"2026-12-23T06:00:00Z", "/RM/KINETA/MW/DATA/P/run1", data, {}};
    e.context = {3, "PRM:/r2/c1-Joint2:21", true, {p, 4, 1, 14, 2, 15}, true, 30.0};
    return e;
  }
  fs::path root;
  std::string data;
};

TEST_F(RunJournalTest, TheLatestEntryOfADataFileIsFoundFromTheFileAlone) {
  // The trailing slash must not count as a name: storage/ gives storage.journal beside the folder,
  // not a file inside it.
  const std::string journal = JournalPathFor((root / "storage/").string());
  EXPECT_EQ(journal, (root / "storage.journal").string());
  std::string error;
  ASSERT_TRUE(AppendJournalEntry(journal, Entry(16), &error)) << error;
  ASSERT_TRUE(AppendJournalEntry(journal, Entry(64), &error)) << error;

  EXPECT_EQ(JournalPathOfDataFile(data), journal);
  const std::vector<JournalEntry> entries = LoadJournal(journal);
  ASSERT_EQ(entries.size(), 2u);
  // Both entries name the same data file, so the later append has to win over the earlier one.
  const JournalEntry* latest = FindLatestEntry(entries, data);
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(latest->context.gains[0], 64);
  EXPECT_EQ(DescribeRun(latest->context), "joint 3 P64 I4 D1 -> 30.0 deg");
}

TEST_F(RunJournalTest, MalformedLinesAreSkippedAndUnknownFilesHaveNoEntry) {
  const std::string journal = (root / "j").string();
  std::ofstream(journal) << "# comment\ngarbage line\n1\t2\n";
  std::string error;
  ASSERT_TRUE(AppendJournalEntry(journal, Entry(16), &error));
  EXPECT_EQ(LoadJournal(journal).size(), 1u);
  EXPECT_EQ(FindLatestEntry(LoadJournal(journal), "/elsewhere"), nullptr);
  EXPECT_EQ(JournalPathOfDataFile("/tmp/plain-file"), "");
}

TEST_F(RunJournalTest, AnEntryWithoutStepContextKeepsItsEmptyFields) {
  const std::string journal = (root / "j").string();
  JournalEntry e = Entry(16);
  // An empty context has joint -1 and no gains, and must not come back as joint 0.
  e.context = {};
  std::string error;
  ASSERT_TRUE(AppendJournalEntry(journal, e, &error));
  const std::vector<JournalEntry> entries = LoadJournal(journal);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].context.joint, -1);
  EXPECT_FALSE(entries[0].context.hasGains);
  EXPECT_EQ(DescribeRun(entries[0].context), "");
}

TEST_F(RunJournalTest, APathWithATabIsNotWrittenSoTheColumnsStayIntact) {
  JournalEntry e = Entry(16);
  e.robotPath = "/RM/a\tb";
  std::string error;
  EXPECT_FALSE(AppendJournalEntry((root / "j").string(), e, &error));
}

}  // namespace
}  // namespace tools
