/*
 * Draws a progress line on stderr by going back to the first column and printing over the old
 * text. Both Update overloads return at once when stderr is no terminal; otherwise they take the
 * time since construction, have a static function format the counts, and hand the text to Show.
 */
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
  // Show leaves the cursor at the end of its text, so later output needs this newline, but only
  // once something was shown.
  if (shown_) std::fputs("\n", stderr);
}

std::string ProgressLine::Text(size_t done, size_t total, double elapsedSeconds) {
  char text[128];
  // No rate exists yet, and the time left would divide by zero.
  if (done == 0 || elapsedSeconds <= 0) {
    std::snprintf(text, sizeof text, "%zu/%zu sessions", done, total);
    return text;
  }
  const double rate = static_cast<double>(done) / elapsedSeconds;
  // 12 of 48 sessions in 0.48 s make 25 a second, so 36 / 25 = 1.44 is shown as 2 s. The
  // difference is unsigned, so done must not pass total.
  const double left = static_cast<double>(total - done) / rate;
  std::snprintf(text, sizeof text, "%zu/%zu sessions, %.1f/s, %.0f s left", done, total, rate,
                std::ceil(left));
  return text;
}

std::string ProgressLine::BatchText(const BatchCounts& counts, double elapsedSeconds) {
  char text[192];
  const size_t ended = counts.done + counts.failed;
  int n = std::snprintf(text, sizeof text, "%zu/%zu sessions done, %zu running, %zu pending",
                        counts.done, counts.Total(), counts.running, counts.pending);
  // snprintf returns the length it wanted, which can pass the buffer's end; the test keeps the
  // offset inside and the remaining size from wrapping.
  if (counts.failed > 0 && n > 0 && static_cast<size_t>(n) < sizeof text) {
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ", %zu failed",
                       counts.failed);
  }
  if (ended > 0 && elapsedSeconds > 0 && n > 0 && static_cast<size_t>(n) < sizeof text) {
    const double rate = static_cast<double>(ended) / elapsedSeconds;
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ", %.1f/s, %.0f s left", rate,
                  std::ceil(static_cast<double>(counts.Total() - ended) / rate));
  }
  return text;
}

void ProgressLine::Show(const std::string& text) {
  // \033[K clears what a longer earlier line left behind.
  std::fprintf(stderr, "\r%s: %s\033[K", label_.c_str(), text.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::Update(size_t done, size_t total) {
  if (!active_) return;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  Show(Text(done, total, elapsed.count()));
}

void ProgressLine::Update(const BatchCounts& counts) {
  if (!active_) return;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  Show(BatchText(counts, elapsed.count()));
}

}  // namespace tools
