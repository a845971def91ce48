/*
 * Moves one module's record from state to state and keeps the running entry, its wait and the
 * console clock in step. A queued message becomes the running entry through BeginEntry, or through
 * SendAhead and then EndEntry. A wait runs from BeginWait to EndWait, which leaves the wake for
 * TakeWake to collect.
 */
#include "host/kernel/module.h"

#include <algorithm>

namespace platform {

Module::Module(OID oid, std::string name, std::function<void(bool)> started)
    : oid_(oid), name_(std::move(name)), link_(process_), started_(std::move(started)) {}

bool Module::FinishStartup() {
  if (state_ != State::kStarting) return false;
  state_ = State::kIdle;
  return true;
}

// The queue must not be empty. Only the sender, selector and call stay in entry_; the bytes leave
// with the returned message.
Module::Queued Module::BeginEntry() {
  Queued message = std::move(queue_.front());
  queue_.pop_front();
  state_ = State::kInEntry;
  entry_ = Entry{message.from, message.selector, message.call};
  return message;
}

void Module::EndEntry() {
  entry_.owedCall = 0;
  wait_ = Wait::kNone;
  EndConsoleBlock();
  state_ = State::kIdle;
  // With a message sent ahead, the module is back in kInEntry before this returns, and that
  // message's call becomes the owed one.
  if (!ahead_) return;
  state_ = State::kInEntry;
  entry_ = *ahead_;
  ahead_.reset();
}

Module::Queued Module::SendAhead() {
  Queued message = std::move(queue_.front());
  queue_.pop_front();
  ahead_ = Entry{message.from, message.selector, message.call};
  return message;
}

void Module::BeginQuit() {
  state_ = State::kQuitting;
}

// The queue, the reply handles and the owed call are left alone, so TakeOwedCall still yields the
// call afterwards.
bool Module::MarkGone() {
  const bool wasInEntry = state_ == State::kInEntry;
  state_ = State::kGone;
  ahead_.reset();
  wake_.reset();
  wait_ = Wait::kNone;
  EndConsoleBlock();
  return wasInEntry;
}

CallToken Module::TakeOwedCall() {
  const CallToken call = entry_.owedCall;
  entry_.owedCall = 0;
  return call;
}

void Module::BeginWait(Wait wait) {
  wait_ = wait;
  if (wait == Wait::kConsole) BeginConsoleBlock();
}

void Module::EndWait(Wake wake) {
  // Tested before wait_ is cleared, as the test reads it.
  if (wait_ == Wait::kConsole) EndConsoleBlock();
  wait_ = Wait::kNone;
  wake_ = std::move(wake);
}

void Module::BeginConsoleBlock() {
  // A second begin keeps the first start: begun at 10 ms, again at 15 and ended at 18, the block
  // counts 8 ms.
  if (!consoleBlockedSince_) consoleBlockedSince_ = std::chrono::steady_clock::now();
}

void Module::EndConsoleBlock() {
  if (!consoleBlockedSince_) return;
  consoleBlocked_ += std::chrono::steady_clock::now() - *consoleBlockedSince_;
  consoleBlockedSince_.reset();
}

uint64_t Module::ConsoleBlockedMicros() const {
  auto blocked = consoleBlocked_;
  if (consoleBlockedSince_) blocked += std::chrono::steady_clock::now() - *consoleBlockedSince_;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(blocked).count());
}

Module::Wake Module::TakeWake() {
  Wake wake = std::move(*wake_);
  wake_.reset();
  return wake;
}

bool Module::HasEntry(Selector selector) const {
  return selectors_.has_value() &&
         std::find(selectors_->begin(), selectors_->end(), selector) != selectors_->end();
}

void Module::AwaitHandle(int32_t handle, size_t capacity) {
  awaitedHandle_ = handle;
  awaitedCapacity_ = capacity;
}

void Module::RequestQuit() {
  // An end already marked as the kernel's stays so.
  if (ending_ == Ending::kUnexpected) ending_ = Ending::kQuitRequested;
}

bool Module::QuitDue() const {
  return ending_ == Ending::kQuitRequested && state_ != State::kQuitting && state_ != State::kGone;
}

bool Module::EndNeedsReport(bool clean) const {
  switch (ending_) {
    case Ending::kUnexpected:
      return true;
    case Ending::kQuitRequested:
      return !clean;
    case Ending::kEndedByKernel:
    default:
      return false;
  }
}

std::function<void(bool)> Module::TakeStarted() {
  std::function<void(bool)> started = std::move(started_);
  // A moved-from std::function has an unspecified value; clearing it makes a second take return an
  // empty one.
  started_ = nullptr;
  return started;
}

}  // namespace platform
