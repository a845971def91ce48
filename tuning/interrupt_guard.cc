#include "tuning/interrupt_guard.h"

#include <csignal>

namespace tools {
namespace {

volatile std::sig_atomic_t interrupted = 0;

void NoteInterrupt(int) {
  interrupted = 1;
}

struct sigaction oldInt {};
struct sigaction oldTerm {};
struct sigaction oldPipe {};
int depth = 0;  // guards may nest (a plot's batch inside a search's)

}  // namespace

InterruptGuard::InterruptGuard() {
  if (depth++ > 0) return;
  struct sigaction action {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &oldPipe);
}

InterruptGuard::~InterruptGuard() {
  if (--depth > 0) return;
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
}

bool InterruptGuard::Interrupted() {
  return interrupted != 0;
}

}  // namespace tools
