#pragma once
// A real terminal for one command: a private tmux server (its own socket, no
// user configuration) with one detached session, read back with capture-pane
// and typed into with send-keys, as an operator's keyboard would.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

class TmuxTerminal {
 public:
  using Guard = std::chrono::seconds;

  static bool Available();

  explicit TmuxTerminal(std::string socketPath);
  ~TmuxTerminal();  // ends the server and whatever runs in it
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // Runs `command` (program and arguments, no shell) in a width × height pane.
  bool Start(const std::vector<std::string>& command, int width, int height);

  // The pane's lines, wrapped lines joined, trailing blanks and empty lines cut.
  std::vector<std::string> Screen() const;
  // True once the cursor waits right after `prompt` at the end of its line.
  bool WaitForPrompt(std::string_view prompt, Guard guard) const;
  // Types `text` and Enter.
  bool TypeLine(const std::string& text) const;

 private:
  bool Tmux(std::vector<std::string> args, std::string* out = nullptr) const;
  bool CursorWaitsAfter(const std::string& shownPrompt, size_t promptLength) const;

  std::string socket_;
  bool started_ = false;
};

}  // namespace e2e
