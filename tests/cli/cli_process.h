#pragma once
// Runs a kineta command line in a folder of its own through /bin/sh and keeps
// what it printed, for tests that use kineta as its users do.

#include <filesystem>
#include <string>

namespace cli {

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

class CliFolder {
 public:
  explicit CliFolder(const std::string& name);
  ~CliFolder();
  CliFolder(const CliFolder&) = delete;
  CliFolder& operator=(const CliFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // `command` is a shell command line run in the folder; "$KINETA" names kineta.
  Finished Shell(const std::string& command) const;
  // `kineta ARGUMENTS` with stdin from /dev/null.
  Finished Kineta(const std::string& arguments) const;

 private:
  std::filesystem::path path_;
};

std::string Slurp(const std::filesystem::path& path);

}  // namespace cli
