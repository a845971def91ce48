/*
 * Notes the first terminating signal in a process-wide flag; the outermost guard installs the
 * handlers and its end restores the earlier ones.
 */
#include "tuning/interrupt_guard.h"

#include <csignal>

namespace tools {
namespace {

// A handler may interrupt any instruction, so the flag has the type that can be written whole from
// one.
volatile std::sig_atomic_t caught = 0;  // the first signal noted

void NoteInterrupt(int signal) {
  if (caught == 0) caught = signal;
}

struct sigaction oldInt {};
struct sigaction oldTerm {};
struct sigaction oldHup {};
struct sigaction oldPipe {};
int depth = 0;  // guards may nest (a plot's batch inside a search's)

}  // namespace

InterruptGuard::InterruptGuard() {
  if (depth++ > 0) return;
  struct sigaction action {};
  // Without SA_RESTART in the flags, a blocking call may return early with EINTR.
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);
  // Only reads the current handling, which decides whether to replace it.
  sigaction(SIGHUP, nullptr, &oldHup);
  if (oldHup.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &oldPipe);
}

InterruptGuard::~InterruptGuard() {
  if (--depth > 0) return;
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
}

bool InterruptGuard::Interrupted() {
  return caught != 0;
}

int InterruptGuard::Signal() {
  return caught;
}

int InterruptGuard::ExitStatus() {
  return 128 + caught;
}

}  // namespace tools
