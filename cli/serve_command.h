#pragma once
// `kineta serve`: the web page of a storage folder's runs, without a robot,
// until SIGINT or SIGTERM. The folder is only read, never created.

#include "cli/run_options.h"

namespace platform {

// Returns kineta's exit status: 0 when ended by a signal, 1 when the folder
// or the address cannot be used.
int RunServe(const ServeOptions& options);

}  // namespace platform
