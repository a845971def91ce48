// The live frames' way out of the loop: the loop's side never waits, a full
// ring drops, and a stream that falls behind skips to what is still kept.
#include "web/live_feed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "web/frame_ring.h"
#include "web/live_history.h"

namespace {

web::LiveFrame FrameNumber(uint64_t n) {
  web::LiveFrame frame;
  frame.frame = n;
  return frame;
}

TEST(FrameRing, AFullRingDropsNewFramesAndCountsThemInsteadOfWaiting) {
  web::FrameRing ring;
  for (uint64_t n = 1; n <= web::FrameRing::kCapacity; ++n) ASSERT_TRUE(ring.Push(FrameNumber(n)));
  // The ring holds exactly kCapacity frames by now, so 999 is turned away and never comes out; the
  // drain below ends on 1000.
  EXPECT_FALSE(ring.Push(FrameNumber(999)));
  EXPECT_EQ(ring.Dropped(), 1u);
  web::LiveFrame frame;
  ASSERT_TRUE(ring.Pop(&frame));
  EXPECT_EQ(frame.frame, 1u);
  // The one Pop freed one slot, which 1000 takes behind frames 2 to kCapacity.
  EXPECT_TRUE(ring.Push(FrameNumber(1000)));
  uint64_t last = 0;
  while (ring.Pop(&frame)) last = frame.frame;
  EXPECT_EQ(last, 1000u);
  EXPECT_FALSE(ring.Pop(&frame));
}

TEST(LiveHistory, AStreamThatFellBehindGetsTheOldestFramesStillKeptInOrder) {
  web::LiveHistory history;
  const uint64_t total = web::LiveHistory::kKeptFrames + 500;
  for (uint64_t n = 1; n <= total; ++n) history.Add(FrameNumber(n));
  const auto frames = history.After(3, 10, std::chrono::milliseconds(0));
  ASSERT_EQ(frames.size(), 10u);
  // With 500 frames more than are kept, 1 to 500 are gone: a stream that last saw 3 resumes at 501
  // and gets up to 510.
  EXPECT_EQ(frames.front().frame, total - web::LiveHistory::kKeptFrames + 1);
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i].frame, frames[i - 1].frame + 1);
  EXPECT_TRUE(history.After(total, 10, std::chrono::milliseconds(0)).empty());
}

TEST(LiveHistory, ClosingWakesAWaitingStream) {
  web::LiveHistory history;
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    history.Close();
  });
  // Nothing was added, so only Close, about 20 ms in, can end this wait before its 30 s.
  EXPECT_TRUE(history.After(0, 10, std::chrono::seconds(30)).empty());
  EXPECT_TRUE(history.Closed());
  // The thread uses history by reference, and destroying a std::thread still joinable would
  // terminate the program.
  closer.join();
}

TEST(LiveFeed, PublishedFramesReachTheHistoryThroughThePump) {
  web::LiveFeed feed;
  for (uint64_t n = 1; n <= 100; ++n) feed.Publish(FrameNumber(n));
  std::vector<web::LiveFrame> seen;
  while (seen.size() < 100) {
    // The pump may have moved only some frames, so each round asks for those after the last one
    // seen; 0 comes before the first number, 1.
    const auto more =
        feed.History().After(seen.empty() ? 0 : seen.back().frame, 1000, std::chrono::seconds(10));
    ASSERT_FALSE(more.empty());
    seen.insert(seen.end(), more.begin(), more.end());
  }
  EXPECT_EQ(seen.back().frame, 100u);
  EXPECT_EQ(feed.Dropped(), 0u);
}

}  // namespace
