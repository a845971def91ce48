// Sweeps and the gain search on a described robot: every session, in process
// or from a plan line, simulates the file and the seed given, and a file that
// does not read is refused as `kineta run --robot` refuses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/cli_process.h"

namespace {

namespace fs = std::filesystem;

// A weaker servo than the built-in one: every step it takes looks different.
const char kWeakServo[] = "[servo]\nstall_torque = 0.3\n";

// The text after the command's own "kineta ...: " prefix.
std::string Message(const std::string& err) {
  const size_t colon = err.find(": ");
  return colon == std::string::npos ? err : err.substr(colon + 2);
}

TEST(SweepRobot, ABadDescriptionIsRefusedWithRunsOwnLineBeforeAnySession) {
  cli::CliFolder folder("sweep-robot-bad");
  std::ofstream(folder.Path() / "bad.toml") << "[leg]\nupper_mass = -1\n";
  const char* const commands[] = {
      "sweep --joint RFLEG_J1 --target 10",
      "sweep --joint RFLEG_J1 --target 10 --plan",
      "tune --joint RFLEG_J1 --targets 10",
  };
  for (const char* file : {"bad.toml", "no-such.toml"}) {
    const cli::Finished run = folder.Kineta(std::string("run --fast --robot ") + file);
    ASSERT_EQ(run.status, 2) << run.err;
    for (const char* command : commands) {
      const std::string line = std::string(command) + " --robot " + file;
      const cli::Finished f = folder.Kineta(line);
      EXPECT_EQ(f.status, 2) << line << "\n" << f.err;
      EXPECT_EQ(Message(f.err), Message(run.err)) << line;
      EXPECT_EQ(f.out, "") << line;
    }
  }
  EXPECT_FALSE(fs::exists(folder.Path() / "sweep")) << "a plan was started";
}

TEST(SweepRobot, BadRobotWordsGetOneClearLine) {
  struct BadUse {
    const char* arguments;
    const char* says;
  };
  const BadUse cases[] = {
      {"sweep --joint RFLEG_J1 --target 10 --robot", "--robot needs a robot description file"},
      {"sweep --joint RFLEG_J1 --target 10 --seed -1", "--seed needs a whole number"},
      {"tune --joint RFLEG_J1 --targets 10 --robot=", "--robot needs a robot description file"},
      {"tune --joint RFLEG_J1 --targets 10 --seed=x", "--seed needs a whole number"},
  };
  cli::CliFolder folder("sweep-robot-words");
  for (const BadUse& c : cases) {
    const cli::Finished f = folder.Kineta(c.arguments);
    EXPECT_EQ(f.status, 2) << c.arguments << "\n" << f.err;
    EXPECT_NE(f.err.find(c.says), std::string::npos) << c.arguments << "\n" << f.err;
    EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << c.arguments << "\n" << f.err;
  }
}

TEST(SweepRobot, InProcessAndPlannedSessionsSimulateTheDescribedRobotAndSeed) {
  cli::CliFolder folder("sweep-robot-plan");
  // A folder name a shell would split and expand if a plan line left it unquoted.
  const fs::path robotFolder = folder.Path() / "robot files $HOME";
  fs::create_directories(robotFolder);
  std::ofstream(robotFolder / "weak.toml") << kWeakServo;
  const std::string lists = "--joint RFLEG_J1 --p 16,64 --target 30 --format csv";
  const std::string robot = " --robot 'robot files $HOME/weak.toml'";
  const cli::Finished builtIn = folder.Kineta("sweep " + lists);
  const cli::Finished described = folder.Kineta("sweep " + lists + robot + " --seed 7");
  const cli::Finished otherSeed = folder.Kineta("sweep " + lists + robot + " --seed 8");
  for (const cli::Finished* f : {&builtIn, &described, &otherSeed})
    ASSERT_EQ(f->status, 0) << f->err;
  EXPECT_NE(described.out, builtIn.out) << "the sessions ran on the built-in robot";
  EXPECT_NE(described.out, otherSeed.out) << "the sessions ignored the seed";

  const cli::Finished plan = folder.Kineta("sweep " + lists + robot + " --seed 7 --plan");
  ASSERT_EQ(plan.status, 0) << plan.err;
  const std::string words =
      " '--robot' '" + (robotFolder / "weak.toml").string() + "' '--seed' '7' >/dev/null\n";
  EXPECT_NE(plan.out.find(words), std::string::npos) << plan.out;
  std::ofstream(folder.Path() / "plan.txt") << plan.out;
  // Run from another folder: the lines must not lean on the one they were made in.
  fs::create_directories(folder.Path() / "elsewhere");
  const cli::Finished ran = folder.Shell("cd elsewhere && sh -e ../plan.txt");
  ASSERT_EQ(ran.status, 0) << ran.err;
  const cli::Finished collected = folder.Kineta("sweep --collect sweep --format csv");
  ASSERT_EQ(collected.status, 0) << collected.err;
  EXPECT_EQ(collected.out, described.out);
}

TEST(SweepRobot, TuneRunsOnTheDescribedRobotButComparesTheToolsDefaultGains) {
  cli::CliFolder folder("tune-robot");
  std::ofstream(folder.Path() / "weak.toml") << kWeakServo;
  const std::string tune = "tune --joint RFLEG_J1 --targets 30 --budget 9 --format json";
  const cli::Finished builtIn = folder.Kineta(tune);
  const cli::Finished described = folder.Kineta(tune + " --robot weak.toml");
  ASSERT_LE(builtIn.status, 3) << builtIn.err;
  ASSERT_LE(described.status, 3) << described.err;
  const nlohmann::json a = nlohmann::json::parse(builtIn.out);
  const nlohmann::json b = nlohmann::json::parse(described.out);
  for (const char* key : {"p", "i", "d"}) EXPECT_EQ(b["defaults"][key], a["defaults"][key]) << key;
  EXPECT_NE(b["defaults"]["runs"], a["defaults"]["runs"])
      << "the defaults ran on the built-in robot";
}

}  // namespace
