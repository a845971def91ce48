/*
 * Forks one process per CPU in the list, has each pin itself and time the bare model, and averages
 * the rates they send back over pipes. All copies are started before the first result is read, so
 * they run side by side. One failed copy makes the whole result 0.
 */
#include "bench/model_copies.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bare_model.h"

namespace bench {
namespace {

[[noreturn]] void RunCopy(int cpu, int frames, int resultFd) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  double rate = 0;
  // A copy that could not be pinned sends 0, which the parent counts as a failure.
  if (sched_setaffinity(0, sizeof one, &one) == 0) rate = BareModelRatio(frames);
  const bool written = write(resultFd, &rate, sizeof rate) == sizeof rate;
  _exit(written ? 0 : 1);
}

}  // namespace

double ModelCopiesRate(const std::vector<int>& cpus, int frames) {
  struct Copy {
    pid_t pid;
    int fd;
  };
  std::vector<Copy> copies;
  bool failed = false;
  for (int cpu : cpus) {
    int result[2];
    if (pipe(result) != 0) {
      failed = true;
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) RunCopy(cpu, frames, result[1]);
    // Closed before the next fork, so the copy alone holds the write end and its death reads as
    // end of file here instead of a hang.
    close(result[1]);
    if (pid < 0) {
      close(result[0]);
      failed = true;
      break;
    }
    copies.push_back({pid, result[0]});
  }
  double sum = 0;
  for (const Copy& copy : copies) {
    double rate = 0;
    if (read(copy.fd, &rate, sizeof rate) != sizeof rate || rate <= 0) failed = true;
    sum += rate;
    close(copy.fd);
    int status = 0;
    if (waitpid(copy.pid, &status, 0) != copy.pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      failed = true;
    }
  }
  if (failed || copies.empty()) return 0;
  return sum / static_cast<double>(copies.size());
}

}  // namespace bench
