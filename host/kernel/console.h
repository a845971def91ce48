#pragma once
// The serial console: kineta's own stdin, stdout and stderr, served without
// blocking the loop. Input is handed out a line at a time (at most what the
// reader asked for), so a scripted session's answers reach one prompt each;
// output is written at once when the descriptor takes it and queued otherwise.
// It owns kineta's descriptors 0 to 2 and nothing else: it knows no module and
// no link; the console broker ties its reads to modules.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/kernel/event_loop.h"
#include "kernel/kernel_types.h"

namespace platform {

class Console {
 public:
  // status 0 with the bytes, or trap::kConsoleEndOfInput with none.
  using ReadDone = std::function<void(OStatus status, const std::string& bytes)>;

  explicit Console(EventLoop& loop) : loop_(loop) {}

  // Descriptors 0 to 2 that are closed get /dev/null, before anything else opens.
  static void EnsureStandardDescriptors();

  // Channel 1 is stdout, 2 stderr; anything else is refused (false).
  bool Write(int channel, const char* text, size_t length);
  // Bytes written and not yet taken by stdout and stderr.
  size_t Backlog() const { return stdout_.pending.size() + stderr_.pending.size(); }
  // Runs `done` once the backlog is at most `bytes`: at once if it is now.
  // Writers that wait for this keep the backlog bounded when nobody reads.
  void WhenBacklogAtMost(size_t bytes, std::function<void()> done);
  // Readers are served in the order they asked. Returns an id for CancelRead.
  uint64_t Read(size_t capacity, ReadDone done);
  // Forgets one waiting reader (its module is gone) without answering it.
  void CancelRead(uint64_t id);
  bool ReadPending() const { return !readers_.empty(); }
  bool AtEndOfInput() const { return endOfInput_ && input_.empty(); }
  // Forgets waiting readers without answering them.
  void DropReaders() { readers_.clear(); }

  // On a terminal, ends the line a prompt left open, so a message of kineta's
  // on stderr starts a line of its own.
  void EndPromptLine();
  // A note line on stderr. Typed answers a terminal echoed end their prompt
  // line themselves; answers from a script do not, so then it is ended first.
  void WriteNote(const char* text, size_t length);

  // Writes what is queued, waiting at most `timeoutMs` for slow descriptors.
  void Drain(int timeoutMs);

 private:
  struct Reader {
    uint64_t id;
    size_t capacity;
    ReadDone done;
  };
  struct Output {
    int fd;
    std::string pending;
    bool watchable = true;  // false: a file, written directly
    bool watching = false;
    bool broken = false;  // the reader went away: output is dropped
  };

  void ServeReaders();
  void ReadInput();
  // On a terminal, a line typed before its prompt showed (while the robot
  // moved) answers that prompt at once, with no echo after it: one line on
  // stderr says which text was taken.
  void NoteTypedAhead();
  void WatchInput(bool on);
  void Flush(Output& output);
  void WriteSome(Output& output);
  void RunBacklogWaiters();

  EventLoop& loop_;
  std::deque<Reader> readers_;
  uint64_t nextReader_ = 1;
  std::string input_;
  bool endOfInput_ = false;
  bool lineOpen_ = false;  // the bytes handed out last did not end a line
  char lastStdout_ = '\n';
  bool inputWatched_ = false;
  bool inputUnwatchable_ = false;
  std::vector<std::pair<size_t, std::function<void()>>> backlogWaiters_;
  Output stdout_{1, {}};
  Output stderr_{2, {}};
};

}  // namespace platform
