/*
 * Answers the tune command with a notice on stderr and status 2.
 */
#include "tools/tune_command.h"

#include <cstdio>

namespace tools {

int RunTuneCommand(int, char**) {
  std::fprintf(stderr, "kineta tune: not built yet\n");
  return 2;
}

}  // namespace tools
