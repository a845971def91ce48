#pragma once
// One line of progress on stderr, rewritten in place: done/total, rate and the
// time left. Shown only when stderr is a terminal, so logs and pipes stay clean.

#include <chrono>
#include <cstddef>
#include <string>

#include "tuning/session_engine.h"

namespace tools {

class ProgressLine {
 public:
  explicit ProgressLine(std::string label);
  ~ProgressLine();  // ends the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Update(size_t done, size_t total);
  // A batch engine's sessions, as its tasks' files tell them.
  void Update(const BatchCounts& counts);

  // "12/48 sessions, 25.0/s, 2 s left"
  static std::string Text(size_t done, size_t total, double elapsedSeconds);
  // "12/48 sessions done, 4 running, 30 pending, 2 failed, 2.0/s, 16 s left"
  static std::string BatchText(const BatchCounts& counts, double elapsedSeconds);

 private:
  std::string label_;
  void Show(const std::string& text);

  bool shown_ = false;
  bool active_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tools
