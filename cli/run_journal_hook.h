#pragma once
// The run journal beside the storage folder (DIR.journal): every data file a
// module closes on the medium gets one line with the joint, gains and target
// of the last step command the robot played, so that `kineta analyze` and
// `kineta plot` can label each run without any bookkeeping by the operator.

#include <string>

#include "host/kernel/system_object.h"

namespace platform {

// Hooks the journal into the file service; does nothing if the file service or
// the robot is missing. `storageDir` is the storage folder's absolute path.
void AttachRunJournal(SystemObjectList& objects, const std::string& storageDir);

}  // namespace platform
