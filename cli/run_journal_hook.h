#pragma once
// The run journal beside the storage folder (DIR.journal): every data file a
// module closes on the medium gets one line with the joint, gains and target
// of the last step command the robot played, so that `kineta analyze` and
// `kineta plot` can label each run without any bookkeeping by the operator.

#include <string>

#include "analysis/run_journal.h"
#include "cli/robot_options.h"
#include "host/kernel/system_object.h"

namespace platform {

// Hooks the journal into the file service; does nothing if the file service or
// the robot is missing. `storageDir` is the storage folder's absolute path;
// `origin` goes on every line the session writes.
void AttachRunJournal(SystemObjectList& objects, const std::string& storageDir,
                      const tools::RunOrigin& origin = {});

// Where the session's runs come from: the robot description `options` name
// (its absolute path and its content's digest, or the built-in robot), the
// seed, the physics backend and kineta's version.
tools::RunOrigin OriginOf(const RobotOptions& options);

}  // namespace platform
