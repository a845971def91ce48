/*
 * Starts gnuplot as a child process, feeds it the script through a pipe and waits for it to end.
 */
#include "analysis/gnuplot_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tools {

std::string GnuplotQuote(const std::string& text) {
  std::string out = "'";
  for (char ch : text) {
    // The quote added here and the one appended below make the pair: it's becomes 'it''s'.
    if (ch == '\'') out += '\'';
    if (ch == '\n' || ch == '\r') {
      out += ' ';
      continue;
    }
    out += ch;
  }
  return out + "'";
}

bool RunGnuplot(const std::string& script, const std::string& output, std::string* error) {
  int pipeFds[2];
  // Close-on-exec keeps the pipe's write end out of gnuplot, which would otherwise hold its own
  // input open and never see it end. The copy that dup2 makes on descriptor 0 does not carry the
  // flag.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  // gnuplot draws on its stdout when its output cannot be opened after all:
  // the picture's bytes must never reach the terminal or a caller's pipe.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char name[] = "gnuplot";
  char* argv[] = {name, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "gnuplot", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[0]);
  if (spawned != 0) {
    close(pipeFds[1]);
    *error = "cannot run gnuplot (install the Debian package gnuplot-nox)";
    return false;
  }
  size_t written = 0;
  while (written < script.size()) {
    // A pipe may take only part of the script at a time.
    const ssize_t n = write(pipeFds[1], script.data() + written, script.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // Closing comes before the wait: gnuplot reads until end of input, so waiting first would block
  // both processes.
  close(pipeFds[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "gnuplot failed";
    return false;
  }
  if (access(output.c_str(), F_OK) != 0) {
    *error = "gnuplot wrote no " + output;
    return false;
  }
  return true;
}

}  // namespace tools
