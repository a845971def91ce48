/*
 * Creates a module's folder on disk from a template and prints the commands that build and run it.
 * ParseArguments settles the template, name and folder before anything is touched.
 * RunNewModuleCommand then renders the files in memory, makes the folder and writes them one by
 * one. It records each path before writing it, so that RemoveWritten can undo a run that fails
 * halfway. Messages go out through Refuse or Fail, which also supply the exit status.
 */
#include "cli/new_module_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/module_template.h"
#include "cli/web_page.h"

namespace platform {
namespace {

constexpr const char* kUsage = "usage: kineta new-module [--template hello|channel] NAME [DIR]\n";
constexpr const char* kHelp =
    "Writes the folder DIR (default: NAME, which must not exist yet) with a module\n"
    "NAME to build against the installed kit: CMakeLists.txt, the source and a README.\n"
    "  NAME             a letter, then letters, digits or '_' (at most 40)\n"
    "  --template hello one module that prints a joint's angle from the sensor\n"
    "                   channel every 0.5 s for 2 s, then powers the robot off (default)\n"
    "  --template channel\n"
    "                   two modules, NAME_sender and NAME_receiver, that talk on a\n"
    "                   channel of their own, and the connection table that joins them\n";

struct NewModuleOptions {
  std::string templateName = "hello";
  std::string name;
  std::string dir;
};

// For what the user can correct on the command line; the status 2 sets it apart from Fail, which
// reports a system error with 1.
int Refuse(const std::string& line) {
  std::fprintf(stderr, "kineta new-module: %s\n", line.c_str());
  return 2;
}

int Fail(const std::string& line) {
  std::fprintf(stderr, "kineta new-module: %s\n", line.c_str());
  return 1;
}

bool IsTemplate(const std::string& name) {
  for (const std::string& known : TemplateNames()) {
    if (name == known) return true;
  }
  return false;
}

// Empty on success, else the refusal.
std::string ParseArguments(int argc, char** argv, NewModuleOptions& options) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--template" || word.starts_with("--template=")) {
      std::string value;
      // "--template=channel" carries its value after the '='. "--template=" alone, or "--template"
      // as the last word, leaves the value empty, and IsTemplate refuses it.
      if (word.size() > std::strlen("--template")) {
        value = std::string(word.substr(std::strlen("--template=")));
      } else if (i + 1 < argc) {
        value = argv[++i];
      }
      if (!IsTemplate(value)) return "--template needs hello or channel";
      // When the option is repeated, the last value wins.
      options.templateName = value;
    } else if (word.size() > 1 && word[0] == '-') {
      return "unknown option '" + std::string(word) + "'";
    } else {
      words.emplace_back(word);
    }
  }
  if (words.empty()) return "needs the module's NAME";
  if (words.size() > 2) return "takes a NAME and at most one DIR";
  options.name = words[0];
  options.dir = words.size() == 2 ? words[1] : words[0];
  // "hello/" names the folder hello; the files are then "hello/x", not "hello//x".
  while (options.dir.size() > 1 && options.dir.back() == '/') options.dir.pop_back();
  const std::string why = WhyNotAModuleName(options.name);
  if (!why.empty()) return "'" + options.name + "' is not a module name: " + why;
  if (options.dir.empty()) return "DIR is empty";
  return "";
}

// Creates `path` and writes all of `text`. On failure `error` holds the system's reason, and a
// partly written file may remain for the caller to remove.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error) {
  // O_EXCL makes the open fail if anything is already at the path, a symbolic link included, so no
  // existing file is overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  size_t written = 0;
  while (written < text.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from what was written; one
    // interrupted by a signal before writing anything is repeated.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so EIO stands in for a reason.
      error = std::strerror(n < 0 ? errno : EIO);
      (void)::close(fd);
      return false;
    }
    written += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts as well.
  if (::close(fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

// Only what this command made: the files it wrote, then the folder.
void RemoveWritten(const std::string& dir, const std::vector<std::string>& written) {
  // The files go first because rmdir removes only an empty folder; if something else has been put
  // there, the folder stays.
  for (const std::string& path : written) (void)::unlink(path.c_str());
  (void)::rmdir(dir.c_str());
}

// The prefix kineta is installed in, when the kit is there (bin/.. holding the
// package); empty for a kineta run from its build tree.
std::string KitPrefix() {
  std::error_code error;
  // The path is made canonical so that the printed prefix has no "..": "/opt/kit/bin/.." becomes
  // "/opt/kit".
  const std::filesystem::path prefix =
      std::filesystem::weakly_canonical(std::filesystem::path(ExecutableDir()) / "..", error);
  if (error) return "";
  for (const char* lib : {"lib", "lib64"}) {
    if (std::filesystem::exists(prefix / lib / "cmake/Kineta/KinetaConfig.cmake", error)) {
      return prefix.string();
    }
  }
  return "";
}

void PrintNextSteps(const NewModuleOptions& options, const std::vector<RenamedFile>& files) {
  std::printf("kineta: wrote %s in %s/:\n",
              options.templateName == "hello" ? "the module" : "the modules", options.dir.c_str());
  for (const RenamedFile& file : files) std::printf("  %s\n", file.path.c_str());
  const std::string prefix = KitPrefix();
  std::printf("build and run it:\n  cd %s\n", options.dir.c_str());
  // Without an installed kit the command shows DIR as a placeholder, and the '#' makes the shell
  // ignore the hint after it.
  std::printf("  cmake -S . -B build -DCMAKE_PREFIX_PATH=%s\n",
              prefix.empty() ? "DIR  # the kit's prefix: make install PREFIX=DIR" : prefix.c_str());
  std::printf("  cmake --build build\n");
  if (options.templateName == "hello") {
    std::printf("  kineta run --fast ./build/%s\n", options.name.c_str());
  } else {
    std::printf(
        "  kineta run --fast --connect connections.txt ./build/%s_sender ./build/%s_receiver\n",
        options.name.c_str(), options.name.c_str());
  }
}

}  // namespace

int RunNewModuleCommand(int argc, char** argv) {
  // Help is given only when it is the sole argument; next to other words, "--help" reaches
  // ParseArguments and is refused as an unknown option.
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  NewModuleOptions options;
  const std::string refusal = ParseArguments(argc, argv, options);
  if (!refusal.empty()) {
    std::fputs(kUsage, stderr);
    return Refuse(refusal);
  }
  const std::vector<RenamedFile> files =
      TemplateFilesFor(options.templateName, NamesOf(options.name));
  // mkdir both tests for the folder and makes it, so no other process can create it in between. It
  // makes one level only: for "a/b", "a" must already exist.
  if (::mkdir(options.dir.c_str(), 0755) != 0) {
    if (errno == EEXIST) return Refuse(options.dir + " already exists; nothing written");
    return Fail("cannot make " + options.dir + ": " + std::strerror(errno));
  }
  std::vector<std::string> written;
  for (const RenamedFile& file : files) {
    const std::string path = options.dir + "/" + file.path;
    std::string error;
    written.push_back(path);  // a file cut short is removed too
    if (!WriteWholeFile(path, file.text, error)) {
      RemoveWritten(options.dir, written);
      return Fail("cannot write " + path + ": " + error + "; nothing left behind");
    }
  }
  PrintNextSteps(options, files);
  return 0;
}

}  // namespace platform
