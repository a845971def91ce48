#pragma once
// kineta's version, as the run journal records it and `kineta --version`
// prints it: the project's version and the commit it was built from.

namespace platform {

const char* KinetaVersion();

}  // namespace platform
