// The kernel's timed tasks on their own: the order that makes fast runs
// deterministic, and virtual time.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/kernel/event_loop.h"
#include "host/kernel/task_clock.h"
#include "host/kernel/timer_queue.h"

namespace platform_test {
namespace {

TEST(TimerQueueTest, TasksRunByDueTimeAndInAddingOrderWhenDueTogether) {
  platform::TimerQueue queue;
  std::string ran;
  (void)queue.Add(20, [&] { ran += "c"; });
  (void)queue.Add(10, [&] { ran += "a"; });
  const auto cancelled = queue.Add(10, [&] { ran += "x"; });
  (void)queue.Add(10, [&] { ran += "b"; });
  queue.Cancel(cancelled);
  queue.Cancel(cancelled);  // twice is harmless
  for (auto& task : queue.TakeDue(9)) task();
  EXPECT_EQ(ran, "");
  for (auto& task : queue.TakeDue(10)) task();
  EXPECT_EQ(ran, "ab");
  EXPECT_EQ(queue.NextDue(), 20u);
  for (auto& task : queue.TakeDue(100)) task();
  EXPECT_EQ(ran, "abc");
  EXPECT_TRUE(queue.Empty());
}

TEST(TaskClockTest, VirtualTimeMovesOnlyToTheNextTaskAndNeverBack) {
  platform::EventLoop loop;
  ASSERT_TRUE(loop.Open());
  platform::TaskClock clock(loop, /*fast=*/true);
  std::vector<uint64_t> seen;
  clock.ScheduleAt(8000, [&] {
    seen.push_back(clock.NowMicros());
    clock.ScheduleAt(0, [&] { seen.push_back(clock.NowMicros()); });  // in the past
  });
  EXPECT_EQ(clock.NowMicros(), 0u);
  clock.AdvanceToNextTask();
  clock.AdvanceToNextTask();
  EXPECT_EQ(seen, (std::vector<uint64_t>{8000, 8000})) << "a task for the past runs now";
  EXPECT_FALSE(clock.HasTasks());
  clock.AdvanceToNextTask();  // nothing to do: time stays
  EXPECT_EQ(clock.NowMicros(), 8000u);
}

}  // namespace
}  // namespace platform_test
