#pragma once
// How long each CPU has been busy and how long it has existed, as the system
// counts them in /proc/stat. Two readings apart in time tell how busy each CPU
// was between them.

#include <map>
#include <string>

namespace tools {

struct CpuTime {
  double busySeconds = 0;   // user, nice, system, irq, softirq and steal
  double totalSeconds = 0;  // busy, idle and iowait
};

using CpuTimeTable = std::map<int, CpuTime>;  // by CPU number

// The "cpuN ..." lines of a /proc/stat text, counted in `ticksPerSecond`;
// the machine-wide "cpu" line and lines that do not parse are left out.
CpuTimeTable ParseCpuTimes(const std::string& procStat, double ticksPerSecond);

// /proc/stat now; empty when it cannot be read.
CpuTimeTable ReadCpuTimes();

}  // namespace tools
