#pragma once
// A module template renamed for a module of one's own. The templates are the
// module "hello": its class HelloModule (HelloSender, ...), its object
// helloModule, its target and files hello..., its service names Hello.....
// Renaming maps "Hello" to the name in upper camel case, "hello" before an
// upper-case letter to it in lower camel case, and every other "hello" to the
// name as given.

#include <string>
#include <vector>

namespace platform {

struct ModuleNames {
  std::string name;        // as given: "arm_probe" (target, executable, files)
  std::string upperCamel;  // "ArmProbe" (class, service names)
  std::string lowerCamel;  // "armProbe" (the module's object)
};

// The longest module name: its service names must stay far within theirs.
inline constexpr size_t kLongestModuleName = 40;

// Empty when `name` can name a module, else why not, in a few words that
// follow "'NAME' is not a module name: ".
std::string WhyNotAModuleName(const std::string& name);

ModuleNames NamesOf(const std::string& name);

std::string RenameTemplateText(const std::string& text, const ModuleNames& names);

struct RenamedFile {
  std::string path;  // within the module's folder
  std::string text;
};

// The files of template `templateName` for the module `names`, sorted by path;
// empty when there is no such template.
std::vector<RenamedFile> TemplateFilesFor(const std::string& templateName,
                                          const ModuleNames& names);

// The templates there are, in the order `--help` lists them.
std::vector<std::string> TemplateNames();

}  // namespace platform
