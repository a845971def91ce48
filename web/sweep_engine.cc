/*
 * Turns a requested test into a `kineta sweep` command line, runs it as a child process and waits
 * for its end. A step test runs in a work folder, from which AdoptKeptRun copies the one data file
 * and its journal line into the storage folder; a grid stays where the sweep kept it, in the
 * results folder. Both go through RunSweep, which shares `child_` and `interrupted_` with
 * Interrupt, called from another thread. Failures come back as false with a reason in `error`.
 */
#include "web/sweep_engine.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/run_journal.h"
#include "host/services/medium_sync.h"
#include "host/services/unfinished_save_name.h"
#include "tuning/batch_status.h"
#include "tuning/work_folder.h"

// posix_spawn is handed this so that the child gets the parent's environment.
extern char** environ;

namespace web {
namespace {

namespace fs = std::filesystem;

// Relative to a host folder, and the same below a sweep's keep folder as below the storage folder.
constexpr const char* kDataFolder = "KINETA/MW/DATA/P";
// The same folder as journal entries name it; AdoptKeptRun puts the run's name straight after it,
// so the final slash is needed.
constexpr const char* kMediumDataFolder = "/RM/KINETA/MW/DATA/P/";

// Builds a list as one command-line word: 10, 20, 30 become "10,20,30", and an empty list becomes
// an empty word.
std::string Joined(const std::vector<long>& values) {
  std::string text;
  for (const long value : values) {
    if (!text.empty()) text += ',';
    text += std::to_string(value);
  }
  return text;
}

// Expects a status from a waitpid without WUNTRACED, so a child that did not exit was ended by a
// signal. The log's last line is added when there is one, as in "kineta sweep exited with status
// 2: " and that line.
std::string DescribeEnd(int status, const std::string& logPath) {
  std::string text = WIFEXITED(status)
                         ? "kineta sweep exited with status " + std::to_string(WEXITSTATUS(status))
                         : "kineta sweep ended by signal " + std::to_string(WTERMSIG(status));
  const std::string last = tools::LastLineOf(logPath);
  return last.empty() ? text : text + ": " + last;
}

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  // An empty file makes this insertion fail on `text`, not on `in`, so it still reads as true with
  // no bytes.
  text << in.rdbuf();
  *bytes = text.str();
  return static_cast<bool>(in) || in.eof();
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked: of 100 bytes, a first call that takes 60 leaves
    // `done` at 60 and the next one starts there. A count of 0 is a failure, so the loop cannot
    // spin without progress.
    const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

// Syncs the folder itself, since a new name is an entry in the folder and not part of the file's
// data. It is best effort: the file is already in place, so a failure here does not undo the save.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)platform::SyncFolder(fd);
  ::close(fd);
}

// `bytes` as `folder`/`name`, never over a file already there: written whole
// under a hidden name first, so the runs list never sees half of it.
bool SaveNew(const fs::path& folder, const std::string& name, const std::string& bytes,
             std::string* error) {
  // Together with the process id, this gives saves of the same name different inputs for their
  // hidden names; O_EXCL below refuses a hidden name that exists.
  static std::atomic<uint64_t> serial{0};
  const fs::path hidden = folder / platform::UnfinishedSaveName(name, ::getpid(), ++serial);
  const fs::path target = folder / name;
  const int fd = ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot write " + hidden.string() + ": " + std::strerror(errno);
    return false;
  }
  // The data is synced before the link, so the final name is not given to bytes that have yet to
  // be flushed.
  const bool written = WriteAll(fd, bytes) && platform::SyncToMedium(fd);
  ::close(fd);
  // link() refuses a name that is taken, where rename() would replace it.
  const bool placed = written && ::link(hidden.c_str(), target.c_str()) == 0;
  // Taken before unlink, which may change errno. It is reported only when the link failed; a
  // failed write or sync is reported as EIO.
  const int why = errno;
  (void)::unlink(hidden.c_str());
  if (!placed) {
    *error = "cannot save " + target.string() + ": " + std::strerror(written ? why : EIO);
    return false;
  }
  SyncFolder(folder);
  return true;
}

}  // namespace

bool AdoptKeptRun(const std::string& keepDir, const std::string& caseName,
                  const std::string& storageDir, const std::string& name, std::string* error) {
  const std::string kept = (fs::path(keepDir) / kDataFolder / caseName).string();
  const std::string keptJournal = tools::JournalPathFor(keepDir);
  std::string bytes;
  if (!ReadFile(kept, &bytes)) {
    *error = "the sweep kept no data file " + kept;
    return false;
  }
  // The journal line is looked up before anything is saved, so a run without one leaves no data
  // file in the storage folder.
  const std::vector<tools::JournalEntry> journal = tools::LoadJournal(keptJournal);
  const tools::JournalEntry* found = tools::FindLatestEntry(journal, keptJournal, kept);
  if (found == nullptr) {
    *error = "the sweep's journal " + keptJournal + " has no line for " + caseName;
    return false;
  }
  const fs::path dataFolder = fs::path(storageDir) / kDataFolder;
  std::error_code ec;
  // The result in `ec` is not looked at here: if the folder is absent, SaveNew fails to open its
  // file and gives the reason.
  fs::create_directories(dataFolder, ec);
  if (!SaveNew(dataFolder, name, bytes, error)) return false;
  // Keeps the sweep's fields and changes only the path, so that the line names the run's new file
  // and not the sweep's case name.
  tools::JournalEntry entry = *found;
  entry.robotPath = kMediumDataFolder + name;
  return tools::AppendJournalEntry(tools::JournalPathFor(storageDir), entry,
                                   (dataFolder / name).string(), error);
}

std::vector<std::string> SweepEngine::StepWords(const StepTest& step,
                                                const std::string& keep) const {
  // `step.joint` is dereferenced and must not be null.
  const tools::Gains& g = step.test.gains;
  std::vector<std::string> words = {"sweep",
                                    "--joint",
                                    step.joint->name,
                                    "--p",
                                    std::to_string(g.p),
                                    "--i",
                                    std::to_string(g.i),
                                    "--d",
                                    std::to_string(g.d),
                                    "--target",
                                    std::to_string(step.test.targetDeg),
                                    "--jobs",
                                    "1",
                                    "--keep",
                                    keep,
                                    "--format",
                                    "csv"};
  // Added last, so the page's robot, seed and physics words follow the test's own in the command.
  words.insert(words.end(), settings_.robotWords.begin(), settings_.robotWords.end());
  return words;
}

std::vector<std::string> SweepEngine::GridWords(const GridTest& grid,
                                                const std::string& keep) const {
  // Unlike a step, a grid passes lists for p and d, and gives no `--jobs`, which leaves that
  // choice to the sweep.
  std::vector<std::string> words = {"sweep",
                                    "--joint",
                                    grid.joint->name,
                                    "--p",
                                    Joined(grid.p),
                                    "--i",
                                    std::to_string(grid.i),
                                    "--d",
                                    Joined(grid.d),
                                    "--target",
                                    std::to_string(grid.targetDeg),
                                    "--keep",
                                    keep,
                                    "--format",
                                    "csv"};
  words.insert(words.end(), settings_.robotWords.begin(), settings_.robotWords.end());
  return words;
}

bool SweepEngine::RunStep(const StepTest& step, const std::string& name, std::string* error) {
  // `work` must stay in scope until AdoptKeptRun has read the kept file, and RunSweep needs its
  // log there to describe a failure.
  tools::WorkFolder work("", error);
  if (!work.Valid()) return false;
  const std::string keep = work.Path() + "/kept";
  // Adoption comes only after the sweep exits with status 0, so a failed sweep puts nothing in the
  // storage folder.
  if (!RunSweep(StepWords(step, keep), work.Path() + "/sweep.log", error)) return false;
  return AdoptKeptRun(keep, tools::CaseName(step.test), settings_.storageDir, name, error);
}

bool SweepEngine::RunGrid(const GridTest& grid, const std::string& name, std::string* error) {
  std::error_code ec;
  fs::create_directories(settings_.resultsDir, ec);
  if (ec) {
    *error = "cannot make the results folder " + settings_.resultsDir + ": " + ec.message();
    return false;
  }
  // The log lies beside the kept folder, not in it: name "g-2" gives the folder "g-2" and the log
  // "g-2.log".
  const std::string keep = (fs::path(settings_.resultsDir) / name).string();
  return RunSweep(GridWords(grid, keep), keep + ".log", error);
}

bool SweepEngine::RunSweep(const std::vector<std::string>& words, const std::string& logPath,
                           std::string* error) {
  // `argv` points into these strings, so the vector must not change once the pointers are taken,
  // and must live until the spawn.
  std::vector<std::string> argvWords = {settings_.kineta};
  argvWords.insert(argvWords.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : argvWords) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  // Standard error alone is kept, and DescribeEnd takes the failure's reason from it. O_TRUNC
  // clears an earlier run's lines, which could otherwise pass for this one's.
  posix_spawn_file_actions_addopen(&files, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // A signal the parent ignores would stay ignored across exec, so these are put back to their
  // defaults.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, signal);
  // The mask is inherited too: with SIGTERM blocked, the child would not react to the signal
  // Interrupt sends.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Group 0 makes the child the leader of a new group whose id is its own pid, which is what lets
  // kill(-pid) reach it.
  posix_spawnattr_setpgroup(&attributes, 0);
  // The mask, defaults and group set above take effect only through these flags.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  // Looked at before the spawn, so that a test that comes after Interrupt starts no process.
  if (interrupted_) {
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    *error = "not run: kineta ended";
    return false;
  }
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, argvWords[0].c_str(), &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns its error number, so the message uses that value and not errno.
  if (spawned != 0) {
    *error = "cannot start kineta sweep: " + std::string(std::strerror(spawned));
    return false;
  }
  // Stored before `interrupted_` is read again, while Interrupt sets the flag before it reads
  // `child_`. Whichever way the two threads interleave, at least one of them sees the other's
  // write and sends the signal.
  child_ = pid;
  // An Interrupt between the look above and here found no child to end.
  if (interrupted_) (void)::kill(-pid, SIGTERM);
  int status = 0;
  pid_t got = -1;
  do {
    got = ::waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  // Cleared after the wait, so a later Interrupt finds no group to signal.
  child_ = 0;
  if (got != pid) {
    *error = "lost kineta sweep: " + std::string(std::strerror(errno));
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *error = DescribeEnd(status, logPath);
  return false;
}

void SweepEngine::Interrupt() {
  // Must come before the load of `child_`; in the other order, a sweep spawned in between could be
  // missed by both threads.
  interrupted_ = true;
  const int pid = child_.load();
  // The sweep and the sessions it started share its group.
  if (pid > 0) (void)::kill(-pid, SIGTERM);
}

}  // namespace web
