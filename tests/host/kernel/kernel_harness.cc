/*
 * Runs a platform kernel and its event loop in the test process and turns asynchronous module
 * traffic into calls that wait for their answer. The constructor builds loop, console and kernel
 * in that order and registers the probe object. StartModule, Command and Lifecycle then send
 * something and hand a condition to RunUntil, which keeps the kernel moving until it holds.
 * Reports of modules land in the probe object's `reports`, where Command picks up the next one.
 * StderrCapture stands apart: it points descriptor 2 at a temporary file until its text is read.
 */
#include "tests/host/kernel/kernel_harness.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>

#include "kernel/kernel_status.h"

namespace platform_test {

void ProbeObject::OnMessage(const platform::IncomingMessage& message) {
  // A message on the report entry that is too short for a Report falls through and is recorded in
  // `others`.
  if (message.selector == probe::kReportEntry && message.size >= sizeof(probe::Report)) {
    probe::Report report{};
    std::memcpy(&report, message.data, sizeof report);
    reports.push_back(report);
    return;
  }
  others.push_back(message);
  // The payload is not copied, so the pointer is cleared; selector and size stay usable.
  others.back().data = nullptr;
  if (message.call != 0 && answerCalls) {
    const uint32_t answer[2] = {probe::kPong, 0};
    (void)kernel_->Reply(message.call, answer, sizeof answer);
  }
}

KernelHarness::KernelHarness(std::string connectionTable, platform::SystemObjectList systemObjects,
                             bool fast) {
  (void)signal(SIGPIPE, SIG_IGN);
  if (!loop_.Open()) return;
  console_ = std::make_unique<platform::Console>(loop_);
  platform::KernelSettings settings;
  settings.storageDir = "/tmp";
  settings.connectionTable = std::move(connectionTable);
  settings.fast = fast;
  kernel_ = std::make_unique<platform::Kernel>(loop_, *console_, settings);
  auto probe = std::make_unique<ProbeObject>();
  // Ownership moves to the kernel below, so the raw pointer has to be taken first.
  probe_ = probe.get();
  (void)kernel_->AddSystemObject(std::move(probe));
  for (auto& object : systemObjects) (void)kernel_->AddSystemObject(std::move(object));
  kernel_->StartSystemObjects();
}

KernelHarness::~KernelHarness() {
  kernel_->KillModules();
  (void)RunUntil([this] { return kernel_->LiveModules().empty(); }, 2000);
}

bool KernelHarness::RunUntil(const std::function<bool()>& done, int timeoutMs) {
  const uint64_t deadline = loop_.WallMicros() + static_cast<uint64_t>(timeoutMs) * 1000u;
  // The condition is tested before the deadline, so even a timeout of 0 makes one full pass.
  for (;;) {
    kernel_->Dispatch();
    kernel_->ReapChildren();
    kernel_->Dispatch();
    if (done()) return true;
    if (loop_.WallMicros() > deadline) return false;
    (void)loop_.AddTimer(loop_.WallMicros() + 2000, [] {});
    (void)kernel_->AwaitWork();
  }
}

OID KernelHarness::StartModule(const std::string& path) {
  std::string error;
  int outcome = 0;  // 0 waiting, 1 up, -1 failed
  const OID oid = kernel_->StartModule(
      path, [&outcome](bool ok) { outcome = ok ? 1 : -1; }, error);
  if (oid == kNoObject) return kNoObject;
  if (!RunUntil([&outcome] { return outcome != 0; }) || outcome != 1) return kNoObject;
  return oid;
}

std::optional<probe::Report> KernelHarness::Command(OID module, probe::Command command, bool call) {
  // The count before sending is the index of the report to return: with 3 already there, the
  // answer is reports[3]. A late report of another module would be taken for it.
  const size_t before = probe_->reports.size();
  OStatus sent = 0;
  if (call) {
    lastCallStatus = -999;
    sent =
        kernel_->SendForReply(probe_->self_, module, probe::kCommandEntry, &command, sizeof command,
                              [this](OStatus status, const uint8_t* reply, size_t size) {
                                lastCallStatus = status;
                                lastCallReply.assign(reply, reply + size);
                              });
  } else {
    sent = kernel_->Send(probe_->self_, module, probe::kCommandEntry, &command, sizeof command);
  }
  if (sent != kernel::kOK) return std::nullopt;
  if (!RunUntil([&] { return probe_->reports.size() > before; })) return std::nullopt;
  return probe_->reports[before];
}

OStatus KernelHarness::Lifecycle(OID module, Selector selector) {
  const int32_t message[3] = {0, 0, 0};
  OStatus outcome = -999;
  const OStatus sent =
      kernel_->SendForReply(platform::Kernel::kKernelOid, module, selector, message, sizeof message,
                            [&outcome](OStatus status, const uint8_t* reply, size_t size) {
                              // The module's status is the second word of its reply: {0, 5} gives
                              // 5. After a kernel error the preset stays, so that error comes out
                              // instead.
                              int32_t words[2] = {0, status};
                              if (status == 0 && size >= sizeof words)
                                std::memcpy(words, reply, sizeof words);
                              outcome = words[1];
                            });
  if (sent != kernel::kOK) return sent;
  if (!RunUntil([&outcome] { return outcome != -999; })) return -998;
  return outcome;
}

pid_t KernelHarness::PidOf(OID module) const {
  return kernel_->ModulePid(module);
}

probe::Command MakeCommand(probe::Op op, OID target, Selector selector, uint32_t size,
                           uint32_t value, uint32_t flag, const char* text) {
  probe::Command command{};
  command.op = op;
  command.target = target;
  command.selector = selector;
  command.size = size;
  command.value = value;
  command.flag = flag;
  // One byte less than the field is copied, so longer text is cut but keeps its final zero.
  std::strncpy(command.text, text, sizeof command.text - 1);
  return command;
}

std::string ProbeModulePath() {
  return KINETA_PROBE_MODULE;
}

StderrCapture::StderrCapture() {
  char pattern[] = "/tmp/kineta-stderr-XXXXXX";
  file_ = mkstemp(pattern);
  // mkstemp has put the real name over the X's by now, so the copy must come after it.
  path_ = pattern;
  saved_ = dup(2);
  (void)dup2(file_, 2);
}

StderrCapture::~StderrCapture() {
  Restore();
  close(file_);
  unlink(path_.c_str());
}

std::string StderrCapture::Text() {
  Restore();
  std::string text;
  char chunk[512];
  // pread leaves the file position alone, which descriptor 2 shared while redirected, and lets a
  // second call read from the start again.
  for (ssize_t n = pread(file_, chunk, sizeof chunk, 0); n > 0;
       n = pread(file_, chunk, sizeof chunk, static_cast<off_t>(text.size()))) {
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

void StderrCapture::Restore() {
  // saved_ is -1 once restored, so the destructor can follow Text() without closing a descriptor
  // twice.
  if (saved_ < 0) return;
  (void)dup2(saved_, 2);
  close(saved_);
  saved_ = -1;
}

}  // namespace platform_test
