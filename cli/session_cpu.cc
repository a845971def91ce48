/*
 * Narrows the caller's CPU affinity to a single CPU, the requested one or the one it runs on now,
 * and words the refusal when that cannot be done. The allowed set is read first because it serves
 * both the check and the error's list. Threads and processes started afterwards inherit the mask,
 * so the call has to come before them.
 */
#include "cli/session_cpu.h"

#include <sched.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// "0-3,8,10-11": the CPUs of `set`, for an error that says what may be chosen.
std::string CpuList(const cpu_set_t& set) {
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    // CPUs 0, 1, 2, 3 and 8 give "0-3,8".
    int last = cpu;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
    if (!list.empty()) list += ",";
    list += std::to_string(cpu);
    if (last > cpu) {
      list += '-';
      list += std::to_string(last);
    }
    cpu = last;
  }
  return list;
}

}  // namespace

int KeepToOneCpu(int requested, std::string& error) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    error = std::string("cannot read the CPUs kineta may use: ") + std::strerror(errno);
    return kAnyCpu;
  }
  int cpu = requested;
  if (cpu == kAnyCpu) cpu = sched_getcpu();
  // Also catches the -1 of a failed sched_getcpu.
  if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) {
    error = "--cpu " + std::to_string(requested) + ": not a CPU kineta may use (" +
            CpuList(allowed) + ")";
    return kAnyCpu;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) {
    error = "cannot keep to CPU " + std::to_string(cpu) + ": " + std::strerror(errno);
    return kAnyCpu;
  }
  return cpu;
}

}  // namespace platform
