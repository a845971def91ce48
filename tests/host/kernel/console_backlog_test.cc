// The console's output backlog when nobody reads the terminal: what is written
// is kept (nothing is lost), and a writer waiting for the backlog to shrink is
// let go only once the terminal has taken enough.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/kernel/console.h"
#include "host/kernel/event_loop.h"
#include "kernel/kernel_status.h"
#include "tests/host/kernel/kernel_harness.h"

namespace platform_test {
namespace {

// Puts a pipe nobody reads yet in place of stdout for the life of the object.
class UnreadStdout {
 public:
  UnreadStdout() {
    if (pipe(ends_) != 0) return;
    saved_ = dup(1);
    (void)dup2(ends_[1], 1);
    (void)fcntl(ends_[0], F_SETFL, O_NONBLOCK);
  }
  ~UnreadStdout() { Restore(); }
  void Restore() {
    if (saved_ < 0) return;
    (void)dup2(saved_, 1);
    close(saved_);
    close(ends_[0]);
    close(ends_[1]);
    saved_ = -1;
  }
  UnreadStdout(const UnreadStdout&) = delete;
  UnreadStdout& operator=(const UnreadStdout&) = delete;

  std::string ReadAll() {
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = read(ends_[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<size_t>(got));
    }
    return text;
  }

 private:
  int ends_[2] = {-1, -1};
  int saved_ = -1;
};

TEST(ConsoleBacklogTest, AWaitingWriterGoesOnOnlyOnceTheTerminalHasTakenTheBacklog) {
  platform::EventLoop loop;
  ASSERT_TRUE(loop.Open());
  std::string written;
  for (int i = 0; written.size() < 300000; ++i) written += "line " + std::to_string(i) + "\n";
  constexpr size_t kLimit = 64 << 10;

  // Seen while stdout is the pipe; checked once it is back (a failure message
  // printed meanwhile would go into the pipe).
  size_t backlogUnread = 0;
  bool letGoUnread = true;
  bool letGoAfterReading = false;
  std::string taken;
  {
    UnreadStdout unread;
    platform::Console console(loop);
    ASSERT_TRUE(console.Write(1, written.data(), written.size()));
    backlogUnread = console.Backlog();
    bool letGo = false;
    console.WhenBacklogAtMost(kLimit, [&letGo] { letGo = true; });
    loop.RunOnce(false);
    letGoUnread = letGo;
    for (int round = 0; round < 1000 && !letGo; ++round) {
      taken += unread.ReadAll();
      loop.RunOnce(false);
    }
    letGoAfterReading = letGo;
    for (int round = 0; round < 1000 && taken.size() < written.size(); ++round) {
      console.Drain(10);
      taken += unread.ReadAll();
    }
  }
  EXPECT_GT(backlogUnread, kLimit);
  EXPECT_FALSE(letGoUnread);
  EXPECT_TRUE(letGoAfterReading);
  EXPECT_EQ(taken, written);  // every byte, in order
}

TEST(ConsoleBacklogTest, AWriterBelowTheBacklogLimitGoesOnAtOnce) {
  platform::EventLoop loop;
  ASSERT_TRUE(loop.Open());
  platform::Console console(loop);
  bool letGo = false;
  console.WhenBacklogAtMost(64 << 10, [&letGo] { letGo = true; });
  EXPECT_TRUE(letGo);
}

TEST(ConsoleBacklogTest, AModulesWriteIsAnsweredOnlyOnceTheTerminalHasCaughtUp) {
  UnreadStdout unread;
  KernelHarness harness;
  const OID module = harness.StartProbeModule();
  const std::string before(200000, 'x');
  harness.kernel().WriteStdout(before.data(), before.size());
  probe::Command write = MakeCommand(probe::kConsoleWrite);
  std::snprintf(write.text, sizeof write.text, "from the module\n");
  const bool sent = module != kNoObject &&
                    harness.kernel().Send(harness.probe().self_, module, probe::kCommandEntry,
                                          &write, sizeof write) == kernel::kOK;
  const bool answeredUnread =
      harness.RunUntil([&] { return !harness.probe().reports.empty(); }, 300);
  std::string taken;
  const bool answeredAfterReading = harness.RunUntil([&] {
    taken += unread.ReadAll();
    return !harness.probe().reports.empty();
  });
  const OStatus status =
      harness.probe().reports.empty() ? -1 : harness.probe().reports.front().status;
  harness.RunUntil([&] {
    taken += unread.ReadAll();
    return taken.size() >= before.size() + 16;
  });
  unread.Restore();
  ASSERT_TRUE(sent);
  EXPECT_FALSE(answeredUnread);
  EXPECT_TRUE(answeredAfterReading);
  EXPECT_EQ(status, kernel::kOK);
  EXPECT_EQ(taken, before + "from the module\n");
}

}  // namespace
}  // namespace platform_test
