#pragma once
// Runs another program (sbatch, squeue, scancel, GNU parallel) from its
// argument words, found on PATH, never through a shell: a word the user gave
// (an sbatch option, a folder with a space or a quote in it) stays one word.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tools {

struct ChildResult {
  bool started = false;  // false: not found or not startable (`err` says why)
  int status = -1;       // the exit status, or 128 + the signal that ended it
  std::string out;       // stdout and stderr, their first 1 MiB each
  std::string err;
};

// The absolute path of `program` on PATH (or `program` itself when it holds a
// '/'), empty when there is none.
std::string FindProgram(const std::string& program);

// Runs `words` (words[0] looked up on PATH) with stdin from /dev/null and
// waits for it.
ChildResult RunChild(const std::vector<std::string>& words);

// Starts `words` with stdin from /dev/null and stdout and stderr to the file
// `logPath`; the pid, or -1 with `error` set.
pid_t StartChild(const std::vector<std::string>& words, const std::string& logPath,
                 std::string* error);

// 0-255 for an exit, 128 + N for signal N.
int ExitCode(int waitStatus);

}  // namespace tools
