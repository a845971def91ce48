// A kept run is whole on the medium, under its name, before its journal line
// names it, and a stop at any step leaves what the heat map and the sweep's
// collection can read: no half file under a run's name, no line without its
// file.
#include "tuning/kept_results.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/run_journal.h"
#include "host/services/unfinished_save_name.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

const char kCase[] = "p16_i4_d1_t30";

class KeptFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kept-results-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A finished session's storage folder holding `bytes` as its data file.
  CaseResult Session(const std::string& bytes) const {
    CaseResult result;
    result.ok = true;
    result.storageDir = (root_ / "work" / kCase).string();
    fs::create_directories(fs::path(SessionDataFile(result.storageDir)).parent_path());
    std::ofstream(SessionDataFile(result.storageDir), std::ios::binary) << bytes;
    result.row.run.file = kCase;
    result.row.context.name = "RFLEG_J1";
    return result;
  }
  std::string KeepDir() const { return (root_ / "kept").string(); }

  // What a reader finds in the kept folder at this instant.
  struct Seen {
    bool named = false;      // the run's own name is there
    std::string bytes;       // and holds these
    size_t hidden = 0;       // unfinished saves beside it
    bool journaled = false;  // the journal names the run's file
  };
  Seen Look(const KeptResults& kept) const {
    Seen seen;
    const std::string file = kept.DataFile(kCase);
    std::error_code ec;
    seen.named = fs::is_regular_file(file, ec);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    seen.bytes = text.str();
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path(), ec)) {
      if (platform::IsUnfinishedSaveName(entry.path().filename().string())) ++seen.hidden;
    }
    const std::string journal = JournalPathFor(kept.Folder());
    seen.journaled = FindLatestEntry(LoadJournal(journal), journal, file) != nullptr;
    return seen;
  }

  fs::path root_;
};

TEST_F(KeptFolder, EachStepLeavesWhatAStopThereMayLeave) {
  const std::string bytes = "0.000000\t0.000000\t0\n0.001000\t0.500000\t12\n";
  const CaseResult session = Session(bytes);
  KeptResults kept(KeepDir());
  std::vector<std::string> steps;
  std::map<std::string, Seen> seenAt;
  kept.WatchSteps([&](const char* step) {
    steps.push_back(step);
    seenAt[step] = Look(kept);
  });
  std::string error;
  ASSERT_TRUE(kept.Keep(session, &error)) << error;
  ASSERT_EQ(steps, (std::vector<std::string>{"sealed", "named", "journaled"}));

  struct Case {
    const char* step;
    bool named;
    size_t hidden;
    bool journaled;
  };
  const Case cases[] = {
      {"sealed", false, 1, false},   // whole under a hidden name only
      {"named", true, 0, false},     // whole under its name, not yet journaled
      {"journaled", true, 0, true},  // and its line after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const Seen& seen = seenAt[c.step];
    EXPECT_EQ(seen.named, c.named);
    if (seen.named) {
      EXPECT_EQ(seen.bytes, bytes);
    }
    EXPECT_EQ(seen.hidden, c.hidden);
    EXPECT_EQ(seen.journaled, c.journaled);
  }
}

TEST_F(KeptFolder, ARunKeptAgainReplacesItsFileAndItsNewestLineSaysSo) {
  KeptResults kept(KeepDir());
  std::string error;
  ASSERT_TRUE(kept.Keep(Session("first\n"), &error)) << error;
  ASSERT_TRUE(kept.Keep(Session("second run\n"), &error)) << error;
  const Seen seen = Look(kept);
  EXPECT_EQ(seen.bytes, "second run\n");
  EXPECT_EQ(seen.hidden, 0u);
  const std::string journal = JournalPathFor(KeepDir());
  const std::vector<JournalEntry> lines = LoadJournal(journal);
  ASSERT_EQ(lines.size(), 2u);
  const JournalEntry* newest = FindLatestEntry(lines, journal, kept.DataFile(kCase));
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest->robotPath, std::string("/RM/KINETA/MW/DATA/P/") + kCase);
  EXPECT_EQ(newest->context.name, "RFLEG_J1");
}

TEST_F(KeptFolder, AFailedStepIsReportedAndLeavesNoHalfRun) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& keep, const CaseResult& session)> spoil;
  };
  const Case cases[] = {
      {"the data folder is a file",
       [](const fs::path& keep, const CaseResult&) {
         fs::create_directories(keep / "KINETA/MW/DATA");
         std::ofstream(keep / "KINETA/MW/DATA/P") << "not a folder";
       }},
      {"the session left no data file",
       [](const fs::path&, const CaseResult& session) {
         fs::remove(SessionDataFile(session.storageDir));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(KeepDir());
    const CaseResult session = Session("frames\n");
    c.spoil(KeepDir(), session);
    KeptResults kept(KeepDir());
    std::string error;
    EXPECT_FALSE(kept.Keep(session, &error));
    EXPECT_FALSE(error.empty());
    std::error_code ec;
    EXPECT_FALSE(fs::exists(kept.DataFile(kCase), ec));
    EXPECT_TRUE(LoadJournal(JournalPathFor(KeepDir())).empty());
    if (fs::is_directory(fs::path(kept.DataFile(kCase)).parent_path(), ec)) {
      EXPECT_EQ(Look(kept).hidden, 0u);
    }
  }
}

}  // namespace
}  // namespace tools
