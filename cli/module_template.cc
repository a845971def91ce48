/*
 * Makes a new module's files from the embedded template texts. TemplateFilesFor picks the table
 * entries of one template and passes both the path and the text of each through
 * RenameTemplateText, with the spellings NamesOf derived from the module's name. None of these
 * steps checks the name again, so a caller runs WhyNotAModuleName first. Nothing here touches the
 * disk; the result is held in memory.
 */
#include "cli/module_template.h"

#include <algorithm>
#include <cctype>

#include "cli/module_template_files.h"

namespace platform {
namespace {

// Targets CMake keeps for itself: a module of such a name would not configure.
constexpr const char* kReservedTargets[] = {
    "all",     "clean",          "depend",        "edit_cache",
    "help",    "install",        "install_strip", "list_install_components",
    "package", "package_source", "rebuild_cache", "test",
};

// The cast is needed because the cctype functions are undefined for negative values, which a plain
// char holding a non-ASCII byte can have.
bool IsLetter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsUpper(char c) {
  return std::isupper(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string WhyNotAModuleName(const std::string& name) {
  if (name.empty()) return "it is empty";
  if (!IsLetter(name[0])) return "it must start with a letter";
  if (!std::all_of(name.begin(), name.end(), IsNameCharacter))
    return "it may hold only letters, digits and '_'";
  if (name.size() > kLongestModuleName)
    return "it is longer than " + std::to_string(kLongestModuleName) + " characters";
  // The comparison is exact: "test" is refused, "Test" is accepted.
  for (const char* reserved : kReservedTargets) {
    if (name == reserved) return "CMake keeps that name for a target of its own";
  }
  return "";
}

ModuleNames NamesOf(const std::string& name) {
  ModuleNames names;
  names.name = name;
  bool startOfWord = true;
  // Underscores only mark where a word starts and are dropped: "leg_2_test" becomes "Leg2Test",
  // then "leg2Test". Letters inside a word keep their case.
  for (const char c : name) {
    if (c == '_') {
      startOfWord = true;
      continue;
    }
    names.upperCamel +=
        startOfWord ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    startOfWord = false;
  }
  names.lowerCamel = names.upperCamel;
  if (!names.lowerCamel.empty()) {
    names.lowerCamel[0] =
        static_cast<char>(std::tolower(static_cast<unsigned char>(names.lowerCamel[0])));
  }
  return names;
}

std::string RenameTemplateText(const std::string& text, const ModuleNames& names) {
  static constexpr std::string_view kUpper = "Hello";
  static constexpr std::string_view kLower = "hello";
  std::string renamed;
  renamed.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Only the template's text is scanned, not what was put in, so a module named "hello2" is not
    // renamed a second time.
    const std::string_view rest = std::string_view(text).substr(i);
    if (rest.starts_with(kUpper)) {
      renamed += names.upperCamel;
      i += kUpper.size();
    } else if (rest.starts_with(kLower)) {
      // The size test keeps a "hello" at the very end of the text from reading past it; that one
      // becomes the name as given.
      const bool beforeUpper = rest.size() > kLower.size() && IsUpper(rest[kLower.size()]);
      renamed += beforeUpper ? names.lowerCamel : names.name;
      i += kLower.size();
    } else {
      renamed += text[i++];
    }
  }
  return renamed;
}

std::vector<RenamedFile> TemplateFilesFor(const std::string& templateName,
                                          const ModuleNames& names) {
  std::vector<RenamedFile> files;
  for (int i = 0; i < kTemplateFileCount; ++i) {
    const TemplateFile& file = kTemplateFiles[i];
    if (templateName != file.templateName) continue;
    files.push_back({RenameTemplateText(file.path, names), RenameTemplateText(file.text, names)});
  }
  std::sort(files.begin(), files.end(),
            [](const RenamedFile& a, const RenamedFile& b) { return a.path < b.path; });
  return files;
}

std::vector<std::string> TemplateNames() {
  return {"hello", "channel"};
}

}  // namespace platform
