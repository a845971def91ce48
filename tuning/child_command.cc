/*
 * Starts programs with fork and execv, either waiting for them and capturing their output
 * (RunChild) or leaving them running with a log file (StartChild). Both go through Spawn, which
 * does the PATH search and builds the argument array before the fork, because neither is allowed
 * in the child of a threaded process.
 */
#include "tuning/child_command.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tools {
namespace {

constexpr size_t kMaxCapture = 1u << 20;

bool Executable(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

std::string ReadFromStart(int fd) {
  std::string text;
  char buffer[4096];
  // The child wrote through duplicates of this descriptor, which share its offset, so it now
  // stands at the end of the output.
  lseek(fd, 0, SEEK_SET);
  while (text.size() < kMaxCapture) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  // Short reads can carry the text past the limit by less than one buffer.
  if (text.size() > kMaxCapture) text.resize(kMaxCapture);
  return text;
}

// Between fork and exec only async-signal-safe calls.
[[noreturn]] void Exec(const char* path, char* const argv[], int out, int err) {
  const int devNull = open("/dev/null", O_RDONLY);
  // dup2 leaves 0, 1 and 2 without close-on-exec, so they survive the exec while the descriptors
  // they came from close.
  if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
  // An ignored signal stays ignored across exec, so the default is put back for the new program.
  signal(SIGPIPE, SIG_DFL);
  execv(path, argv);
  // Reached only when execv failed. _exit, not exit, so the parent's buffered output and exit
  // handlers do not run a second time.
  _exit(127);
}

pid_t Spawn(const std::vector<std::string>& words, int out, int err, std::string* error) {
  if (words.empty()) {
    *error = "no program to run";
    return -1;
  }
  const std::string path = FindProgram(words[0]);
  if (path.empty()) {
    *error = words[0] + ": not found on PATH";
    return -1;
  }
  // execv wants writable char pointers; they point into `copy`, which must not change until the
  // fork.
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (std::string& word : copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) Exec(path.c_str(), argv.data(), out, err);
  if (pid < 0) *error = "cannot start " + words[0] + ": " + std::strerror(errno);
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return ExitCode(status);
}

}  // namespace

// An exit with 3 gives 3; a death by SIGKILL (9) gives 128 + 9 = 137.
int ExitCode(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

std::string FindProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return Executable(program) ? program : "";
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  // `<=` lets an empty last entry count: "/bin:" is searched as "/bin", then as the current
  // directory.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + program;
    if (Executable(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

ChildResult RunChild(const std::vector<std::string>& words) {
  ChildResult result;
  // Memory files rather than pipes: a child that writes a lot never blocks on a full pipe while
  // RunChild is still waiting for it to end.
  const int out = memfd_create("child-out", MFD_CLOEXEC);
  const int err = memfd_create("child-err", MFD_CLOEXEC);
  if (out < 0 || err < 0) {
    result.err = std::string("cannot capture its output: ") + std::strerror(errno);
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    return result;
  }
  const pid_t pid = Spawn(words, out, err, &result.err);
  if (pid > 0) {
    result.status = WaitFor(pid);
    result.started = true;
    result.out = ReadFromStart(out);
    result.err = ReadFromStart(err);
  }
  close(out);
  close(err);
  return result;
}

pid_t StartChild(const std::vector<std::string>& words, const std::string& logPath,
                 std::string* error) {
  // Appending keeps what the log already holds, and the parent's copy can be closed once the child
  // has its own.
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) {
    *error = "cannot write " + logPath + ": " + std::strerror(errno);
    return -1;
  }
  const pid_t pid = Spawn(words, log, log, error);
  close(log);
  return pid;
}

}  // namespace tools
