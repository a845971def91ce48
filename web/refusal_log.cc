/*
 * Limits refusal lines with a token bucket: Write spends one token per line, counts the lines that
 * find none, and prints that count ahead of the next line let through.
 */
#include "web/refusal_log.h"

#include <unistd.h>

namespace web {
namespace {

std::string LeftOutLine(long count) {
  return "kineta web: " + std::to_string(count) + " more refused requests not shown\n";
}

void WriteAtOnce(const std::string& text) {
  // One write: the line never interleaves with the loop's own output.
  (void)!::write(2, text.data(), text.size());
}

}  // namespace

RefusalLog::~RefusalLog() {
  if (leftOut_ > 0) WriteAtOnce(LeftOutLine(leftOut_));
}

void RefusalLog::Write(const std::string& line) {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = Clock::now();
    const auto periods = (now - refilledAt_) / kRefill;
    if (periods > 0) {
      tokens_ = static_cast<int>(std::min<long>(kBurst, tokens_ + periods));
      // Advancing by whole periods keeps the remainder: after 2.7 s two tokens return and 0.7 s
      // counts towards the next.
      refilledAt_ += periods * kRefill;
    }
    if (tokens_ == 0) {
      ++leftOut_;
      return;
    }
    --tokens_;
    if (leftOut_ > 0) {
      text = LeftOutLine(leftOut_);
      leftOut_ = 0;
    }
  }
  WriteAtOnce(text + line + "\n");
}

}  // namespace web
