#include "analysis/run_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "analysis/content_digest.h"
#include "analysis/printable_text.h"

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
    JournalEntry e{"2026-12-23T06:00:00Z", "/RM/KINETA/MW/DATA/P/run1", "", "", {}, {}};
    e.context = {3,    "RFLEG_J1", "PRM:/r4/c1-Joint2:41", true, {p, 4, 1, 14, 2, 15}, true,
                 45.0, 30.0};
    return e;
  }
  std::string Journal() const { return (root / "storage.journal").string(); }
  fs::path root;
  std::string data;
};

TEST_F(RunJournalTest, TheLatestEntryOfADataFileIsFoundFromTheFileAlone) {
  const std::string journal = JournalPathFor((root / "storage/").string());
  EXPECT_EQ(journal, (root / "storage.journal").string());
  std::string error;
  ASSERT_TRUE(AppendJournalEntry(journal, Entry(16), data, &error)) << error;
  ASSERT_TRUE(AppendJournalEntry(journal, Entry(64), data, &error)) << error;

  EXPECT_EQ(JournalPathOfDataFile(data), journal);
  const std::vector<JournalEntry> entries = LoadJournal(journal);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, "storage/KINETA/MW/DATA/P/run1");  // relative to the journal
  EXPECT_EQ(entries[0].digest.size(), 64u);
  const JournalEntry* latest = FindLatestEntry(entries, journal, data);
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(latest->context.gains[0], 64);
  EXPECT_DOUBLE_EQ(latest->context.requestedDeg, 45.0);
  EXPECT_DOUBLE_EQ(latest->context.targetDeg, 30.0);
  EXPECT_EQ(DescribeRun(latest->context), "RFLEG_J1 P64 I4 D1 -> 30.0 deg");
}

// A writer kept for a session resolves the folders once; every line it writes
// must still name the file as it would be resolved afresh, through symlinked
// folders or a symlink of a name alike, and digest exactly the file's bytes.
TEST_F(RunJournalTest, ASessionsWriterStoresEachFileAsResolvedAfresh) {
  fs::create_directories(root / "other");
  fs::create_directory_symlink(root, root / "link");
  fs::create_symlink("run1", root / "storage/KINETA/MW/DATA/P/alias");
  const std::string stored = "storage/KINETA/MW/DATA/P/run1";
  const struct {
    fs::path journal;
    fs::path data;
    std::string path;
  } cases[] = {
      {root / "storage.journal", data, stored},
      {root / "link/storage.journal", data, stored},
      {root / "storage.journal", root / "link/storage/KINETA/MW/DATA/P/run1", stored},
      {root / "storage.journal", root / "storage/KINETA/MW/DATA/P/alias", stored},
      {root / "other/j", data, "../" + stored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal.string() + " " + c.data.string());
    fs::remove(root / "storage.journal");
    fs::remove(root / "other/j");
    JournalWriter writer(c.journal.string());
    std::string error;
    const std::string bytes = "0\t0\t0\n";  // the file's own, as the file service hands them on
    ASSERT_TRUE(writer.Append(Entry(16), c.data.string(), nullptr, &error)) << error;
    ASSERT_TRUE(writer.Append(Entry(32), c.data.string(), &bytes, &error)) << error;
    std::ifstream in(c.journal);
    std::string header;
    ASSERT_TRUE(std::getline(in, header));
    EXPECT_EQ(header, "# kineta run journal: one line per data file written on the medium");
    const std::vector<JournalEntry> entries = LoadJournal(c.journal.string());
    ASSERT_EQ(entries.size(), 2u);
    for (const JournalEntry& entry : entries) {
      EXPECT_EQ(entry.path, c.path);
      EXPECT_EQ(entry.digest, DigestOfFile(data));
    }
  }
}

// A save's line is written before the new file takes the name: until it
// does (or if it never does), the name's file keeps the label of its own bytes.
TEST_F(RunJournalTest, LineOfASaveThatHasNotTakenTheNameDoesNotLabelTheFileThere) {
  std::string error;
  const std::string earlier = "0\t0\t0\n";
  const std::string next = "1\t1\t1\n";
  JournalWriter writer(Journal());
  ASSERT_TRUE(writer.Append(Entry(16), data, &earlier, &error)) << error;
  ASSERT_TRUE(writer.Append(Entry(64), data, &next, &error)) << error;
  const std::vector<JournalEntry> entries = LoadJournal(Journal());
  const JournalEntry* label = FindLatestEntry(entries, Journal(), data);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->context.gains[0], 16);
  std::ofstream(data) << next;  // the new file in place
  label = FindLatestEntry(entries, Journal(), data);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->context.gains[0], 64);
}

TEST_F(RunJournalTest, ALabelSurvivesCopyingTheFileAndMovingTheStorageFolder) {
  std::string error;
  ASSERT_TRUE(AppendJournalEntry(Journal(), Entry(16), data, &error)) << error;
  // A copy elsewhere is found by its content.
  fs::create_directories(root / "elsewhere");
  fs::copy_file(data, root / "elsewhere/kept");
  const std::string kept = (root / "elsewhere/kept").string();
  const std::vector<JournalEntry> entries = LoadJournal(Journal());
  const JournalEntry* copied = FindLatestEntry(entries, Journal(), kept);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->context.gains[0], 16);
  // The storage folder moved with its journal is found by its path; its
  // content changed meanwhile, so only the path can find it.
  fs::create_directories(root / "archive");
  fs::rename(root / "storage", root / "archive/storage");
  fs::rename(Journal(), root / "archive/storage.journal");
  const std::string moved = (root / "archive/storage/KINETA/MW/DATA/P/run1").string();
  std::ofstream(moved, std::ios::app) << "1\t1\t1\n";
  const std::string journal = JournalPathOfDataFile(moved);
  EXPECT_EQ(journal, (root / "archive/storage.journal").string());
  EXPECT_NE(FindLatestEntry(LoadJournal(journal), journal, moved), nullptr);
  // A file the journal never saw has no entry.
  std::ofstream(root / "elsewhere/other") << "2\t2\t2\n";
  EXPECT_EQ(FindLatestEntry(LoadJournal(journal), journal, (root / "elsewhere/other").string()),
            nullptr);
}

TEST_F(RunJournalTest, LinesOfTheFirstFormatAreStillRead) {
  std::ofstream(Journal()) << "2026-12-23T06:00:00Z\t/RM/KINETA/MW/DATA/P/run1\t" << data
                           << "\t3\tPRM:/r4/c1-Joint2:41\t16\t4\t1\t14\t2\t15\t30.000000\n";
  const std::vector<JournalEntry> entries = LoadJournal(Journal());
  ASSERT_EQ(entries.size(), 1u);
  const JournalEntry* entry = FindLatestEntry(entries, Journal(), data);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(DescribeRun(entry->context), "joint 3 P16 I4 D1 -> 30.0 deg");
  EXPECT_DOUBLE_EQ(entry->context.requestedDeg, 30.0);
}

// Each run says which robot it came from, with what seed, physics and
// version; lines written before that was kept read as of unknown origin, and
// lines a later kineta lengthens are still read.
TEST_F(RunJournalTest, TheOriginOfARunIsKeptAndOlderOrLongerLinesStillRead) {
  JournalEntry e = Entry(16);
  e.origin = {"/home/you/heavy.toml",  std::string(64, 'a'), true,
              18446744073709551615ull, "servo_model",        "0.1.0+gabcdef0"};
  std::string error;
  ASSERT_TRUE(AppendJournalEntry(Journal(), e, data, &error)) << error;
  JournalEntry builtIn = Entry(32);
  builtIn.origin = {kBuiltInRobot, "", true, 1, "servo_model", "0.1.0"};
  ASSERT_TRUE(AppendJournalEntry(Journal(), builtIn, data, &error)) << error;
  std::ofstream(Journal(), std::ios::app)
      << "2026-12-23T06:00:00Z\t/RM/KINETA/MW/DATA/P/run1\tstorage/KINETA/MW/DATA/P/run1\t\t3\t"
         "RFLEG_J1\tPRM:/r4/c1-Joint2:41\t64\t4\t1\t14\t2\t15\t30.000000\t30.000000\n"
      << "2026-12-23T06:00:00Z\t/RM/KINETA/MW/DATA/P/run1\tstorage/KINETA/MW/DATA/P/run1\t\t3\t"
         "RFLEG_J1\tPRM:/r4/c1-Joint2:41\t8\t4\t1\t14\t2\t15\t30.000000\t30.000000\t"
         "built-in\t\t2\tservo_model\t0.2.0\ta later column\n"
      << "2026-12-23T06:00:00Z\t/RM/KINETA/MW/DATA/P/run1\tstorage/KINETA/MW/DATA/P/run1\t\t3\t"
         "RFLEG_J1\tPRM:/r4/c1-Joint2:41\t8\t4\t1\t14\t2\t15\t30.000000\t30.000000\t"
         "built-in\t\tseven\tservo_model\t0.2.0\n";
  const std::vector<JournalEntry> entries = LoadJournal(Journal());
  ASSERT_EQ(entries.size(), 4u) << "a seed that is no number makes its line malformed";
  EXPECT_EQ(entries[0].origin, e.origin);
  EXPECT_EQ(DescribeOrigin(entries[0].origin),
            "heavy.toml (sha256 aaaaaaaa), seed 18446744073709551615");
  EXPECT_EQ(entries[1].origin, builtIn.origin);
  EXPECT_EQ(DescribeOrigin(entries[1].origin), "built-in robot, seed 1");
  EXPECT_FALSE(entries[2].origin.Known());
  EXPECT_EQ(entries[2].context.gains[0], 64);
  EXPECT_EQ(DescribeOrigin(entries[2].origin), "");
  EXPECT_EQ(entries[3].origin.seed, 2u);
  EXPECT_EQ(entries[3].origin.version, "0.2.0");
}

// A run on the body keeps its tested joint's loads in three columns after the
// origin; a run of the joints physics writes none, as before.
TEST_F(RunJournalTest, TheBodysLoadsFollowTheOriginAndOnlyOnABodyRun) {
  JournalEntry body = Entry(16);
  body.origin = {kBuiltInRobot, "", true, 1, "body", "0.1.0"};
  body.context.hasLoads = true;
  body.context.holdingNm = 0.151599;
  body.context.peakNm = 0.4;
  body.context.tiltDeg = 2.5;
  JournalEntry joints = Entry(32);
  joints.origin = {kBuiltInRobot, "", true, 1, "servo_model", "0.1.0"};
  std::string error;
  ASSERT_TRUE(AppendJournalEntry(Journal(), body, data, &error)) << error;
  ASSERT_TRUE(AppendJournalEntry(Journal(), joints, data, &error)) << error;
  const std::vector<JournalEntry> entries = LoadJournal(Journal());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].context.hasLoads);
  EXPECT_DOUBLE_EQ(entries[0].context.holdingNm, 0.151599);
  EXPECT_DOUBLE_EQ(entries[0].context.peakNm, 0.4);
  EXPECT_DOUBLE_EQ(entries[0].context.tiltDeg, 2.5);
  EXPECT_FALSE(entries[1].context.hasLoads);
  std::ifstream in(Journal());
  std::string line, last;
  while (std::getline(in, line)) last = line;
  EXPECT_EQ(last.substr(last.rfind('\t') + 1), "0.1.0") << "a joints line grew columns";
}

TEST_F(RunJournalTest, MalformedLinesAreSkippedAndUnknownFilesHaveNoEntry) {
  const std::string journal = (root / "j").string();
  std::ofstream(journal) << "# comment\ngarbage line\n1\t2\n";
  std::string error;
  ASSERT_TRUE(AppendJournalEntry(journal, Entry(16), data, &error));
  EXPECT_EQ(LoadJournal(journal).size(), 1u);
  EXPECT_EQ(FindLatestEntry(LoadJournal(journal), journal, "/elsewhere"), nullptr);
  EXPECT_EQ(JournalPathOfDataFile("/tmp/plain-file"), "");
}

TEST_F(RunJournalTest, AnEntryWithoutStepContextKeepsItsEmptyFields) {
  const std::string journal = (root / "j").string();
  JournalEntry e = Entry(16);
  e.context = {};
  std::string error;
  ASSERT_TRUE(AppendJournalEntry(journal, e, data, &error));
  const std::vector<JournalEntry> entries = LoadJournal(journal);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].context.joint, -1);
  EXPECT_FALSE(entries[0].context.hasGains);
  EXPECT_EQ(DescribeRun(entries[0].context), "");
}

// A journal named without a folder lies in the working folder, which is the
// one flushed when the journal is new: its first and later lines are kept.
TEST_F(RunJournalTest, AJournalNamedWithoutAFolderIsStartedAndAppendedTo) {
  const fs::path before = fs::current_path();
  fs::current_path(root);
  std::string error;
  const bool first = AppendJournalEntry("bare.journal", Entry(16), data, &error);
  const bool second = AppendJournalEntry("bare.journal", Entry(17), data, &error);
  fs::current_path(before);
  ASSERT_TRUE(first && second) << error;
  const std::vector<JournalEntry> entries = LoadJournal((root / "bare.journal").string());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].context.gains[0], 17);
}

struct UnplainField {
  const char* field;
  std::string JournalEntry::*text;  // nullptr: the joint's name or locator, below
  std::string RunContext::*contextText;
};

// Each field of a line, each byte that some reader takes for the end of a
// column or a line: nothing is written, and the error is one line.
TEST_F(RunJournalTest, AFieldWithATabOrALineBreakIsNotWrittenSoColumnsAndLinesStayIntact) {
  const UnplainField fields[] = {{"robot path", &JournalEntry::robotPath, nullptr},
                                 {"time", &JournalEntry::time, nullptr},
                                 {"joint name", nullptr, &RunContext::name},
                                 {"locator", nullptr, &RunContext::locator}};
  const char* const breakers[] = {"\t",   "\n",       "\r",           "\v",
                                  "\f",   "\x1c",     "\x1e",         "\x7f",
                                  "\x1b", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"};
  for (const UnplainField& f : fields) {
    for (const char* breaker : breakers) {
      SCOPED_TRACE(std::string(f.field) + " with " + PrintableText(breaker));
      JournalEntry e = Entry(16);
      std::string& text = f.text != nullptr ? e.*f.text : e.context.*f.contextText;
      text = text.substr(0, 4) + breaker + "touch PWNED";
      std::string error;
      EXPECT_FALSE(AppendJournalEntry(Journal(), e, data, &error));
      EXPECT_NE(error.find(std::string("its ") + f.field + " holds"), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
      EXPECT_FALSE(fs::exists(Journal())) << "nothing of the line was written";
    }
  }
  // The data file's own path, as the journal stores it.
  const fs::path broken = root / "storage/KINETA/MW/DATA/P/run\n2";
  std::ofstream(broken) << "0\t0\t0\n";
  std::string error;
  EXPECT_FALSE(AppendJournalEntry(Journal(), Entry(16), broken.string(), &error));
  EXPECT_NE(error.find("its path holds"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(Journal()));
}

TEST_F(RunJournalTest, TextBeyondAsciiThatBreaksNoLineIsWritten) {
  JournalEntry e = Entry(16);
  e.robotPath =
      "/RM/KINETA/MW/DATA/P/gr\xc3\xbc\xc3\x9f"
      "e \xe2\x80\x93 1";
  std::string error;
  EXPECT_TRUE(AppendJournalEntry(Journal(), e, data, &error)) << error;
  const std::vector<JournalEntry> entries = LoadJournal(Journal());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].robotPath, e.robotPath);
}

}  // namespace
}  // namespace tools
