#pragma once
// `kineta new-module [--template NAME] MODULE [DIR]`: writes a module's folder
// from a template (cli/module_template.h), to be built against the installed
// kit. DIR (default: MODULE) must not exist yet; it is made, and removed again
// if a file cannot be written, so a failure leaves nothing behind.
// argv[0] is the subcommand's name. Exit status: 0 written, 1 the folder could
// not be made or written, 2 bad usage (a bad name, an existing folder).

namespace platform {

int RunNewModuleCommand(int argc, char** argv);

}  // namespace platform
