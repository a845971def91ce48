#pragma once
// The command line of `kineta`: which command, and for `run` its options.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/robot_options.h"
#include "web/web_address.h"

namespace platform {

struct RunOptions {
  bool fast = false;
  std::string storageDir = "storage";
  std::string connectFile;  // empty: the built-in connection table
  // Robot times (microseconds since boot) of restarts: Halt, then Launch to every module.
  std::vector<uint64_t> restartAtMicros;
  std::vector<std::string> modules;
  // --cpu N: the one CPU kineta and its modules keep to; -1: none named (a fast
  // session then keeps to the CPU it started on, a real-time one to none).
  int cpu = -1;
  // --web: the live page's address; none without it.
  std::optional<web::WebAddress> web;
  std::vector<std::string> webHosts;  // --web-host, lower case
  bool webReadOnly = false;           // --web-readonly: the page starts no tests
  std::string resultsDir;             // --results DIR: the page's grids; empty: STORAGE.grids
  RobotOptions robot;                 // --robot FILE, --seed N
};

// `kineta serve`: the web page of a storage folder's runs, without a live
// robot; the tests it starts run on the robot its options name.
struct ServeOptions {
  std::string storageDir = "storage";
  web::WebAddress web;
  std::vector<std::string> webHosts;
  bool webReadOnly = false;
  std::string resultsDir;
  RobotOptions robot;
};

enum class Command {
  kRun,
  kServe,
  kHelp,
  kAnalyze,
  kPlot,
  kSweep,
  kTune,
  kProbe,
  kRobot,
  kNewModule,
  kBad
};

struct ParsedCommandLine {
  Command command = Command::kBad;
  RunOptions run;
  ServeOptions serve;
  std::string error;  // one line, for kBad
  int firstToolArgument =
      0;  // analyze/plot/sweep/tune/probe/robot/new-module: index of their first own argument
};

// The module run when none is named.
inline constexpr const char* kDefaultModule = "limb_trainer";

ParsedCommandLine ParseCommandLine(int argc, char** argv);

const char* UsageText();

}  // namespace platform
