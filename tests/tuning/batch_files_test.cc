// What batch engines read back from files and other programs (a manifest, a
// task's status, sbatch's and squeue's answers), the task script that writes
// those files on a node, and a folder held against its manifest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tuning/batch_collect.h"
#include "tuning/batch_manifest.h"
#include "tuning/batch_status.h"
#include "tuning/batch_submission.h"
#include "tuning/batch_task_script.h"
#include "tuning/shell_quote.h"
#include "tuning/slurm_engine.h"
#include "tuning/slurm_jobs.h"
#include "tuning/slurm_replies.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// A folder in the system's temporary directory that lives as long as the object. The process id
// keeps test processes running side by side apart, and the constructor clears what an earlier
// process with the same id may have left. Two objects alive at once need different names: with the
// same one they would share a folder, and the first to go would delete it for both.
class Scratch {
 public:
  explicit Scratch(const std::string& name)
      : path_(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ec;
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the whole test program.
    fs::remove_all(path_, ec);
  }
  std::string Path() const { return path_.string(); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  // A file that cannot be opened reads as an empty string, so tests that must tell missing from
  // empty ask fs::exists instead.
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  fs::path path_;
};

TEST(Manifest, WellFormedLinesReadBackAsWritten) {
  // The command contains a backslash followed by the letter n, two printable characters, not a
  // line feed, so it may stand in a manifest line. The second name shows that a minus sign is
  // allowed inside a session name.
  const std::vector<ManifestLine> lines = {
      {"p16_i4_d1_t30", "mkdir -p '/a b' && printf 'y\\n' | '/k' run --fast"},
      {"p16_i4_d1_t-20_r2", "true"}};
  std::vector<ManifestLine> read;
  std::string error;
  ASSERT_TRUE(ParseManifest(FormatManifest(lines), &read, &error)) << error;
  EXPECT_EQ(read, lines);
}

TEST(Manifest, WhatIsNoManifestIsRefusedWithTheLineItIsOn) {
  // Each reason is a fragment of the expected message, with lines counted from 1. A session name
  // also becomes the stem of files such as NAME.status, so it may not be empty, hold a slash or
  // start with a dot. A last line without its line feed is refused even when it looks complete,
  // because a file cut off in mid-command could look the same.
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"a\ttrue\nb\ttrue", "line 2 has no line feed"},
      {"a true\n", "line 1: no tab"},
      {"a\ttrue\n../up\ttrue\n", "line 2: '../up' is no session name"},
      {".hidden\ttrue\n", "is no session name"},
      {"a/b\ttrue\n", "is no session name"},
      {"\ttrue\n", "is no session name"},
      {"a\t\n", "the command is empty"},
      {"a\ttrue\rfalse\n", "control character"},
      {"a\ttrue\na\ttrue\n", "line 2: a is named twice"},
  };
  for (const auto& c : cases) {
    std::vector<ManifestLine> lines;
    std::string error;
    EXPECT_FALSE(ParseManifest(c.text, &lines, &error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
  }
}

// A queue or manifest rewritten in place is whole, readable by the tasks on
// other nodes, and leaves no hidden file behind; a folder that is not there
// is refused by name.
TEST(AtomicWrite, AFileIsReplacedWhollyOrNotAtAll) {
  const Scratch scratch("kineta-atomic-write");
  scratch.Write("queue", "old line\n");
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(scratch.Path() + "/queue", "new\tline\n", &error)) << error;
  EXPECT_EQ(scratch.Read("queue"), "new\tline\n");
  const auto mode = fs::status(scratch.Path() + "/queue").permissions();
  EXPECT_EQ(mode & fs::perms::others_read, fs::perms::others_read);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch.Path())) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator lists dot files too, so a temporary file left behind would show up as a second
  // name.
  EXPECT_EQ(names, std::vector<std::string>{"queue"});

  const std::string missing = scratch.Path() + "/no-such-folder/queue";
  EXPECT_FALSE(WriteFileAtomically(missing, "text\n", &error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  // A failed write must not create the folder on the way, or a mistyped path would go unnoticed.
  EXPECT_FALSE(fs::exists(scratch.Path() + "/no-such-folder"));
}

TEST(Replies, OnlyWhatTheToolsPrintIsTaken) {
  // A status is a decimal number from 0 to 255 with at most one line feed after it: 255 passes,
  // while 256, a sign, trailing letters or a second line are refused. The status listed for
  // refused text is not compared.
  const struct {
    const char* text;
    bool ok;
    int status;
  } statuses[] = {{"0\n", true, 0},    {"1", true, 1},       {"255\n", true, 255},
                  {"256\n", false, 0}, {"", false, 0},       {"\n", false, 0},
                  {"-1\n", false, 0},  {"0\n0\n", false, 0}, {"12a\n", false, 0}};
  for (const auto& c : statuses) {
    // No exit status is -7, so a parser that reports success without storing a value fails the
    // comparison below.
    int status = -7;
    EXPECT_EQ(ParseExitStatus(c.text, &status), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(status, c.status) << c.text;
    }
  }
  // sbatch may add a semicolon and the cluster's name to the id; the number before it is what
  // counts. The last case is all digits and would fit 64 bits, yet its 19 digits are refused as
  // too long for a job id.
  const struct {
    const char* text;
    const char* id;  // null: refused
  } ids[] = {{"123\n", "123"},       {"123", "123"},
             {"77;cluster\n", "77"}, {"\n", nullptr},
             {"12 3\n", nullptr},    {"abc\n", nullptr},
             {"1\n2\n", nullptr},    {"1234567890123456789\n", nullptr}};
  for (const auto& c : ids) {
    std::string id;
    EXPECT_EQ(ParseJobId(c.text, &id), c.id != nullptr) << c.text;
    if (c.id != nullptr) {
      EXPECT_EQ(id, c.id);
    }
  }
  // sbatch's reason: its fatal line, the conclusion of the lines before it.
  const struct {
    const char* text;
    const char* said;
  } complaints[] = {
      {"sbatch: error: Invalid partition\n", "sbatch: error: Invalid partition"},
      {"\nsbatch: error: one\nsbatch: error: two\n", "sbatch: error: one"},
      {"sbatch: error: looked here\nsbatch: fatal: found nothing\n",
       "sbatch: fatal: found nothing"},
      {"", ""},
  };
  // Without a fatal line the first line that has text is taken, "error: one" and not "error: two";
  // no output gives an empty reason.
  for (const auto& c : complaints) EXPECT_EQ(SbatchComplaint(c.text), c.said) << c.text;
  size_t tasks = 99;
  // An empty answer is a valid one, no tasks left, and has to overwrite the 99.
  EXPECT_TRUE(ParseQueuedTasks("", &tasks));
  EXPECT_EQ(tasks, 0u);
  // Blank lines are not counted, so these four lines are three tasks; a task that is still
  // completing counts as queued.
  EXPECT_TRUE(ParseQueuedTasks("PENDING\nRUNNING\n\nCOMPLETING\n", &tasks));
  EXPECT_EQ(tasks, 3u);
  // An error text must fail instead of counting as a task or as an empty queue, which a caller
  // could take for the end of the batch.
  EXPECT_FALSE(ParseQueuedTasks("slurm_load_jobs error: Invalid job id\n", &tasks));
}

// kineta-slurm-jobs.txt: kineta's own list, but a file anyone may have edited.
TEST(Replies, AFoldersListOfJobArraysIsOneIdALineOrNothing) {
  // One bad line spoils the whole list, and a blank line is a bad one. A missing last line feed is
  // accepted here, unlike in a manifest. "12;cluster" is refused although ParseJobId takes it,
  // because the list holds bare ids.
  const struct {
    const char* text;
    std::vector<std::string> ids;
    bool ok;
  } cases[] = {
      {"", {}, true},
      {"12\n", {"12"}, true},
      {"12\n13\n", {"12", "13"}, true},
      {"12\n13", {"12", "13"}, true},
      {"12\n\n13\n", {}, false},
      {"12;cluster\n", {}, false},
      {"12 13\n", {}, false},
      {"x\n", {}, false},
  };
  for (const auto& c : cases) {
    // The stale entry shows that a successful parse replaces the contents of the vector, even when
    // the list is empty.
    std::vector<std::string> ids = {"stale"};
    EXPECT_EQ(ParseSlurmJobs(c.text, &ids), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(ids, c.ids) << c.text;
    }
  }
  Scratch dir("batch-slurm-jobs");
  std::vector<std::string> ids;
  std::string error;
  ASSERT_TRUE(ReadSlurmJobs(dir.Path(), &ids, &error)) << "no list is no jobs: " << error;
  EXPECT_TRUE(ids.empty());
  ASSERT_TRUE(NoteSlurmJob(dir.Path(), "41", &error)) << error;
  // The second note has to add to the list, not replace it, and the ids come back in the order
  // they were noted.
  ASSERT_TRUE(NoteSlurmJob(dir.Path(), "42", &error)) << error;
  ASSERT_TRUE(ReadSlurmJobs(dir.Path(), &ids, &error)) << error;
  EXPECT_EQ(ids, (std::vector<std::string>{"41", "42"}));
  // The good first line does not save the file: it is refused as a whole, not read up to the
  // damage.
  dir.Write(kSlurmJobsFile, "41\n$(rm -rf ~)\n");
  EXPECT_FALSE(ReadSlurmJobs(dir.Path(), &ids, &error));
  EXPECT_NE(error.find("not a list of job ids"), std::string::npos) << error;
}

// The status file decides first: 0 is done, and a nonzero or unreadable one is failed, even
// without a .started file, as "signal" and "garbled" show. With .started alone the line is
// running, with neither it is pending. The log supplies the last line that has text, so the blank
// line at the end of bad.log is passed over.
TEST(LineFiles, ALineIsToldByWhatItsTaskLeft) {
  Scratch dir("batch-line-files");
  dir.Write("ok.started", "");
  dir.Write("ok.status", "0\n");
  dir.Write("bad.started", "");
  dir.Write("bad.status", "1\n");
  dir.Write("bad.log", "kineta: one\nkineta: the robot description cannot be read\n\n");
  dir.Write("killed.started", "");
  dir.Write("killed.log", "kineta: recording a test\n");
  // 137 is 128 + 9, the way a shell reports a command ended by signal 9.
  dir.Write("signal.status", "137\n");
  dir.Write("garbled.status", "zero\n");
  // While the scheduler still has tasks of the batch, a line without a
  // status is not lost yet and must not be called so.
  const struct {
    const char* name;
    LineState state;
    const char* said;
    const char* saidWhileQueued;
  } cases[] = {
      {"ok", LineState::kDone, "ran to its end", "ran to its end"},
      {"bad", LineState::kFailed,
       "kineta exited with status 1: kineta: the robot description cannot be read",
       "kineta exited with status 1"},
      {"killed", LineState::kRunning,
       "ended without an exit status (cancelled, killed, or its node failed): kineta: "
       "recording a test",
       "running: kineta: recording a test"},
      {"signal", LineState::kFailed, "kineta ended by signal 9", "kineta ended by signal 9"},
      {"garbled", LineState::kFailed, "holds no exit status", "holds no exit status"},
      {"never", LineState::kPending, "never ran", "not started yet"},
  };
  for (const auto& c : cases) {
    const LineReport report = ReadLineReport(dir.Path(), c.name);
    EXPECT_EQ(report.state, c.state) << c.name;
    EXPECT_NE(DescribeUnfinished(report).find(c.said), std::string::npos)
        << c.name << " said: " << DescribeUnfinished(report);
    // With the flag set, the scheduler still has tasks of the batch, which changes the wording for
    // "killed" and "never", the two lines that have no status.
    EXPECT_NE(DescribeUnfinished(report, true).find(c.saidWhileQueued), std::string::npos)
        << c.name << " said: " << DescribeUnfinished(report, true);
  }
  // Outcomes come back in the order of these names, which the indexes below rely on.
  BatchFollower follower(dir.Path(), {"ok", "bad", "killed", "never"});
  const BatchCounts counts = follower.Poll();
  EXPECT_EQ(counts.done, 1u);
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_EQ(counts.running, 1u);
  EXPECT_EQ(counts.pending, 1u);
  // "killed" and "never" have no status, so the files alone cannot say that the batch is over.
  EXPECT_FALSE(follower.AllEnded());
  const std::vector<SessionOutcome> outcomes = follower.Outcomes(true);
  EXPECT_TRUE(outcomes[0].ok);
  EXPECT_FALSE(outcomes[1].interrupted) << "it failed on its own";
  EXPECT_TRUE(outcomes[2].interrupted);
  EXPECT_TRUE(outcomes[3].interrupted);
}

TEST(LineFiles, TheLastLineOfAHugeOrStrangeLogIsBoundedAndPrintable) {
  Scratch dir("batch-last-line");
  // The last line follows a line of 1 MiB and carries the escape sequence that clears a terminal.
  // The text must begin at "the end", not somewhere in the run of x, and must lose the escape
  // character before it can be shown.
  dir.Write("big.log", std::string(1 << 20, 'x') + "\nthe end\x1b[2J\n");
  EXPECT_EQ(LastLineOf(dir.Path() + "/big.log").find("the end"), 0u);
  EXPECT_EQ(LastLineOf(dir.Path() + "/big.log").find('\x1b'), std::string::npos);
  // A directory can be opened for reading on POSIX systems but gives no data, so a successful open
  // does not prove that there is a line to return.
  fs::create_directory(dir.Path() + "/folder.log");
  EXPECT_EQ(LastLineOf(dir.Path() + "/folder.log"), "");
  EXPECT_EQ(LastLineOf(dir.Path() + "/missing.log"), "");
}

TEST(ManifestCheckTest, EveryLineWithoutARowIsNamedOnceWithWhatItLeft) {
  Scratch dir("batch-manifest-check");
  // Each name stands for one case: "ran" gets a row, "failed" leaves a status and a log, "never"
  // leaves nothing, and "plan_run" is known from collect's error alone.
  const std::vector<ManifestLine> manifest = {
      {"ran", "true"}, {"failed", "false"}, {"never", "true"}, {"plan_run", "true"}};
  dir.Write("failed.status", "1\n");
  dir.Write("failed.log", "kineta: cannot open the storage folder\n");
  SweepRow row;
  row.run.file = "ran";
  const std::vector<std::string> collectErrors = {
      "failed: no data file (see failed.log)",
      "plan_run: no data file (see plan_run.log)",
      "stray: no data file (see stray.log)",
  };
  // What a line left in its files takes precedence over collect's message, so "failed" is named
  // once, with its exit status in place of "no data file". "stray" is not in the manifest: it is
  // listed as a problem but not as missing.
  const ManifestCheck check = CheckAgainstManifest(dir.Path(), manifest, {row}, collectErrors);
  ASSERT_EQ(check.missing.size(), 3u);
  EXPECT_EQ(check.missing[0].name, "failed");
  EXPECT_EQ(check.missing[1].name, "never");
  EXPECT_EQ(check.missing[2].name, "plan_run");
  EXPECT_EQ(check.problems,
            (std::vector<std::string>{
                "failed: kineta exited with status 1: kineta: cannot open the storage folder",
                "never: never ran",
                // Run by another runner, no status files: collect's own reason.
                "plan_run: no data file (see plan_run.log)",
                "stray: no data file (see stray.log)",
            }));
}

// The task script as a node runs it: `sh kineta-task.sh QUEUE BUNDLE TASK`.
class TaskRun : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so the folder and the run counts start afresh
  // each time.
  TaskRun() : dir_("batch-task-script") {
    dir_.Write(kTaskScriptFile, TaskScript());
    // Each line appends to a file in its storage folder and says so on stderr.
    std::vector<ManifestLine> lines;
    // Appending lets a test count executions: a line that ran twice would leave two "run" lines in
    // its runs file. The words sent to stderr are what the tests look for in the line's log.
    for (const char* name : {"one", "two", "three"}) {
      const std::string folder = ShellQuote(dir_.Path() + "/" + name);
      lines.push_back({name, "mkdir -p " + folder + " && echo run >> " + folder +
                                 "/runs && echo done " + name + " >&2"});
    }
    // The exit must end this line's command but not the task script, which still has to write the
    // 3 to fails.status.
    lines.push_back({"fails", "echo 'kineta: it went wrong' >&2; exit 3"});
    dir_.Write("queue.tsv", FormatManifest(lines));
  }

  // `task` goes into the command unquoted, so callers pass shell text: '' gives an empty argument.
  // Both paths are quoted. Returns the script's exit status, or -1 when the shell did not exit
  // normally.
  int RunTask(int bundle, const std::string& task) const {
    const std::string line = "sh " + ShellQuote(dir_.Path() + "/" + kTaskScriptFile) + " " +
                             ShellQuote(dir_.Path() + "/queue.tsv") + " " + std::to_string(bundle) +
                             " " + task + " 2>/dev/null";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  Scratch dir_;
};

TEST_F(TaskRun, ATaskRunsItsBundleOfLinesAndLeavesEachOnesFiles) {
  EXPECT_EQ(RunTask(2, "0"), 0);  // lines 1 and 2
  EXPECT_EQ(dir_.Read("one.status"), "0\n");
  EXPECT_EQ(dir_.Read("two.status"), "0\n");
  EXPECT_EQ(dir_.Read("two.log"), "done two\n");
  // Where each line ran: the node and the task's process, to find it by.
  EXPECT_TRUE(std::regex_match(dir_.Read("one.started"), std::regex("[^ \n]+ [1-9][0-9]*\n")))
      << dir_.Read("one.started");
  EXPECT_FALSE(fs::exists(dir_.Path() + "/three.started")) << "not this task's";
  // A failed line makes the whole task exit with 1; the line's own 3 is kept in its status file.
  EXPECT_EQ(RunTask(2, "1"), 1);  // lines 3 and 4, the last failing
  EXPECT_EQ(dir_.Read("three.status"), "0\n");
  EXPECT_EQ(dir_.Read("fails.status"), "3\n");
  EXPECT_EQ(LastLineOf(dir_.Path() + "/fails.log"), "kineta: it went wrong");
  EXPECT_EQ(RunTask(2, "5"), 0) << "a task past the end runs nothing";
}

TEST_F(TaskRun, ATaskRunTwiceLikeARequeuedOneLeavesOneResult) {
  ASSERT_EQ(RunTask(1, "0"), 0);
  // The repeat has to succeed without executing the finished line again; otherwise one/runs would
  // hold two lines.
  ASSERT_EQ(RunTask(1, "0"), 0);
  EXPECT_EQ(dir_.Read("one/runs"), "run\n");
  EXPECT_EQ(dir_.Read("one.status"), "0\n");
}

TEST_F(TaskRun, ATaskNumberThatIsNoNumberRunsNothing) {
  // The shell removes the single quotes, so the script receives the last word as the literal text
  // $(touch pwned) and must not evaluate it.
  for (const char* task : {"''", "-1", "1x", "'$(touch pwned)'"}) {
    // Status 2 sets a refused argument apart from the 1 of a task with a failed line.
    EXPECT_EQ(RunTask(1, task), 2) << task;
  }
  EXPECT_FALSE(fs::exists(dir_.Path() + "/one.started"));
  // The path is relative because the shell inherits the test's working directory, where touch
  // would have left the file.
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST(Sbatch, EveryWordReachesSbatchAsOneArgumentAndTheArrayCountsTasks) {
  BatchSubmission submission;
  // A quote and a space in the folder, and shell syntax in the extra words below, must come
  // through unchanged, with no quoting added, since each word is an argument of its own.
  submission.folder = "/shared/it's here";
  submission.scriptPath = submission.folder + "/kineta-task.sh";
  submission.queuePath = submission.folder + "/kineta-queue-1.tsv";
  submission.bundle = 4;
  submission.tasks = 5;
  SlurmSettings settings;
  settings.throttle = 3;
  settings.partition = "short";
  settings.sbatchWords = {"--comment=a b; $(rm -rf ~)", "--qos=low"};
  const std::vector<std::string> words = SlurmEngine::SbatchWords(submission, settings);
  // The order matters: sbatch passes whatever follows the script's path to the script, so the
  // user's options must come before it, and the queue and the bundle after it.
  const std::vector<std::string> tail(words.end() - 5, words.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"--comment=a b; $(rm -rf ~)", "--qos=low",
                                            submission.scriptPath, submission.queuePath, "4"}));
  // Five tasks are numbered 0 to 4, matching the script's count from 0, and %3 lets at most three
  // of them run at once.
  EXPECT_NE(std::find(words.begin(), words.end(), "--array=0-4%3"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), "--partition=short"), words.end());
  EXPECT_EQ(std::find(words.begin(), words.end(), "--account="), words.end())
      << "an option not given is not passed empty";
}

}  // namespace
}  // namespace tools
