#pragma once
// The real `kineta` as a child process, for every test that runs it as an
// operator or a script would: stdin fed from the test or from a file, stdout
// and stderr captured apart, every wait bounded by a hang guard. The modules
// that kineta starts inherit its stdout and stderr, so the captured output
// ends only when the last of them has gone.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kineta_test {

// Where the build put kineta and the modules beside it.
std::string KinetaPath();

struct RunResult {
  bool exited = false;  // ended through exit(), not by a signal
  int exitStatus = -1;
  int signal = 0;
  bool hung = false;            // the hang guard had to kill kineta
  bool outputHeldOpen = false;  // something outlived kineta and kept its output open
  double seconds = 0;           // from the start to the end of kineta and of its output
  std::string out;
  std::string err;

  // The guard ran out: kineta had to be killed, or its output outlived it.
  bool TimedOut() const { return hung || outputHeldOpen; }
  // As a shell reports it: the exit status, or 128 + the signal that ended
  // kineta; -1 when the guard ran out.
  int ShellStatus() const;
};

class KinetaProcess {
 public:
  using Guard = std::chrono::seconds;
  static constexpr Guard kHangGuard{60};

  // `args` follow the program name; the process runs in `workDir`.
  KinetaProcess(std::vector<std::string> args, std::string workDir);
  ~KinetaProcess();
  KinetaProcess(const KinetaProcess&) = delete;
  KinetaProcess& operator=(const KinetaProcess&) = delete;

  // The console reads this file instead of a pipe from the test; call before Start.
  void UseInputFile(std::string path) { inputFile_ = std::move(path); }
  // kineta starts with descriptors 0 to 2 closed; call before Start.
  void CloseStandardDescriptors() { closeStandardDescriptors_ = true; }
  bool Start();
  // Queued and written as the console takes it.
  void Feed(std::string_view text);
  void CloseInput();
  // True once stdout holds `text`; false when the guard ran out or kineta ended first.
  bool WaitForOutput(std::string_view text, Guard guard = kHangGuard);
  // True once kineta has started a process of its own (a module): by then it
  // takes signals through its event loop.
  bool WaitForModuleStart(Guard guard = kHangGuard);
  void Signal(int signal);
  // kineta's own process, or -1 once it has ended.
  pid_t Pid() const { return reaped_ ? -1 : pid_; }
  // The first process kineta started (its first module), or -1.
  pid_t FirstModulePid() const;
  // Waits for the end of kineta and of its output; kills it when the guard runs out.
  RunResult Finish(Guard guard = kHangGuard);

 private:
  bool OpenInput(int in[2]);
  void Pump(int timeoutMs);
  void WriteInput();
  void ReadInto(int& fd, std::string& text);
  void ReapIfEnded();
  void KillHung();

  std::vector<std::string> args_;
  std::string workDir_;
  std::string inputFile_;
  bool closeStandardDescriptors_ = false;
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_;
  bool reaped_ = false;
  int input_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string pendingInput_;
  bool closeAfterInput_ = false;
  RunResult result_;
};

// Feeds the whole script, closes the console and waits for the end.
RunResult RunScripted(std::vector<std::string> args, const std::string& workDir,
                      std::string_view script);
// The console reads the file at `inputPath`, as in `kineta run < answers`.
RunResult RunFromFile(std::vector<std::string> args, const std::string& workDir,
                      const std::string& inputPath);

// A whole run described up front, so that a test can hold a table of them.
struct ScriptedRun {
  std::vector<std::string> arguments;  // after "kineta"
  std::string workDir = ".";
  std::string input;       // written to its stdin
  bool closeInput = true;  // end of input after `input`
  std::string signalWhen;  // once stdout contains this (at once when empty) ...
  int signal = 0;          // ... send this signal to kineta
  KinetaProcess::Guard guard = KinetaProcess::kHangGuard;  // for the whole run
  bool closeStandardDescriptors = false;
};
RunResult Run(const ScriptedRun& run);

}  // namespace kineta_test
