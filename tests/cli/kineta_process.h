#pragma once
// Runs the real kineta executable with its console on pipes: the answers go
// to its stdin, stdout and stderr are collected, and a signal can be sent once
// some text has appeared on stdout.

#include <string>
#include <vector>

namespace platform_test {

struct KinetaSession {
  std::vector<std::string> arguments;  // after "kineta"
  std::string input;                   // written to its stdin
  bool closeInput = true;              // end of input after `input`
  std::string signalWhen;              // once stdout contains this ...
  int signalAfterMs = -1;              // or this long after the start
  int signal = 0;                      // ... send this signal to kineta
  int timeoutMs = 20000;
  bool closeStandardDescriptors = false;  // start kineta with fds 0-2 closed
};

struct KinetaOutcome {
  int exitStatus = -1;  // 128+n when killed by signal n; -1 when it had to be killed
  std::string out;
  std::string err;
  bool timedOut = false;
  double seconds = 0;
};

KinetaOutcome RunKineta(const KinetaSession& session);

std::string KinetaPath();

}  // namespace platform_test
