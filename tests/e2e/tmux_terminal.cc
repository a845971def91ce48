/*
 * Drives a terminal by running the tmux program once per action and judging each run by its exit
 * status. Tmux puts the private socket in front of the arguments and RunProgram carries them out.
 * Start comes first, because the later calls address the session it creates, and its success
 * decides whether the destructor has a server to end. WaitForPrompt polls CursorWaitsAfter until
 * the text and the cursor both fit or the guard time is over.
 */
#include "tests/e2e/tmux_terminal.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>

namespace e2e {
namespace {

constexpr const char* kSession = "kineta";
constexpr auto kPollInterval = std::chrono::milliseconds(100);

// Runs a program with its arguments, no shell; its stdout into `out`.
bool RunProgram(const std::vector<std::string>& argv, std::string* out) {
  int ends[2];
  // Close-on-exec keeps the pipe's own descriptors out of the program. The copy dup2 makes at 1
  // does not inherit the flag, so stdout survives execvp.
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    (void)dup2(devNull, 0);
    (void)dup2(ends[1], 1);
    (void)dup2(devNull, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  (void)close(ends[1]);
  char buffer[4096];
  ssize_t got;
  // Reading to the end comes before waitpid: a program that fills the pipe would block and never
  // exit. The end comes only once the write end is closed here too.
  while ((got = read(ends[0], buffer, sizeof buffer)) > 0) {
    if (out != nullptr) out->append(buffer, static_cast<size_t>(got));
  }
  (void)close(ends[0]);
  int status = 0;
  (void)waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string TrimRight(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

}  // namespace

bool TmuxTerminal::Available() {
  return RunProgram({"tmux", "-V"}, nullptr);
}

TmuxTerminal::TmuxTerminal(std::string socketPath) : socket_(std::move(socketPath)) {}

TmuxTerminal::~TmuxTerminal() {
  if (started_) (void)Tmux({"kill-server"});
}

bool TmuxTerminal::Tmux(std::vector<std::string> args, std::string* out) const {
  args.insert(args.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
  return RunProgram(args, out);
}

bool TmuxTerminal::Start(const std::vector<std::string>& command, int width, int height) {
  std::vector<std::string> args = {
      "new-session",          "-d", "-s", kSession, "-x", std::to_string(width), "-y",
      std::to_string(height), "--"};
  args.insert(args.end(), command.begin(), command.end());
  started_ = Tmux(args);
  return started_;
}

std::vector<std::string> TmuxTerminal::Screen() const {
  std::string text;
  if (!Tmux({"capture-pane", "-p", "-J", "-t", kSession}, &text)) return {};
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(TrimRight(line));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool TmuxTerminal::CursorWaitsAfter(const std::string& shownPrompt, size_t promptLength) const {
  std::string cursor, text;
  // Unlike Screen, this capture leaves out -J: cursor_y counts rows of the pane, and joining
  // wrapped lines would shift every row below them.
  if (!Tmux({"display-message", "-p", "-t", kSession, "#{cursor_x} #{cursor_y}"}, &cursor) ||
      !Tmux({"capture-pane", "-p", "-t", kSession}, &text)) {
    return false;
  }
  std::istringstream position(cursor);
  size_t x = 0, y = 0;
  position >> x >> y;
  std::istringstream lines(text);
  std::string line;
  for (size_t i = 0; i <= y; ++i) {
    if (!std::getline(lines, line)) return false;
  }
  // Both must hold. For "finished > " the row trims to 10 characters while the cursor must stand
  // at column 11, so the prompt has to begin at column 0.
  return TrimRight(line) == shownPrompt && x == promptLength;
}

bool TmuxTerminal::WaitForPrompt(std::string_view prompt, Guard guard) const {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  // The pane shows no trailing blank, but the cursor stands after it.
  const std::string shown = TrimRight(std::string(prompt));
  while (std::chrono::steady_clock::now() < deadline) {
    if (CursorWaitsAfter(shown, prompt.size())) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

bool TmuxTerminal::TypeLine(const std::string& text) const {
  // With -l tmux sends the text literally, so typing the word "Enter" gives five letters and not
  // the key. Empty text skips this call and presses Enter alone.
  if (!text.empty() && !Tmux({"send-keys", "-t", kSession, "-l", text})) return false;
  return Tmux({"send-keys", "-t", kSession, "Enter"});
}

}  // namespace e2e
