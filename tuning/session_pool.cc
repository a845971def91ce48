#include "tuning/session_pool.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <map>

#include "tuning/batch_status.h"
#include "tuning/interrupt_guard.h"

namespace tools {
namespace {

std::string DescribeExit(int status, const std::string& logPath) {
  std::string text = WIFEXITED(status)
                         ? "kineta exited with status " + std::to_string(WEXITSTATUS(status))
                         : "kineta ended by signal " + std::to_string(WTERMSIG(status));
  const std::string last = LastLineOf(logPath);
  return last.empty() ? text : text + ": " + last;
}

// Between fork and exec only async-signal-safe calls.
[[noreturn]] void RunChild(const char* kineta, char* const argv[], int answersFd,
                           const char* logPath, const sigset_t* parentMask) {
  const int devNull = open("/dev/null", O_WRONLY);
  const int log = open(logPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (devNull < 0 || log < 0 || dup2(answersFd, 0) < 0 || dup2(devNull, 1) < 0 ||
      dup2(log, 2) < 0) {
    _exit(127);
  }
  signal(SIGPIPE, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  struct sigaction hangup {};
  sigaction(SIGHUP, nullptr, &hangup);
  if (hangup.sa_handler != SIG_IGN) signal(SIGHUP, SIG_DFL);  // nohup's ignore stays
  // A signal passed on before the exec now ends the session, not a copy of our note.
  sigprocmask(SIG_SETMASK, parentMask, nullptr);
  execv(kineta, argv);
  _exit(127);
}

// The session's own time and that of the modules it waited for.
double CpuSeconds(const struct rusage& usage) {
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

std::string SessionLogPath(const std::string& storageDir) {
  return storageDir + ".log";
}

SessionPool::SessionPool(std::string kinetaPath, int jobs, std::vector<int> cpus,
                         std::vector<std::string> runWords)
    : kinetaPath_(std::move(kinetaPath)),
      jobs_(jobs < 1 ? 1 : jobs),
      cpus_(std::move(cpus)),
      runWords_(std::move(runWords)) {
  if (cpus_.empty()) cpus_.push_back(0);
}

SessionPool::SessionPool(std::string kinetaPath, int jobs, IdleCpus& idle,
                         std::vector<std::string> runWords)
    : SessionPool(std::move(kinetaPath), jobs, std::vector<int>{}, std::move(runWords)) {
  idle_ = &idle;
}

int SessionPool::CpuFor(size_t slot) const {
  if (idle_ == nullptr) return cpus_[slot % cpus_.size()];
  idle_->Refresh(SteadySeconds());
  return idle_->Choose();
}

bool SessionPool::Interrupted() {
  return InterruptGuard::Interrupted();
}

int SessionPool::Start(const SessionJob& job, int cpu, std::string* error) const {
  const std::string logPath = SessionLogPath(job.storageDir);
  // kineta keeps itself and its modules on the CPU given.
  std::vector<std::string> words = {kinetaPath_,    "run",   "--fast",           "--storage",
                                    job.storageDir, "--cpu", std::to_string(cpu)};
  words.insert(words.end(), runWords_.begin(), runWords_.end());
  words.insert(words.end(), job.runWords.begin(), job.runWords.end());
  // Built before the fork: the child may only call async-signal-safe functions.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int answers[2];
  if (pipe2(answers, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return -1;
  }
  // Held back over the fork, so that the child cannot take an interrupt with
  // our handler, note it and run on as if none had come.
  sigset_t interrupts;
  sigset_t previous;
  sigemptyset(&interrupts);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal);
  pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
  const pid_t pid = fork();
  if (pid == 0) RunChild(words[0].c_str(), argv.data(), answers[0], logPath.c_str(), &previous);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close(answers[0]);
  if (pid < 0) {
    *error = std::string("cannot start kineta: ") + std::strerror(errno);
    close(answers[1]);
    return -1;
  }
  // The answers are far below a pipe's capacity, so this write never waits on the child.
  const ssize_t written = write(answers[1], job.answers.data(), job.answers.size());
  (void)written;  // a short write shows as the session's own end-of-input failure
  close(answers[1]);
  return pid;
}

std::vector<SessionOutcome> SessionPool::RunAll(const std::vector<SessionJob>& jobs,
                                                const Progress& progress, const Ended& ended) {
  InterruptGuard guard;
  std::vector<SessionOutcome> outcomes(jobs.size());
  std::map<pid_t, std::pair<size_t, size_t>> running;  // pid -> (job, slot)
  std::vector<bool> slotBusy(static_cast<size_t>(jobs_), false);
  size_t next = 0;
  size_t done = 0;
  std::vector<size_t> untold;  // ended; told once their slots are filled again
  const auto tell = [&] {
    if (ended) {
      for (size_t job : untold) ended(job, outcomes[job]);
    }
    untold.clear();
  };
  bool passedOn = false;
  while (done < jobs.size()) {
    // Ctrl-C reaches the sessions from the terminal; a kill or a hangup may
    // have reached only us, and a session must not run on after its batch.
    if (!passedOn && Interrupted() && InterruptGuard::Signal() != SIGINT) {
      for (const auto& [pid, where] : running) kill(pid, InterruptGuard::Signal());
      passedOn = true;
    }
    while (!Interrupted() && next < jobs.size() && running.size() < slotBusy.size()) {
      size_t slot = 0;
      while (slotBusy[slot]) ++slot;
      const int cpu = CpuFor(slot);
      const pid_t pid = Start(jobs[next], cpu, &outcomes[next].error);
      if (pid < 0) {
        ++done;
      } else {
        running[pid] = {next, slot};
        slotBusy[slot] = true;
        if (idle_ != nullptr) idle_->SessionStarted(pid, cpu, SteadySeconds());
      }
      ++next;
    }
    tell();
    if (running.empty()) break;  // interrupted, or nothing could start
    int status = 0;
    struct rusage usage {};
    const pid_t pid = wait4(-1, &status, 0, &usage);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto it = running.find(pid);
    if (it == running.end()) continue;
    if (idle_ != nullptr) idle_->SessionEnded(pid, SteadySeconds(), CpuSeconds(usage));
    const auto [job, slot] = it->second;
    running.erase(it);
    slotBusy[slot] = false;
    outcomes[job].ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!outcomes[job].ok) {
      outcomes[job].error = DescribeExit(status, SessionLogPath(jobs[job].storageDir));
      // The signal reached the sessions too (they share the terminal).
      outcomes[job].interrupted = Interrupted();
    }
    untold.push_back(job);
    ++done;
    if (progress) progress(done, jobs.size());
  }
  tell();
  for (size_t n = next; n < jobs.size(); ++n) {
    outcomes[n].error = "not run: interrupted";
    outcomes[n].interrupted = true;
  }
  return outcomes;
}

}  // namespace tools
