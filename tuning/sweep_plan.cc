#include "tuning/sweep_plan.h"

#include "analysis/printable_text.h"
#include "tuning/shell_quote.h"

namespace tools {
namespace {

// The answers as a printf format: each line feed written \n, so the whole
// dialogue is one quoted word. The answers hold only digits, signs and
// letters, nothing printf would read as a directive.
std::string PrintfFormat(const std::string& answers) {
  std::string format;
  for (char ch : answers) {
    if (ch == '\n') {
      format += "\\n";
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

std::string PlanLine(const std::string& kineta, const std::string& folder, const LegJoint& joint,
                     const SweepCase& c, const std::vector<std::string>& runWords) {
  const std::string storage = folder + "/" + CaseName(c);
  std::string extra;
  for (const std::string& word : runWords) {
    // Appended piece by piece: GCC 12 at -O2 warns (-Werror=restrict) on " " + std::string.
    extra += ' ';
    extra += ShellQuote(word);
  }
  // kineta makes the storage folder but not the folders it lies in.
  return "mkdir -p " + ShellQuote(folder) + " && printf " +
         ShellQuote(PrintfFormat(DialogueAnswers(joint, c, kSessionFileName))) + " | " +
         ShellQuote(kineta) + " run --fast --storage " + ShellQuote(storage) + extra +
         " >/dev/null";
}

}  // namespace tools
