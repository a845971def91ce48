/*
 * Carries the robot options between a tool's ArgumentReader and the sessions it starts: they are
 * parsed by the same code as kineta run, checked once, and turned back into command-line words.
 */
#include "cli/robot_choice.h"

#include <filesystem>

namespace tools {

platform::OptionTaken TakeRobotChoice(ArgumentReader& args, platform::RobotOptions* options,
                                      std::string* error) {
  return args.Delegate([&](int argc, char** argv, int& index) {
    return platform::TakeRobotOption(argc, argv, index, *options, *error);
  });
}

bool CheckRobotChoice(platform::RobotOptions* options, std::string* error) {
  robot::RobotDescription description;
  // Read under the name the user gave, so the error names the file as they wrote it.
  if (!platform::LoadChosenRobot(*options, description, *error)) return false;
  if (options->descriptionFile.empty()) return true;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(options->descriptionFile, ec);
  // If the absolute path cannot be made, the path stays as the user gave it and the check still
  // succeeds, since the description was already read.
  if (!ec) options->descriptionFile = absolute.lexically_normal().string();
  return true;
}

std::vector<std::string> RobotRunWords(const platform::RobotOptions& options) {
  std::vector<std::string> words;
  if (!options.descriptionFile.empty())
    words.insert(words.end(), {"--robot", options.descriptionFile});
  // Comparing with a fresh RobotOptions keeps the default seed in one place.
  if (options.seed != platform::RobotOptions{}.seed) {
    words.insert(words.end(), {"--seed", std::to_string(options.seed)});
  }
  if (options.physics != robot::Physics::kJoints) {
    words.insert(words.end(), {"--physics", std::string(robot::PhysicsName(options.physics))});
  }
  return words;
}

}  // namespace tools
