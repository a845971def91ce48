#pragma once
// `kineta serve`: the web page of a storage folder's runs, without a live
// robot, until SIGINT or SIGTERM. The folder is never created; a test started
// from the page adds its run to it.

#include "cli/run_options.h"

namespace platform {

// Returns kineta's exit status: 0 when ended by a signal, 1 when the folder
// or the address cannot be used.
int RunServe(const ServeOptions& options);

}  // namespace platform
