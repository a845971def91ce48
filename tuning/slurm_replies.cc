/*
 * Turns the text printed by sbatch and squeue into a job id, a one-line reason or a task count.
 * The two parsers accept a reply only if all of it has the expected form, and they write their
 * result only on success. SbatchComplaint never fails: without a fatal line it falls back on the
 * first.
 */
#include "tuning/slurm_replies.h"

#include "tuning/batch_submission.h"

namespace tools {

bool ParseJobId(const std::string& text, std::string* id) {
  std::string digits;
  size_t n = 0;
  for (; n < text.size() && text[n] >= '0' && text[n] <= '9'; ++n) digits += text[n];
  if (digits.empty() || digits.size() > 18) return false;
  if (n < text.size() && text[n] == ';') {
    n = text.find('\n', n);
    if (n == std::string::npos) n = text.size();
  }
  if (n < text.size() && text[n] == '\n') ++n;
  // Text after the first line is refused: "12;east\n" gives 12, but "12\n13" fails.
  if (n != text.size()) return false;
  *id = digits;
  return true;
}

std::string SbatchComplaint(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.find("fatal:") != std::string::npos) return FirstLineOf(line);
    start = end + 1;
  }
  return FirstLineOf(text);
}

bool ParseQueuedTasks(const std::string& text, size_t* tasks) {
  size_t count = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    // Empty output is valid and counts zero tasks.
    if (word.empty()) continue;
    for (const char ch : word) {
      if (!((ch >= 'A' && ch <= 'Z') || ch == '_')) return false;
    }
    ++count;
  }
  *tasks = count;
  return true;
}

}  // namespace tools
