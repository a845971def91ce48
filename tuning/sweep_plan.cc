#include "tuning/sweep_plan.h"

#include "analysis/printable_text.h"
#include "tuning/shell_quote.h"

namespace tools {
namespace {

// The answers as a printf format: each line feed written \n, so the whole
// dialogue is one quoted word; a % or a backslash, which a sweep's answers
// never hold, is written so that printf prints it as it is.
std::string PrintfFormat(const std::string& answers) {
  std::string format;
  for (char ch : answers) {
    if (ch == '\n') {
      format += "\\n";
    } else if (ch == '%') {
      format += "%%";
    } else if (ch == '\\') {
      format += "\\\\";
    } else {
      format += ch;
    }
  }
  return format;
}

}  // namespace

bool CheckPlanWord(const std::string& what, const std::string& word, std::string* error) {
  for (const char ch : word) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte != 0x7f) continue;
    *error = what + " '" + PrintableText(word) +
             "': a plan line cannot hold a control character such as a line break (a runner "
             "that reads one command a line would split it); choose a name without one";
    return false;
  }
  return true;
}

std::string SessionCommand(const std::string& kineta, const std::string& storageDir,
                           const std::string& answers, const std::vector<std::string>& runWords) {
  const size_t slash = storageDir.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : storageDir.substr(0, slash);
  std::string extra;
  for (const std::string& word : runWords) {
    // Appended piece by piece: GCC 12 at -O2 warns (-Werror=restrict) on " " + std::string.
    extra += ' ';
    extra += ShellQuote(word);
  }
  // kineta makes the storage folder but not the folders it lies in.
  return "mkdir -p " + ShellQuote(folder) + " && printf " + ShellQuote(PrintfFormat(answers)) +
         " | " + ShellQuote(kineta) + " run --fast --storage " + ShellQuote(storageDir) + extra +
         " >/dev/null";
}

std::string PlanLine(const std::string& kineta, const std::string& folder, const LegJoint& joint,
                     const SweepCase& c, const std::vector<std::string>& runWords) {
  return SessionCommand(kineta, folder + "/" + CaseName(c),
                        DialogueAnswers(joint, c, kSessionFileName), runWords);
}

}  // namespace tools
