#pragma once
// `kineta probe`: one fast session of the probe module with the test given
// on the command line answered to its dialogue, then the frequency response
// (or the relay's oscillation and suggested gains) of the file it saved.
// argv[0] is the subcommand's name.
// Exit status: 0 success, 1 the session or its file failed, 2 bad usage
// (nothing run), 130 interrupted.

namespace tools {

int RunProbeCommand(int argc, char** argv);

}  // namespace tools
