#pragma once
// `kineta sweep`: one fast session per (gains, target), a table of their
// metrics sorted by the objective; `--plan` prints the sessions as shell
// commands for a batch engine, `--collect DIR` builds the table from what
// they left. argv[0] is the subcommand's name.
// Exit status: 0 success, 1 a session failed (the others are still shown),
// 2 bad usage, 130 interrupted.

namespace tools {

int RunSweepCommand(int argc, char** argv);

}  // namespace tools
