/*
 * Runs each command as a script in a scratch folder and reads its output back from files there,
 * which the next run overwrites.
 */
#include "tests/cli/cli_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace cli {

namespace fs = std::filesystem;

CliFolder::CliFolder(const std::string& name) {
  path_ = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  // Process ids recur, so an earlier run may have left this folder.
  fs::remove_all(path_);
  fs::create_directories(path_);
  path_ = fs::canonical(path_);
}

CliFolder::~CliFolder() {
  // With an error code, a failed removal cannot throw from the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

Finished CliFolder::Shell(const std::string& command) const {
  // Kept in a file, the command's own quotes need no escaping below.
  std::ofstream(path_ / "command.sh") << command << "\n";
  const std::string line = "cd '" + path_.string() + "' && KINETA='" + KINETA_BIN_DIR +
                           "/kineta' timeout 250 sh command.sh > stdout.txt 2> stderr.txt";
  const int status = std::system(line.c_str());
  Finished f;
  // A command that timeout stops gives 124, not -1.
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  f.out = Slurp(path_ / "stdout.txt");
  f.err = Slurp(path_ / "stderr.txt");
  return f;
}

Finished CliFolder::Kineta(const std::string& arguments) const {
  return Shell("\"$KINETA\" " + arguments + " < /dev/null");
}

std::string Slurp(const fs::path& path) {
  // A file that cannot be opened reads as empty.
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace cli
