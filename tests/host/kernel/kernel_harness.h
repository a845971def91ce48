#pragma once
// The host kernel inside the test process, with one scripted system object
// ("OProbe") and real module processes: tests drive modules with probe
// commands and read what they report.

#include <signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/kernel/console.h"
#include "host/kernel/event_loop.h"
#include "host/kernel/kernel.h"
#include "tests/host/runtime/probe_protocol.h"

namespace platform_test {

// Records reports (entry 1) and answers every other call with {kPong, 0}.
class ProbeObject : public platform::SystemObject {
 public:
  const char* Name() const override { return probe::kProbeName; }
  void Start(platform::KernelPort& kernel, OID self) override {
    kernel_ = &kernel;
    self_ = self;
  }
  void OnMessage(const platform::IncomingMessage& message) override;
  void OnObjectGone(OID oid) override { gone.push_back(oid); }
  bool MessagesShowProgress() const override { return showsProgress; }

  OID self_ = kNoObject;
  std::vector<probe::Report> reports;
  std::vector<platform::IncomingMessage> others;  // data not kept
  std::vector<OID> gone;
  bool answerCalls = true;
  bool showsProgress = true;  // whether a module's report to it counts as progress

 private:
  platform::KernelPort* kernel_ = nullptr;
};

// Standard error of this process into a file, for one test: the kernel's
// lines about modules go there.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // What was written so far; standard error is the test's own again after.
  std::string Text();

 private:
  void Restore();
  int file_ = -1;
  int saved_ = -1;
  std::string path_;
};

// The path of the probe module executable.
std::string ProbeModulePath();

class KernelHarness {
 public:
  // `systemObjects` join "OProbe" (after it); the service manager reads
  // `connectionTable` at its start.
  explicit KernelHarness(std::string connectionTable = "",
                         platform::SystemObjectList systemObjects = {}, bool fast = false);
  ~KernelHarness();

  platform::Kernel& kernel() { return *kernel_; }
  ProbeObject& probe() { return *probe_; }

  // Starts the probe module (or another); kNoObject if it did not come up.
  OID StartProbeModule() { return StartModule(ProbeModulePath()); }
  OID StartModule(const std::string& path);
  // A lifecycle message (selector 0 to 3) as the kernel sends it; the status
  // word of the module's reply, or the kernel error.
  OStatus Lifecycle(OID module, Selector selector);
  // Runs the loop until `done` holds or `timeoutMs` passes; whether it held.
  bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000);
  // Sends `command` to the module's command entry (as a Call-like message
  // when `call`) and waits for its report.
  std::optional<probe::Report> Command(OID module, probe::Command command, bool call = false);
  // The outcome of the last SendForReply made by Command with `call`.
  OStatus lastCallStatus = -999;
  std::vector<uint8_t> lastCallReply;
  pid_t PidOf(OID module) const;

 private:
  platform::EventLoop loop_;
  std::unique_ptr<platform::Console> console_;
  std::unique_ptr<platform::Kernel> kernel_;
  ProbeObject* probe_ = nullptr;
};

probe::Command MakeCommand(probe::Op op, OID target = kNoObject, Selector selector = 0,
                           uint32_t size = 0, uint32_t value = 0, uint32_t flag = 0,
                           const char* text = "");

}  // namespace platform_test
