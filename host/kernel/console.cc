/*
 * Moves bytes between descriptors 0 to 2 and the robot along two paths. Going out, Write queues
 * the bytes and Flush sends what the descriptor takes; the rest waits for a loop event that calls
 * Flush again, and a shrinking queue releases the backlog waiters. Coming in, Read queues a reader
 * and ServeReaders answers it from input_, which ReadInput fills when descriptor 0 has data.
 * Callbacks run inside these calls and may call the console again, so a queued one is taken out
 * before it runs.
 */
#include "host/kernel/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "kernel/traps.h"

namespace platform {
namespace {

constexpr size_t kChunk = 4096;          // at most what a writable pipe always takes
constexpr size_t kShownTypedAhead = 40;  // of a typed-ahead line, in its note

bool Writable(int fd) {
  pollfd entry{fd, POLLOUT, 0};
  return poll(&entry, 1, 0) == 1 && (entry.revents & POLLOUT) != 0;
}

}  // namespace

void Console::EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor, which is this one.
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

// True says only that the channel exists: the bytes may still be queued, or dropped when the
// stream is broken.
bool Console::Write(int channel, const char* text, size_t length) {
  Output* output = channel == 1 ? &stdout_ : channel == 2 ? &stderr_ : nullptr;
  if (output == nullptr) return false;
  if (output->broken || length == 0) return true;
  if (channel == 1) lastStdout_ = text[length - 1];
  output->pending.append(text, length);
  Flush(*output);
  return true;
}

void Console::WriteSome(Output& output) {
  while (!output.pending.empty()) {
    // The descriptor is not made non-blocking here, so poll is asked before each chunk: 10000
    // bytes go out as 4096, 4096 and 1808, and a full pipe ends the round instead of stalling the
    // loop.
    if (output.watchable && !Writable(output.fd)) return;
    const size_t length = std::min(output.pending.size(), kChunk);
    const ssize_t written = write(output.fd, output.pending.data(), length);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) return;
    if (written <= 0) {
      // Clearing the queue also lowers the backlog, so a writer waiting on it is released rather
      // than held by a stream nobody reads.
      output.broken = true;
      output.pending.clear();
      return;
    }
    output.pending.erase(0, static_cast<size_t>(written));
  }
}

void Console::WhenBacklogAtMost(size_t bytes, std::function<void()> done) {
  if (Backlog() <= bytes) {
    done();
    return;
  }
  backlogWaiters_.emplace_back(bytes, std::move(done));
}

void Console::RunBacklogWaiters() {
  if (backlogWaiters_.empty()) return;
  // Due callbacks are moved out before the first one runs: a callback may write or wait again,
  // which would change backlogWaiters_ under the loop.
  std::vector<std::function<void()>> due;
  auto kept = backlogWaiters_.begin();
  for (auto& waiter : backlogWaiters_) {
    if (Backlog() <= waiter.first) {
      due.push_back(std::move(waiter.second));
    } else {
      *kept++ = std::move(waiter);
    }
  }
  backlogWaiters_.erase(kept, backlogWaiters_.end());
  for (auto& done : due) done();
}

void Console::Flush(Output& output) {
  WriteSome(output);
  // A waiter may write and so re-enter Flush; pending and watching are therefore looked at only
  // after the waiters have run.
  RunBacklogWaiters();
  if (output.pending.empty()) {
    if (output.watching) loop_.Unwatch(output.fd);
    output.watching = false;
    return;
  }
  if (output.watching || !output.watchable) return;
  Output* target = &output;
  output.watching = loop_.Watch(output.fd, EPOLLOUT, [this, target](uint32_t) { Flush(*target); });
  if (!output.watching) {
    output.watchable = false;  // a file: always writable
    WriteSome(output);
  }
}

void Console::EndPromptLine() {
  if (lastStdout_ != '\n' && isatty(1) == 1) (void)Write(1, "\n", 1);
}

void Console::WriteNote(const char* text, size_t length) {
  if (isatty(0) != 1) EndPromptLine();
  (void)Write(2, text, length);
}

void Console::Drain(int timeoutMs) {
  for (Output* output : {&stdout_, &stderr_}) {
    if (output->watching) loop_.Unwatch(output->fd);
    output->watching = false;
    // The event loop does not run meanwhile, so poll does the waiting, in slices of 10 ms: with
    // timeoutMs 30 an output gets at most three before its rest is left.
    int waited = 0;
    while (!output->pending.empty() && !output->broken && waited < timeoutMs) {
      WriteSome(*output);
      if (output->pending.empty()) break;
      pollfd entry{output->fd, POLLOUT, 0};
      (void)poll(&entry, 1, 10);
      waited += 10;
    }
  }
}

uint64_t Console::Read(size_t capacity, ReadDone done) {
  // Comes before the reader is queued, as the note is made only while nobody is waiting.
  NoteTypedAhead();
  const uint64_t id = nextReader_++;
  // At least 1, because ServeReaders takes a count of 0 to mean the end of input.
  readers_.push_back(Reader{id, std::max<size_t>(capacity, 1), std::move(done)});
  ServeReaders();
  return id;
}

void Console::NoteTypedAhead() {
  if (lastStdout_ == '\n' || !readers_.empty() || isatty(0) != 1 || isatty(1) != 1) return;
  if (input_.find('\n') == std::string::npos) {
    pollfd entry{0, POLLIN, 0};
    if (poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0) ReadInput();
  }
  const size_t end = input_.find('\n');
  if (end == std::string::npos) return;
  std::string shown;
  for (const char c : input_.substr(0, std::min(end, kShownTypedAhead))) {
    shown += c >= 0x20 && c < 0x7f ? c : '?';
  }
  if (end > kShownTypedAhead) shown += "...";
  EndPromptLine();
  const std::string line =
      "kineta: answered with \"" + shown + "\", typed ahead while the robot moved\n";
  (void)Write(2, line.data(), line.size());
}

void Console::CancelRead(uint64_t id) {
  std::erase_if(readers_, [id](const Reader& reader) { return reader.id == id; });
  if (readers_.empty()) WatchInput(false);
}

void Console::ServeReaders() {
  while (!readers_.empty()) {
    Reader& reader = readers_.front();
    const size_t lineEnd = input_.find('\n');
    size_t take = 0;
    if (lineEnd != std::string::npos) {
      // With "yes\nno\n" buffered, a reader of capacity 10 gets "yes\n"; one of capacity 2 gets
      // "ye", and the next read gets "s\n".
      take = std::min(lineEnd + 1, reader.capacity);
    } else if (input_.size() >= reader.capacity || (endOfInput_ && !input_.empty())) {
      take = std::min(input_.size(), reader.capacity);
    } else if (!endOfInput_) {
      WatchInput(true);
      if (inputUnwatchable_) {
        ReadInput();  // a file: reading never waits
        continue;
      }
      return;
    }
    // Taken out before the call: done may queue or cancel readers, and reader refers into the
    // deque that pop_front changes.
    ReadDone done = std::move(reader.done);
    readers_.pop_front();
    if (take == 0) {
      done(trap::kConsoleEndOfInput, std::string());
    } else {
      const std::string bytes = input_.substr(0, take);
      input_.erase(0, take);
      lineOpen_ = bytes.back() != '\n';
      done(0, bytes);
    }
  }
  WatchInput(false);
}

void Console::WatchInput(bool on) {
  if (inputUnwatchable_ || on == inputWatched_) return;
  if (!on) {
    loop_.Unwatch(0);
    inputWatched_ = false;
    return;
  }
  inputWatched_ = loop_.Watch(0, EPOLLIN, [this](uint32_t) {
    ReadInput();
    ServeReaders();
  });
  if (!inputWatched_) inputUnwatchable_ = true;
}

void Console::ReadInput() {
  char buffer[kChunk];
  ssize_t count = 0;
  do {
    count = read(0, buffer, sizeof buffer);
  } while (count < 0 && errno == EINTR);
  if (count < 0 && errno == EAGAIN) return;
  if (count <= 0) {
    endOfInput_ = true;
    // A last line without its line feed is still a line: it is ended here, or
    // the reader, asking for the rest of it, would meet the end of input and
    // the answer would be lost with the session.
    const bool lineOpen = input_.empty() ? lineOpen_ : input_.back() != '\n';
    // If "yes" was handed out without a line feed, lineOpen_ is still true here and the next
    // reader gets the missing line feed alone.
    if (lineOpen) input_ += '\n';
    WatchInput(false);
    return;
  }
  input_.append(buffer, static_cast<size_t>(count));
}

}  // namespace platform
