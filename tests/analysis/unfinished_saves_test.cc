/*
 * Builds, in a temporary folder, the files and journal lines that an interrupted save can leave,
 * runs FinishUnfinishedSaves over them and compares the data folder and the returned counts with
 * what is expected. The fixture owns the folder and supplies the helpers that lay out each
 * leftover. Which process wrote a leftover matters, so the tests take its pid either from a child
 * that has already ended or from the running test itself. The last test needs no folder: it checks
 * only how the names of temporary files are built and parsed.
 */
#include "analysis/unfinished_saves.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/run_journal.h"
#include "host/services/unfinished_save_name.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEarlier = "earlier\n";
constexpr const char* kNew = "new\n";

// A process that has ended: the writer of every leftover in these tests.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
  // otherwise run or be flushed twice.
  if (child == 0) ::_exit(0);
  // Until it is waited for, an ended child stays a zombie and its pid still exists, so the pid is
  // returned only after this call.
  int status = 0;
  (void)::waitpid(child, &status, 0);
  return child;
}

// A file that can't be opened reads as an empty string, so a missing file and an empty one look
// the same here.
std::string Contents(const fs::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class UnfinishedSavesTest : public ::testing::Test {
 public:  // the cases of a table build their leftovers with these
  void SetUp() override {
    // The pid in the name keeps test processes running at the same time apart; the removal below
    // clears what an earlier process with the same pid may have left.
    root = fs::temp_directory_path() / ("unfinished-saves-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(Data());
  }
  void TearDown() override { fs::remove_all(root); }

  std::string Storage() const { return (root / "storage").string(); }
  fs::path Data() const { return root / "storage/KINETA/MW/DATA/P"; }
  fs::path Partial(const std::string& target, pid_t writer) const {
    return Data() / platform::UnfinishedSaveName(target, writer, 1);
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next step. Opening truncates in place: writing to a name that has a hard link changes the
  // content under both names.
  void Put(const fs::path& path, const std::string& content) { std::ofstream(path) << content; }
  // The journal line a save of `content` as `name` writes before it takes the name.
  void Record(const std::string& name, const std::string& content) {
    JournalEntry entry{"2027-01-01T00:00:00Z", "/RM/KINETA/MW/DATA/P/" + name, "", "", {}, {}};
    std::string error;
    // A failed ASSERT returns from Record only; the test that called it carries on.
    ASSERT_TRUE(JournalWriter(JournalPathFor(Storage()))
                    .Append(entry, (Data() / name).string(), &content, &error))
        << error;
  }
  // The names in the data folder, each with its content.
  std::string Folder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Data())) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so sorting is what makes the joined text comparable. Hidden
    // names are listed too, so a leftover temporary file would also break the comparison.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += name + "=" + Contents(Data() / name);
    return text;
  }

  fs::path root;
};

// Each instant a save can be cut at, as the medium then holds it, and what the
// next start makes of it: the name holds the earlier file or the whole new
// one, the earlier file is kept whenever the new one took the name, and no
// hidden file is left.
TEST_F(UnfinishedSavesTest, SaveCutAtAnyInstantIsFinishedOrRolledBack) {
  struct Case {
    const char* what;
    // Lays out the files of one case, given the pid to put in the temporary file's name.
    std::function<void(UnfinishedSavesTest&, pid_t)> leftover;
    std::string folderAfter;
    int finished;
    int rolledBack;
  };
  const std::vector<Case> cases = {
      {"while the new bytes were written",
       [](UnfinishedSavesTest& t, pid_t writer) {
         t.Put(t.Data() / "run", kEarlier);
         t.Put(t.Partial("run", writer), "ne");
       },
       "run=earlier\n", 0, 1},
      {"sealed, not recorded",
       [](UnfinishedSavesTest& t, pid_t writer) {
         t.Put(t.Data() / "run", kEarlier);
         t.Put(t.Partial("run", writer), kNew);
       },
       "run=earlier\n", 0, 1},
      {"the earlier file given its second name, not recorded",
       [](UnfinishedSavesTest& t, pid_t writer) {
         t.Put(t.Data() / "run", kEarlier);
         fs::create_hard_link(t.Data() / "run", t.Data() / "run.1");
         t.Put(t.Partial("run", writer), kNew);
       },
       "run=earlier\n", 0, 1},
      {"recorded, not yet in place",
       [](UnfinishedSavesTest& t, pid_t writer) {
         t.Put(t.Data() / "run", kEarlier);
         fs::create_hard_link(t.Data() / "run", t.Data() / "run.1");
         t.Put(t.Partial("run", writer), kNew);
         // The files are the same as in the case before; this journal line alone turns a rollback
         // into a finished save, and run.1 then stays as the earlier file.
         t.Record("run", kNew);
       },
       "run=new\nrun.1=earlier\n", 1, 0},
      {"recorded, the earlier file moved aside (a medium without hard links)",
       [](UnfinishedSavesTest& t, pid_t writer) {
         // Nothing is called "run" here, so finishing must work without a file to replace.
         t.Put(t.Data() / "run.1", kEarlier);
         t.Put(t.Partial("run", writer), kNew);
         t.Record("run", kNew);
       },
       "run=new\nrun.1=earlier\n", 1, 0},
      {"a first save, recorded",
       [](UnfinishedSavesTest& t, pid_t writer) {
         t.Put(t.Partial("run", writer), kNew);
         t.Record("run", kNew);
       },
       "run=new\n", 1, 0},
      {"recorded for another name only",
       [](UnfinishedSavesTest& t, pid_t writer) {
         t.Put(t.Data() / "run", kEarlier);
         t.Put(t.Partial("run", writer), kNew);
         // The recorded content matches but the name doesn't, so the line is no proof for "run"
         // and the save is rolled back.
         t.Record("other", kNew);
       },
       "run=earlier\n", 0, 1},
      {"the temporary file gone, the second name left",
       [](UnfinishedSavesTest& t, pid_t) {
         t.Put(t.Data() / "run", kEarlier);
         fs::create_hard_link(t.Data() / "run", t.Data() / "run.1");
       },
       "run=earlier\n", 0, 1},
  };
  const pid_t writer = EndedProcess();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole table, so each case must clear what the one before it left.
    fs::remove_all(root);
    fs::create_directories(Data());
    c.leftover(*this, writer);
    const SaveRecovery recovery = FinishUnfinishedSaves(Storage());
    EXPECT_EQ(Folder(), c.folderAfter);
    EXPECT_EQ(recovery.finished, c.finished);
    EXPECT_EQ(recovery.rolledBack, c.rolledBack);
    EXPECT_EQ(recovery.failed, 0);
    // A second start finds nothing more to do.
    const SaveRecovery again = FinishUnfinishedSaves(Storage());
    EXPECT_EQ(DescribeSaveRecovery(again, Storage()), "");
    EXPECT_EQ(Folder(), c.folderAfter);
  }
}

TEST_F(UnfinishedSavesTest, SaveOfAKinetaThatStillRunsIsLeftAlone) {
  Put(Data() / "run", kEarlier);
  fs::create_hard_link(Data() / "run", Data() / "run.1");
  // The same three files are rolled back when their writer has ended; here the writer is this very
  // process, so they must stay.
  Put(Partial("run", ::getpid()), kNew);
  const std::string before = Folder();
  const SaveRecovery recovery = FinishUnfinishedSaves(Storage());
  EXPECT_EQ(Folder(), before);
  EXPECT_EQ(DescribeSaveRecovery(recovery, Storage()), "");
}

TEST_F(UnfinishedSavesTest, LeftoversAnywhereOnTheMediumAreFoundButNothingBehindASymlink) {
  const pid_t writer = EndedProcess();
  const fs::path elsewhere = root / "storage/notes";
  fs::create_directories(elsewhere);
  Put(elsewhere / platform::UnfinishedSaveName("todo.txt", writer, 3), "half");
  const fs::path outside = root / "outside";
  fs::create_directories(outside);
  const fs::path outsidePartial = outside / platform::UnfinishedSaveName("x", writer, 1);
  Put(outsidePartial, "not ours");
  fs::create_directory_symlink(outside, root / "storage/link");
  const SaveRecovery recovery = FinishUnfinishedSaves(Storage());
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_TRUE(fs::exists(outsidePartial));
  EXPECT_EQ(recovery.rolledBack, 1);
  EXPECT_EQ(DescribeSaveRecovery(recovery, Storage()),
            "kineta: saves cut short in " + Storage() + ": 0 finished, 1 rolled back\n");
}

// A journal line cut by a crash would glue the next line to it, and both
// would be lost to every reader.
TEST_F(UnfinishedSavesTest, JournalLineCutShortGetsItsLineFeed) {
  const std::string journal = JournalPathFor(Storage());
  Put(journal, "# header\n2027-01-01T00:00:00Z\t/RM/KINETA/MW/DA");
  (void)FinishUnfinishedSaves(Storage());
  EXPECT_EQ(Contents(journal), "# header\n2027-01-01T00:00:00Z\t/RM/KINETA/MW/DA\n");
  Put(Data() / "run", kNew);
  Record("run", kNew);
  // The repaired fragment stays in the file as a line of its own but doesn't load as an entry, so
  // only the line added by Record counts.
  EXPECT_EQ(LoadJournal(journal).size(), 1u);
}

TEST(UnfinishedSaveName, NamesOfUnfinishedSavesAreToldFromEveryOtherName) {
  struct Case {
    std::string name;
    bool unfinished;
    std::string target;
  };
  // The dots in "p16.i4.d1" belong to the target, so a parser can't stop at the first dot. The
  // refused names each break one part: no leading dot, no numbers, a letter in the pid, nothing
  // after the dash, an empty target, a pid of 0.
  const std::vector<Case> cases = {
      {platform::UnfinishedSaveName("run", 1234, 7), true, "run"},
      {platform::UnfinishedSaveName("p16.i4.d1", 99, 1), true, "p16.i4.d1"},
      {".run.1234-7.partial", true, "run"},
      {"run.1234-7.partial", false, ""},
      {".run.partial", false, ""},
      {".run.12x4-7.partial", false, ""},
      {".run.1234-.partial", false, ""},
      {"..1234-7.partial", false, ""},
      {".run.0-7.partial", false, ""},
      {"run", false, ""},
      {"run.1", false, ""},
  };
  for (const Case& c : cases) {
    platform::UnfinishedSave save;
    EXPECT_EQ(platform::ParseUnfinishedSaveName(c.name, &save), c.unfinished) << c.name;
    // The target is compared only after a successful parse; for refused names nothing is expected
    // of it.
    if (c.unfinished) {
      EXPECT_EQ(save.target, c.target) << c.name;
    }
  }
}

}  // namespace
}  // namespace tools
