#pragma once
// `kineta analyze` and `kineta plot`. argv[0] is the subcommand's name.
// Exit status: 0 success, 1 a file could not be read or plotted, 2 bad usage.

namespace tools {

int RunAnalyzeCommand(int argc, char** argv);
int RunPlotCommand(int argc, char** argv);

}  // namespace tools
