#pragma once
// Where `kineta analyze` and `kineta plot` read a data file named on their
// command line. The `saved` line of a session gives a run by its bare name
// (`step30`), and that run lies in the storage folder, not where the user
// stands, so a bare name that is not a file here is looked up there.

#include <string>

namespace tools {

// "DIR/KINETA/MW/DATA/P": the folder of the medium's data files in the
// storage folder DIR.
std::string StorageDataFolder(const std::string& storageDir);

// The path to read for `argument`: the argument as given when something of
// that name exists or it holds a '/', else the run of that name in
// `storageDir`'s data folder when it is there. False, with `error` naming both
// places looked in, for a bare name found in neither.
bool FindDataFile(const std::string& argument, const std::string& storageDir, std::string* path,
                  std::string* error);

}  // namespace tools
