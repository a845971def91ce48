#pragma once
// `kineta tune`: searches the gain words of one joint for the gains whose
// worst case over several step targets best meets the objective while every
// target meets every limit. argv[0] is the subcommand's name.
// Exit status: 0 gains met every limit, 3 none did (the closest is shown),
// 1 sessions failed, 2 bad usage, 130 interrupted.

namespace tools {

int RunTuneCommand(int argc, char** argv);

}  // namespace tools
