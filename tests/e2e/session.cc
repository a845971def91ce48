/*
 * Prepares the command line and the scripted answers of a session, and turns its result into text
 * the tests can compare. RunFastSession joins RunArguments to RunScripted, and the outcome comes
 * back as a RunResult. SavedLine and RecordingLine rebuild whole stderr lines, so a saved line
 * matches only for the folder the session ran in.
 */
#include "tests/e2e/session.h"

#include <regex>

namespace e2e {

std::vector<std::string> RunArguments(const ScratchFolder& folder, bool fast) {
  std::vector<std::string> args = {"run"};
  if (fast) args.emplace_back("--fast");
  args.emplace_back("--storage");
  args.push_back(folder.Storage());
  return args;
}

RunResult RunFastSession(const ScratchFolder& folder, std::string_view answers) {
  return RunScripted(RunArguments(folder, true), folder.Path(), answers);
}

std::string Answers(const std::vector<std::string>& lines) {
  std::string script;
  for (const auto& line : lines) script += line + "\n";
  return script;
}

std::string SavedLine(const ScratchFolder& folder, const std::string& name) {
  return "kineta: saved /RM/KINETA/MW/DATA/P/" + name + " as " + folder.DataFile(name);
}

std::string RecordingLine(const std::string& name, int p, int i, int d, int target) {
  return "kineta: recording a test of " + name + ": P " + std::to_string(p) + " I " +
         std::to_string(i) + " D " + std::to_string(d) + " (shifts 14 2 15), target " +
         std::to_string(target) + ".0 deg, 256 frames (2.048 s)";
}

// A final line feed opens no extra line: "a\n\nb\n" gives "a", "" and "b", and so does "a\n\nb".
// Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool LogLineText(const std::string& line, int level, std::string& text) {
  static const std::regex logLine(R"(\[oid:[0-9a-f]{8},prio:(-?[0-9]+)\] (.*))");
  std::smatch match;
  // The level is converted only after a full match, since match[1] holds no digits otherwise.
  // `text` is written only on success, so a caller's string stays as it was on false.
  if (!std::regex_match(line, match, logLine) || std::stoi(match[1]) != level) return false;
  text = match[2];
  return true;
}

std::string Describe(const RunResult& result) {
  std::string text;
  if (result.hung) text += "kineta hung and was killed\n";
  if (result.outputHeldOpen) text += "its output stayed open after it ended\n";
  text += result.exited ? "exit status " + std::to_string(result.exitStatus)
                        : "ended by signal " + std::to_string(result.signal);
  text += "\n--- stdout ---\n" + result.out + "\n--- stderr ---\n" + result.err;
  return text;
}

}  // namespace e2e
