/*
 * Starts the kineta executable as a child process with pipes on its console and returns what it
 * printed, how it ended and how long it took. RunKineta forks, writes the input, then polls stdout
 * and stderr until both have ended or the time limit kills the child, and reaps it afterwards. The
 * requested signal is sent from that same loop, at most once, when the awaited text has been seen
 * or the set time has passed.
 */
#include "tests/cli/kineta_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace platform_test {
namespace {

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

[[noreturn]] void RunChild(const KinetaSession& session, int in, int out, int err) {
  if (session.closeStandardDescriptors) {
    close(in);
    close(out);
    close(err);
    for (int fd = 0; fd <= 2; ++fd) close(fd);
  } else {
    // dup2 leaves close-on-exec off on the copies, so 0-2 survive execv while the O_CLOEXEC pipe
    // ends close by themselves.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
  }
  std::vector<char*> argv;
  const std::string path = KinetaPath();
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& argument : session.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  _exit(127);
}

// Drains `fd` into `text`; false once it has ended.
bool Collect(int fd, std::string& text) {
  char buffer[4096];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  if (count > 0) {
    text.append(buffer, static_cast<size_t>(count));
    return true;
  }
  return count < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

std::string KinetaPath() {
  return KINETA_EXECUTABLE;
}

KinetaOutcome RunKineta(const KinetaSession& session) {
  KinetaOutcome outcome;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return outcome;
  }
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) RunChild(session, in[0], out[1], err[1]);
  // The parent has to drop the child's ends: a write end still open here would keep stdout and
  // stderr from ever reporting their end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  (void)signal(SIGPIPE, SIG_IGN);
  (void)!write(in[1], session.input.data(), session.input.size());
  if (session.closeInput) {
    close(in[1]);
    in[1] = -1;
  }
  bool outOpen = true, errOpen = true, signalled = false;
  while (outOpen || errOpen) {
    if ((Now() - start) * 1000 > session.timeoutMs) {
      outcome.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    // poll skips a negative fd, which retires a stream that has ended; the 50 ms limit keeps the
    // time checks running while kineta is silent.
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    (void)poll(fds, 2, 50);
    if (outOpen && fds[0].revents != 0) outOpen = Collect(out[0], outcome.out);
    if (errOpen && fds[1].revents != 0) errOpen = Collect(err[0], outcome.err);
    const bool textSeen =
        !session.signalWhen.empty() && outcome.out.find(session.signalWhen) != std::string::npos;
    const bool timeCome =
        session.signalAfterMs >= 0 && (Now() - start) * 1000 >= session.signalAfterMs;
    if (!signalled && session.signal != 0 && (textSeen || timeCome)) {
      signalled = true;
      kill(pid, session.signal);
    }
  }
  int status = 0;
  (void)waitpid(pid, &status, 0);
  outcome.seconds = Now() - start;
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  if (outcome.timedOut) return outcome;
  outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

}  // namespace platform_test
