#pragma once
// One line of progress on stderr, rewritten in place: done/total, rate and the
// time left. Shown only when stderr is a terminal, so logs and pipes stay clean.

#include <chrono>
#include <cstddef>
#include <string>

namespace tools {

class ProgressLine {
 public:
  explicit ProgressLine(std::string label);
  ~ProgressLine();  // ends the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Update(size_t done, size_t total);

  // "12/48 sessions, 25.0/s, 2 s left"
  static std::string Text(size_t done, size_t total, double elapsedSeconds);

 private:
  std::string label_;
  bool shown_ = false;
  bool active_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tools
