#pragma once
// The page's lines on the operator's terminal (stderr): one per refused
// request, but a flood of them (a client opening hundreds of connections) is
// cut down to a burst and then one line a second, with a count of the lines
// left out, so the robot's own lines stay readable.

#include <chrono>
#include <mutex>
#include <string>

namespace web {

class RefusalLog {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kBurst = 20;
  static constexpr std::chrono::seconds kRefill{1};

  RefusalLog() = default;
  ~RefusalLog();  // says how many lines were left out since the last one
  RefusalLog(const RefusalLog&) = delete;
  RefusalLog& operator=(const RefusalLog&) = delete;

  // Thread-safe; `line` ends without a line feed.
  void Write(const std::string& line);

 private:
  std::mutex mutex_;
  int tokens_ = kBurst;
  Clock::time_point refilledAt_ = Clock::now();
  long leftOut_ = 0;
};

}  // namespace web
