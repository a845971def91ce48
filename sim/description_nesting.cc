#include "sim/description_nesting.h"

#include <string>
#include <vector>

namespace robot {
namespace {

class NestingScan {
 public:
  NestingScan(std::string_view text, int maxDepth) : text_(text), maxDepth_(maxDepth) {}

  int FirstTooDeepLine() {
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '\n') {
        EndLine();
      } else if (c == ' ' || c == '\t' || c == '\r') {
        continue;
      } else if (c == '#') {
        SkipRestOfLine();
      } else if (c == '"' || c == '\'') {
        SkipString(c);
        lineHasContent_ = true;
      } else if (c == '[' && AtStatementStart()) {
        if (!Header()) return line_;
      } else if (!Step(c)) {
        return line_;
      }
    }
    return 0;
  }

 private:
  // An array or inline table open at this point, with the depth outside it.
  struct Open {
    char kind;
    int depth;
  };

  bool AtStatementStart() const { return open_.empty() && !lineHasContent_; }

  // A new line outside every array starts a statement at the header's depth.
  void EndLine() {
    ++line_;
    if (!open_.empty()) return;
    depth_ = headerDepth_;
    inKey_ = true;
    keyParts_ = 1;
    lineHasContent_ = false;
  }

  // "[a.b.c]" or "[[a.b.c]]": every later statement starts that deep.
  bool Header() {
    size_t i = at_ + 1;
    int depth = 1;
    if (i < text_.size() && text_[i] == '[') {
      ++depth;  // the array of tables, and the table in it
      ++i;
    }
    for (; i < text_.size() && text_[i] != ']' && text_[i] != '\n'; ++i) {
      if (text_[i] == '"' || text_[i] == '\'') {
        at_ = i;
        SkipString(text_[i]);
        i = at_;
      } else if (text_[i] == '.') {
        ++depth;
      }
      if (depth > maxDepth_) return false;
    }
    at_ = i == text_.size() ? i : i - 1;
    SkipRestOfLine();
    headerDepth_ = depth;
    depth_ = depth;
    lineHasContent_ = true;
    return true;
  }

  // One character of a key or a value; false once the depth passes the bound.
  bool Step(char c) {
    lineHasContent_ = true;
    if (inKey_ && c == '.') {
      ++keyParts_;
      return keyParts_ <= maxDepth_;
    }
    if (inKey_ && c == '=') {
      depth_ = (open_.empty() ? headerDepth_ : open_.back().depth + 1) + keyParts_;
      inKey_ = false;
      return depth_ <= maxDepth_;
    }
    if (c == '[' || c == '{') {
      open_.push_back({c, depth_});
      ++depth_;
      if (c == '{') {
        inKey_ = true;
        keyParts_ = 1;
      }
      return depth_ <= maxDepth_;
    }
    if (c == ',' && !open_.empty()) {
      depth_ = open_.back().depth + 1;
      inKey_ = open_.back().kind == '{';
      keyParts_ = 1;
    } else if ((c == ']' || c == '}') && !open_.empty()) {
      depth_ = open_.back().depth;
      open_.pop_back();
      inKey_ = false;
    }
    return true;
  }

  void SkipRestOfLine() {
    while (at_ + 1 < text_.size() && text_[at_ + 1] != '\n') ++at_;
  }

  // From the opening quote to the closing one; multi-line strings count their lines.
  void SkipString(char quote) {
    const std::string triple(3, quote);
    const bool multiLine = text_.substr(at_, 3) == triple;
    at_ += multiLine ? 3 : 1;
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '\n') {
        if (!multiLine) {
          --at_;  // an unterminated string: its line ends here, the parser says so
          return;
        }
        ++line_;
      } else if (c == '\\' && quote == '"') {
        if (at_ + 1 < text_.size() && text_[at_ + 1] == '\n') ++line_;
        ++at_;
      } else if (c == quote && (!multiLine || text_.substr(at_, 3) == triple)) {
        if (multiLine) at_ += 2;
        return;
      }
    }
  }

  std::string_view text_;
  int maxDepth_;
  size_t at_ = 0;
  int line_ = 1;
  int headerDepth_ = 0;
  int depth_ = 0;
  bool inKey_ = true;
  int keyParts_ = 1;
  bool lineHasContent_ = false;
  std::vector<Open> open_;
};

}  // namespace

int TooDeepLine(std::string_view text, int maxDepth) {
  return NestingScan(text, maxDepth).FirstTooDeepLine();
}

}  // namespace robot
