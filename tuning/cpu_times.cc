#include "tuning/cpu_times.h"

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace tools {
namespace {

// "cpu3 4705 356 584 3699 23 23 0 0 0 0" without its "cpu": false when the
// line is not one CPU's.
bool ParseCpuLine(const std::string& line, double ticksPerSecond, int* cpu, CpuTime* time) {
  if (line.rfind("cpu", 0) != 0 || line.size() < 4 ||
      !std::isdigit(static_cast<unsigned char>(line[3]))) {
    return false;
  }
  std::istringstream fields(line.substr(3));
  long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
  fields >> *cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
  if (!fields || *cpu < 0) return false;
  // Older kernels end the line before steal; a CPU the hypervisor takes away
  // is as unavailable to a session as one another process uses.
  long long steal = 0;
  if (!(fields >> steal)) steal = 0;
  const long long busy = user + nice + system + irq + softirq + steal;
  time->busySeconds = static_cast<double>(busy) / ticksPerSecond;
  time->totalSeconds = static_cast<double>(busy + idle + iowait) / ticksPerSecond;
  return true;
}

}  // namespace

CpuTimeTable ParseCpuTimes(const std::string& procStat, double ticksPerSecond) {
  CpuTimeTable times;
  std::istringstream lines(procStat);
  std::string line;
  while (std::getline(lines, line)) {
    int cpu = 0;
    CpuTime time;
    if (ParseCpuLine(line, ticksPerSecond, &cpu, &time)) times[cpu] = time;
  }
  return times;
}

CpuTimeTable ReadCpuTimes() {
  std::ifstream in("/proc/stat");
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  const long ticks = sysconf(_SC_CLK_TCK);
  return ParseCpuTimes(text.str(), ticks > 0 ? static_cast<double>(ticks) : 100.0);
}

}  // namespace tools
