// The progress line of a batch engine's sessions: each state counted, the
// rate and the time left from the sessions that ended, well or not.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

TEST(ProgressLine, ABatchLineCountsEachStateAndTheTimeLeftFromWhatEnded) {
  const struct {
    BatchCounts counts;
    double elapsed;
    const char* text;
  } cases[] = {
      {{0, 4, 12, 0}, 1.0, "0/16 sessions done, 4 running, 12 pending"},
      {{6, 2, 6, 2}, 2.0, "6/16 sessions done, 2 running, 6 pending, 2 failed, 4.0/s, 2 s left"},
      {{0, 0, 3, 1}, 1.0, "0/4 sessions done, 0 running, 3 pending, 1 failed, 1.0/s, 3 s left"},
      {{16, 0, 0, 0}, 4.0, "16/16 sessions done, 0 running, 0 pending, 4.0/s, 0 s left"},
      {{5, 0, 0, 0}, 0.0, "5/5 sessions done, 0 running, 0 pending"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressLine::BatchText(c.counts, c.elapsed), c.text);
  }
}

}  // namespace
}  // namespace tools
