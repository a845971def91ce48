/*
 * Parses the options that choose a simulated robot, loads the robot they name, and runs the robot
 * command that prints a description or a body model. The parser looks at one word per call and
 * moves the caller's index past a separate value, so several command loops can share it. Printing
 * a model goes through the same parser and the same loader as a run, and so refuses the same
 * descriptions.
 */
#include "cli/robot_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "sim/body_model_text.h"
#include "sim/robot_description.h"
#include "sim/robot_description_reader.h"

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
    // Returning false with matched set tells the caller that the option is there but its value is
    // missing; an empty next argument counts as missing.
    if (index + 1 >= argc || argv[index + 1][0] == '\0') return false;
    value = argv[++index];
    return true;
  }
  // The '=' right behind the name keeps a longer option that merely begins with the same letters
  // from matching.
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
  // strtoull alone would skip leading spaces and accept a sign, turning "-1" into
  // 18446744073709551615.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // On overflow strtoull returns the largest value, which is also a valid seed, so only errno
  // tells them apart; it must be cleared first because success leaves it untouched.
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  seed = value;
  return true;
}

}  // namespace

// Tries each option in turn. Every OptionValue call resets matched, so the test after it speaks of
// that option alone: still set there, it means the value was missing or did not parse.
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
  // A value that ParseSeed refuses leaves options.seed unchanged and falls through to the error
  // below.
  if (OptionValue("--seed", argc, argv, index, value, matched) && ParseSeed(value, options.seed)) {
    return OptionTaken::kTaken;
  }
  if (matched) {
    error = "--seed needs a whole number from 0 to 18446744073709551615";
    return OptionTaken::kBad;
  }
  if (OptionValue("--physics", argc, argv, index, value, matched)) {
    if (const std::optional<robot::Physics> physics = robot::PhysicsNamed(value)) {
      options.physics = *physics;
      return OptionTaken::kTaken;
    }
  }
  if (matched) {
    error = "--physics needs joints, body or rig";
    return OptionTaken::kBad;
  }
  return OptionTaken::kNotMine;
}

namespace {

constexpr char kRobotUsage[] =
    "usage: kineta robot --defaults\n"
    "       kineta robot --mjcf [--robot FILE] [--physics body|rig]\n";
constexpr char kRobotHelp[] =
    "  --defaults      print the built-in robot description: TOML with a comment per\n"
    "                  key, the starting point of a file for kineta run --robot FILE\n"
    "  --mjcf          print the MJCF model --physics body (the default) or rig\n"
    "                  simulates, for opening it in other tools\n"
    "  --robot FILE    the model of this description instead of the built-in robot's\n"
    "  --help          this text\n";

void Complain(const std::string& line) {
  std::fprintf(stderr, "kineta robot: %s\n", line.c_str());
}

int PrintBodyModel(int argc, char** argv) {
  RobotOptions options;
  // The default of RobotOptions is the joints physics, which has no body to print; a --physics
  // option in the loop can still replace this choice.
  options.physics = robot::Physics::kBody;
  // argv[0] is "robot" and argv[1] is "--mjcf", so the options begin at 2.
  for (int index = 2; index < argc; ++index) {
    std::string error;
    const OptionTaken taken = TakeRobotOption(argc, argv, index, options, error);
    if (taken == OptionTaken::kBad) {
      Complain(error);
      return 2;
    }
    if (taken == OptionTaken::kNotMine) {
      std::fputs(kRobotUsage, stderr);
      return 2;
    }
  }
  if (options.physics == robot::Physics::kJoints) {
    Complain("--mjcf prints the model of the body: --physics body or rig");
    return 2;
  }
  robot::RobotDescription description;
  std::string error;
  if (!LoadChosenRobot(options, description, error)) {
    Complain(error);
    return 2;
  }
  const std::string text = robot::BodyModelText(description, options.physics);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace

// The built-in description is put in first and is the result when no file is named. On failure
// `description` may already be changed, so callers must go by the return value.
bool LoadChosenRobot(const RobotOptions& options, robot::RobotDescription& description,
                     std::string& error) {
  description = robot::DefaultRobotDescription();
  if (!options.descriptionFile.empty() &&
      !robot::LoadRobotDescription(options.descriptionFile, description, error)) {
    return false;
  }
  // The joints physics has no standing body, so a description that could not stand is still
  // accepted for it.
  if (options.physics == robot::Physics::kJoints) return true;
  const std::string why = robot::WhyBodyCannotStand(description);
  if (why.empty()) return true;
  const std::string file =
      options.descriptionFile.empty() ? "the built-in robot" : options.descriptionFile;
  error = file + ": " + why;
  return false;
}

int RunRobotCommand(int argc, char** argv) {
  const std::string_view word = argc >= 2 ? argv[1] : "";
  if (argc == 2 && (word == "--help" || word == "-h")) {
    std::fputs(kRobotUsage, stdout);
    std::fputs(kRobotHelp, stdout);
    return 0;
  }
  // This comes before the argument count is checked, because --mjcf takes further options while
  // --defaults must stand alone.
  if (word == "--mjcf") return PrintBodyModel(argc, argv);
  if (argc != 2 || word != "--defaults") {
    std::fputs(kRobotUsage, stderr);
    return 2;
  }
  const std::string_view text = robot::BuiltInDescriptionText();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace platform
