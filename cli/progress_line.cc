#include "cli/progress_line.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace tools {

ProgressLine::ProgressLine(std::string label)
    : label_(std::move(label)),
      active_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() {
  if (shown_) std::fputs("\n", stderr);
}

std::string ProgressLine::Text(size_t done, size_t total, double elapsedSeconds) {
  char text[128];
  if (done == 0 || elapsedSeconds <= 0) {
    std::snprintf(text, sizeof text, "%zu/%zu sessions", done, total);
    return text;
  }
  const double rate = static_cast<double>(done) / elapsedSeconds;
  const double left = static_cast<double>(total - done) / rate;
  std::snprintf(text, sizeof text, "%zu/%zu sessions, %.1f/s, %.0f s left", done, total, rate,
                std::ceil(left));
  return text;
}

void ProgressLine::Update(size_t done, size_t total) {
  if (!active_) return;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  // \033[K clears what a longer earlier line left behind.
  std::fprintf(stderr, "\r%s: %s\033[K", label_.c_str(),
               Text(done, total, elapsed.count()).c_str());
  std::fflush(stderr);
  shown_ = true;
}

}  // namespace tools
