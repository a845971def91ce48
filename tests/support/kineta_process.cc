/*
 * Runs the kineta program as a child process, feeds its standard input and collects what it writes
 * until it ends or its time is up. Start connects the child through pipes, or through a file for
 * its input. After that the waiting methods call Pump in a loop: it polls the pipes, moves what is
 * ready between them and the buffers, and checks without blocking whether the child has ended.
 * Finish comes last: it kills a child that overstays, drains the output, closes the descriptors
 * and returns the result. The free functions at the end wrap this order of calls for common cases.
 */
#include "tests/support/kineta_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace kineta_test {
namespace {

using Clock = std::chrono::steady_clock;

// After kineta has ended, how long its leftover children may keep its output open.
constexpr auto kOutputGrace = std::chrono::seconds(10);
// After SIGKILL of a hung kineta, how long to wait for its modules to let go.
constexpr auto kKilledGrace = std::chrono::seconds(3);

// The -1 marks the descriptor as closed for all other methods and makes a second call harmless;
// the old number could by then belong to another open file.
void CloseFd(int& fd) {
  if (fd >= 0) (void)close(fd);
  fd = -1;
}

// Without O_CLOEXEC kineta would inherit the writing end of its own input and never see it end.
// The copies made by dup2 do not carry the flag, so they survive exec.
bool MakePipe(int ends[2]) {
  return pipe2(ends, O_CLOEXEC) == 0;
}

// Never negative, because poll takes a negative timeout as waiting without end.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Rounds up, so a rest of 2.3 units counts as 3 and time still left does not shrink to none.
KinetaProcess::Guard GuardLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<KinetaProcess::Guard>(deadline - Clock::now());
  return left.count() < 0 ? KinetaProcess::Guard{0} : left;
}

}  // namespace

std::string KinetaPath() {
  return std::string(KINETA_BIN_DIR) + "/kineta";
}

KinetaProcess::KinetaProcess(std::vector<std::string> args, std::string workDir)
    : args_(std::move(args)), workDir_(std::move(workDir)) {}

KinetaProcess::~KinetaProcess() {
  // A child already waited for must not be signalled, as the system may have given its pid to
  // another process.
  if (pid_ > 0 && !reaped_) {
    (void)kill(pid_, SIGKILL);
    (void)waitpid(pid_, nullptr, 0);
  }
  CloseFd(input_);
  CloseFd(out_);
  CloseFd(err_);
}

// in[0] becomes kineta's stdin; in[1] is the test's end, -1 for a file.
bool KinetaProcess::OpenInput(int in[2]) {
  if (inputFile_.empty()) return MakePipe(in);
  in[0] = open(inputFile_.c_str(), O_RDONLY | O_CLOEXEC);
  in[1] = -1;
  return in[0] >= 0;
}

bool KinetaProcess::Start() {
  // A console that kineta closed must fail the write, not end the test.
  (void)signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (!OpenInput(in) || !MakePipe(out) || !MakePipe(err)) return false;
  // The strings and the argument list are built before fork, since allocating memory is not
  // allowed in the child. The list points into `program` and args_, which must stay unchanged
  // until exec.
  const std::string program = KinetaPath();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& arg : args_) argv.push_back(arg.data());
  argv.push_back(nullptr);

  started_ = Clock::now();
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec. The pipes' ends
    // close at exec, so closed descriptors leave kineta with none of them.
    (void)signal(SIGPIPE, SIG_DFL);
    // As in a shell, 126 and 127 tell a failed start from a normal end: 126 for a working
    // directory that cannot be entered, 127 for a program that cannot be run.
    if (chdir(workDir_.c_str()) != 0) _exit(126);
    if (closeStandardDescriptors_) {
      for (int fd = 0; fd <= 2; ++fd) (void)close(fd);
    } else {
      (void)dup2(in[0], 0);
      (void)dup2(out[1], 1);
      (void)dup2(err[1], 2);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  (void)close(in[0]);
  (void)close(out[1]);
  (void)close(err[1]);
  // The parent has just closed its copies of the child's ends; while it held them, the output
  // pipes would never report their end.
  input_ = in[1];
  out_ = out[0];
  err_ = err[0];
  // With a blocking write, a long script could stall the test on a full input pipe while kineta
  // stalls on an output pipe that nobody empties.
  if (input_ >= 0) (void)fcntl(input_, F_SETFL, O_NONBLOCK);
  return true;
}

void KinetaProcess::Feed(std::string_view text) {
  pendingInput_.append(text);
  WriteInput();
}

// Only asks for the close: the descriptor stays open until the pending text has been written, so
// no input is cut off.
void KinetaProcess::CloseInput() {
  closeAfterInput_ = true;
  WriteInput();
}

void KinetaProcess::WriteInput() {
  while (input_ >= 0 && !pendingInput_.empty()) {
    const ssize_t written = write(input_, pendingInput_.data(), pendingInput_.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // The pipe is full. The rest stays in pendingInput_, and Pump goes on once poll reports
      // room.
      if (errno == EAGAIN) return;
      pendingInput_.clear();  // the console is gone: nothing more will be read
      break;
    }
    pendingInput_.erase(0, static_cast<size_t>(written));
  }
  if (closeAfterInput_ && pendingInput_.empty()) CloseFd(input_);
}

void KinetaProcess::ReadInto(int& fd, std::string& text) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    text.append(buffer, static_cast<size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    CloseFd(fd);
  }
}

void KinetaProcess::Pump(int timeoutMs) {
  pollfd fds[3];
  nfds_t count = 0;
  if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
  if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
  // The input is polled only while text is waiting. An idle pipe is nearly always ready for
  // writing, so poll would return at once and the loop would spin.
  const bool writing = input_ >= 0 && !pendingInput_.empty();
  if (writing) fds[count++] = {input_, POLLOUT, 0};
  // Short slices, so the end of kineta is seen even while a module holds the pipes.
  const int slice = timeoutMs < 50 ? timeoutMs : 50;
  if (poll(fds, count, slice) > 0) {
    for (nfds_t i = 0; i < count; ++i) {
      // A hang-up counts as an event too: the read it leads to returns 0 and closes the
      // descriptor.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == out_)
        ReadInto(out_, result_.out);
      else if (fds[i].fd == err_)
        ReadInto(err_, result_.err);
      else
        WriteInput();
    }
  }
  ReapIfEnded();
}

void KinetaProcess::ReapIfEnded() {
  if (reaped_ || pid_ <= 0) return;
  int status = 0;
  // With WNOHANG the call returns 0 while kineta is still running, so the result is filled in only
  // once, at its end.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return;
  reaped_ = true;
  result_.exited = WIFEXITED(status);
  result_.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

bool KinetaProcess::WaitForOutput(std::string_view text, Guard guard) {
  const auto deadline = Clock::now() + guard;
  // Searches all the output so far, so text that came before the call or was split between two
  // reads is found.
  while (result_.out.find(text) == std::string::npos) {
    if (out_ < 0 || Clock::now() >= deadline) return false;
    Pump(MillisecondsLeft(deadline));
  }
  return true;
}

bool KinetaProcess::WaitForModuleStart(Guard guard) {
  const std::string children =
      "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children";
  const auto deadline = Clock::now() + guard;
  while (!reaped_ && Clock::now() < deadline) {
    // The file is opened anew on each round, as the kernel lists the children at the time of
    // reading; it is empty while there are none.
    std::ifstream list(children);
    pid_t child = 0;
    if (list >> child) return true;
    Pump(MillisecondsLeft(deadline));
  }
  return false;
}

pid_t KinetaProcess::FirstModulePid() const {
  if (pid_ <= 0 || reaped_) return -1;
  std::ifstream list("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                     "/children");
  pid_t child = -1;
  return list >> child ? child : -1;
}

void KinetaProcess::Signal(int signal) {
  if (pid_ > 0 && !reaped_) (void)kill(pid_, signal);
}

void KinetaProcess::KillHung() {
  // The wait discards the status, so the result reports the hang and not an end by SIGKILL.
  result_.hung = true;
  (void)kill(pid_, SIGKILL);
  (void)waitpid(pid_, nullptr, 0);
  reaped_ = true;
}

RunResult KinetaProcess::Finish(Guard guard) {
  if (pid_ <= 0) return result_;
  auto deadline = Clock::now() + guard;
  while (!reaped_) {
    if (Clock::now() >= deadline) {
      KillHung();
      break;
    }
    Pump(MillisecondsLeft(deadline));
  }
  // The output gets a period of its own, since a child of kineta may hold the pipes after kineta
  // has ended; the whole call can thus outlast the guard.
  deadline = Clock::now() + (result_.hung ? kKilledGrace : kOutputGrace);
  while ((out_ >= 0 || err_ >= 0) && Clock::now() < deadline) Pump(MillisecondsLeft(deadline));
  result_.outputHeldOpen = out_ >= 0 || err_ >= 0;
  result_.seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  CloseFd(input_);
  CloseFd(out_);
  CloseFd(err_);
  return result_;
}

int RunResult::ShellStatus() const {
  if (TimedOut()) return -1;
  if (exited) return exitStatus;
  // A shell's way of reporting a signal: SIGKILL, number 9, gives 137.
  return signal != 0 ? 128 + signal : -1;
}

RunResult RunScripted(std::vector<std::string> args, const std::string& workDir,
                      std::string_view script) {
  KinetaProcess kineta(std::move(args), workDir);
  if (!kineta.Start()) return RunResult{};
  kineta.Feed(script);
  kineta.CloseInput();
  return kineta.Finish();
}

RunResult RunFromFile(std::vector<std::string> args, const std::string& workDir,
                      const std::string& inputPath) {
  KinetaProcess kineta(std::move(args), workDir);
  kineta.UseInputFile(inputPath);
  if (!kineta.Start()) return RunResult{};
  return kineta.Finish();
}

RunResult Run(const ScriptedRun& run) {
  // One deadline covers the whole run: with a guard of 10 seconds, 4 spent waiting for the text
  // leave 6 for Finish. If the text does not appear, no signal is sent.
  const auto deadline = Clock::now() + run.guard;
  KinetaProcess kineta(run.arguments, run.workDir);
  if (run.closeStandardDescriptors) kineta.CloseStandardDescriptors();
  if (!kineta.Start()) return RunResult{};
  kineta.Feed(run.input);
  if (run.closeInput) kineta.CloseInput();
  if (run.signal != 0 && kineta.WaitForOutput(run.signalWhen, GuardLeft(deadline))) {
    kineta.Signal(run.signal);
  }
  return kineta.Finish(GuardLeft(deadline));
}

}  // namespace kineta_test
