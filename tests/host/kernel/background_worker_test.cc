#include "host/kernel/background_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/kernel/event_loop.h"

namespace {

using platform::BackgroundWorker;
using platform::EventLoop;

class BackgroundWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(loop.Open()); }

  // Turns the loop until `done` holds (bounded, so a fault fails, not hangs).
  template <typename Predicate>
  bool RunLoopUntil(Predicate done) {
    for (int turn = 0; turn < 10000 && !done(); ++turn) loop.RunOnceWithin(10);
    return done();
  }

  EventLoop loop;
};

TEST_F(BackgroundWorkerTest, WorkRunsOffTheLoopInOrderAndEachCompletionInTheLoop) {
  BackgroundWorker sut(loop);
  const std::thread::id loopThread = std::this_thread::get_id();
  std::vector<int> worked;  // written by the worker's thread, read after its completion
  std::vector<int> completed;
  bool workOffLoop = true;
  bool completionsInLoop = true;
  for (int piece = 0; piece < 5; ++piece) {
    sut.Run(
        [&, piece] {
          workOffLoop = workOffLoop && std::this_thread::get_id() != loopThread;
          worked.push_back(piece);
        },
        [&, piece] {
          completionsInLoop = completionsInLoop && std::this_thread::get_id() == loopThread;
          completed.push_back(piece);
        });
  }
  EXPECT_FALSE(sut.Idle());
  ASSERT_TRUE(RunLoopUntil([&] { return completed.size() == 5; }));
  EXPECT_EQ(completed, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(worked, completed);
  EXPECT_TRUE(workOffLoop);
  EXPECT_TRUE(completionsInLoop);
  EXPECT_TRUE(sut.Idle());
}

// A piece that blocks (a slow sync) holds up neither the loop nor its timers.
TEST_F(BackgroundWorkerTest, LoopRunsItsTimersWhileAPieceBlocks) {
  BackgroundWorker sut(loop);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool completed = false;
  sut.Run([released] { released.wait(); }, [&] { completed = true; });
  int timersRun = 0;
  for (int timer = 1; timer <= 3; ++timer) {
    (void)loop.AddTimer(loop.WallMicros() + 1000u * static_cast<unsigned>(timer),
                        [&] { ++timersRun; });
  }
  ASSERT_TRUE(RunLoopUntil([&] { return timersRun == 3; }));
  EXPECT_FALSE(completed);
  EXPECT_FALSE(sut.Idle());
  release.set_value();
  ASSERT_TRUE(RunLoopUntil([&] { return completed; }));
}

// What was handed over reaches its end even when kineta ends first: a save
// the module waits for is not dropped half done.
TEST_F(BackgroundWorkerTest, WorkHandedOverIsDoneBeforeTheWorkerGoes) {
  std::atomic<int> worked{0};
  {
    BackgroundWorker sut(loop);
    for (int piece = 0; piece < 3; ++piece) {
      sut.Run(
          [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++worked;
          },
          [] {});
    }
  }
  EXPECT_EQ(worked.load(), 3);
}

}  // namespace
