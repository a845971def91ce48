// A module that talks to the operator inside its Launch entry: it prompts
// "say > " and answers every line with "heard: <line>". "crash" kills the
// process, "bye" asks the power manager to power off, "slow" takes half a
// second before the next prompt, "cpus" answers "runs on: " and the CPUs the
// module may run on.

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "kernel/kernel_calls.h"
#include "kernel/module_start.h"
#include "kernel/traps.h"
#include "tests/host/runtime/power_off.h"

namespace {

void Write(const char* text, size_t length) {
  trap::ConsoleRecord record{1, const_cast<char*>(text), length, 1};
  (void)kernel::Trap(trap::kGroupConsole, trap::kConsoleWrite, &record);
}

// One line without its line feed, read as a line reader does: until a line
// feed or the end of input. False at end of input with nothing read.
bool ReadLine(char* line, size_t capacity) {
  size_t length = 0;
  while (length + 1 < capacity) {
    trap::ConsoleRecord record{0, line + length, capacity - 1 - length, 1};
    if (kernel::Trap(trap::kGroupConsole, trap::kConsoleRead, &record) != 0) break;
    length += record.length;
    if (length > 0 && line[length - 1] == '\n') {
      --length;
      break;
    }
  }
  line[length] = '\0';
  return length > 0;
}

void WriteCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  Write("runs on:", 8);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    char number[16];
    const int length = std::snprintf(number, sizeof number, " %d", cpu);
    Write(number, static_cast<size_t>(length));
  }
  Write("\n", 1);
}

void Talk() {
  char line[256];
  for (;;) {
    Write("say > ", 6);
    if (!ReadLine(line, sizeof line)) return;
    if (std::strcmp(line, "crash") == 0) kill(getpid(), SIGKILL);
    if (std::strcmp(line, "bye") == 0) {
      test_module::PowerOff();
      return;
    }
    if (std::strcmp(line, "cpus") == 0) {
      WriteCpus();
      continue;
    }
    Write("heard: ", 7);
    Write(line, std::strlen(line));
    Write("\n", 1);
    if (std::strcmp(line, "slow") == 0) usleep(500000);
  }
}

void Answer() {
  const int32_t reply[2] = {2, 0};
  (void)kernel::Reply(reply, sizeof reply);
  (void)kernel::ExitEntry();
}

void LifecycleEntry(void*) {
  Answer();
}

void LaunchEntry(void*) {
  Talk();
  Answer();
}

}  // namespace

EntryRow entryTable[] = {
    {0, LifecycleEntry},
    {1, LaunchEntry},
    {2, LifecycleEntry},
    {3, LifecycleEntry},
    {kNoSelector, kernel::ModuleStart},
};
