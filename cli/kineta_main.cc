// kineta: the simulated robot and its tools.

#include <cstdio>

#include "cli/new_module_command.h"
#include "cli/probe_command.h"
#include "cli/robot_options.h"
#include "cli/run_command.h"
#include "cli/run_options.h"
#include "cli/serve_command.h"
#include "cli/sweep_command.h"
#include "cli/tool_commands.h"
#include "cli/tune_command.h"

namespace {

// Parses the command line once and hands control to the chosen command, whose return value becomes
// the exit status. Help, the robot and the server are handled in main; the other tools go through
// RunTool, which shifts argc and argv so that the tool finds its own name first. For kineta sweep
// --p 8, argc is 4 and `first` is 2, so the tool gets 3 words: sweep, --p and 8.
int RunTool(platform::Command command, int argc, char** argv, int first) {
  // The tool commands take their own name as argv[0].
  const int toolArgc = argc - first + 1;
  char** toolArgv = argv + first - 1;
  switch (command) {
    case platform::Command::kAnalyze:
      return tools::RunAnalyzeCommand(toolArgc, toolArgv);
    case platform::Command::kSweep:
      return tools::RunSweepCommand(toolArgc, toolArgv);
    case platform::Command::kTune:
      return tools::RunTuneCommand(toolArgc, toolArgv);
    case platform::Command::kNewModule:
      return platform::RunNewModuleCommand(toolArgc, toolArgv);
    case platform::Command::kProbe:
      return tools::RunProbeCommand(toolArgc, toolArgv);
    // Only kPlot is left here, since main passes no other command on.
    default:
      return tools::RunPlotCommand(toolArgc, toolArgv);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const platform::ParsedCommandLine parsed = platform::ParseCommandLine(argc, argv);
  switch (parsed.command) {
    case platform::Command::kHelp:
      std::fputs(platform::UsageText(), stdout);
      return 0;
    case platform::Command::kRun:
      return platform::RunRobot(parsed.run);
    case platform::Command::kServe:
      return platform::RunServe(parsed.serve);
    case platform::Command::kRobot:
      // The same shift as in RunTool, so argv[0] is the word before the first tool argument.
      return platform::RunRobotCommand(argc - parsed.firstToolArgument + 1,
                                       argv + parsed.firstToolArgument - 1);
    case platform::Command::kAnalyze:
    case platform::Command::kPlot:
    case platform::Command::kSweep:
    case platform::Command::kTune:
    case platform::Command::kNewModule:
    case platform::Command::kProbe:
      return RunTool(parsed.command, argc, argv, parsed.firstToolArgument);
    case platform::Command::kBad:
    // An unlisted command ends like a bad one: a line on stderr and exit status 2.
    default:
      std::fprintf(stderr, "kineta: %s (see kineta --help)\n", parsed.error.c_str());
      return 2;
  }
}
