#include "cli/robot_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "sim/robot_description.h"

namespace platform {
namespace {

// The value of "--NAME VALUE" or "--NAME=VALUE"; false when `word` is not the
// option or its value is missing.
bool OptionValue(std::string_view name, int argc, char** argv, int& index, std::string& value,
                 bool& matched) {
  const std::string_view word = argv[index];
  matched = false;
  if (word == name) {
    matched = true;
    if (index + 1 >= argc || argv[index + 1][0] == '\0') return false;
    value = argv[++index];
    return true;
  }
  if (word.size() > name.size() && word.substr(0, name.size()) == name &&
      word[name.size()] == '=') {
    matched = true;
    value = std::string(word.substr(name.size() + 1));
    return !value.empty();
  }
  return false;
}

// Plain decimal digits, 0 to 2^64 − 1.
bool ParseSeed(const std::string& text, uint64_t& seed) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  seed = value;
  return true;
}

}  // namespace

OptionTaken TakeRobotOption(int argc, char** argv, int& index, RobotOptions& options,
                            std::string& error) {
  std::string value;
  bool matched = false;
  if (OptionValue("--robot", argc, argv, index, value, matched)) {
    options.descriptionFile = value;
    return OptionTaken::kTaken;
  }
  if (matched) {
    error = "--robot needs a robot description file";
    return OptionTaken::kBad;
  }
  if (OptionValue("--seed", argc, argv, index, value, matched) && ParseSeed(value, options.seed)) {
    return OptionTaken::kTaken;
  }
  if (matched) {
    error = "--seed needs a whole number from 0 to 18446744073709551615";
    return OptionTaken::kBad;
  }
  return OptionTaken::kNotMine;
}

namespace {

constexpr char kRobotUsage[] = "usage: kineta robot --defaults\n";
constexpr char kRobotHelp[] =
    "  --defaults      print the built-in robot description: TOML with a comment per\n"
    "                  key, the starting point of a file for kineta run --robot FILE\n"
    "  --help          this text\n";

}  // namespace

int RunRobotCommand(int argc, char** argv) {
  const std::string_view word = argc == 2 ? argv[1] : "";
  if (word == "--help" || word == "-h") {
    std::fputs(kRobotUsage, stdout);
    std::fputs(kRobotHelp, stdout);
    return 0;
  }
  if (word != "--defaults") {
    std::fputs(kRobotUsage, stderr);
    return 2;
  }
  const std::string_view text = robot::BuiltInDescriptionText();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace platform
