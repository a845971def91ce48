#pragma once
// What a save that was cut short leaves on the medium, and how kineta deals
// with it at start, before any module runs. A save goes through the steps of
// host/services/staged_replacement.h; a kill (of kineta, or of the machine)
// between any two of them leaves, beside the earlier file under its own name:
//   - a hidden temporary file ".NAME.PID-N.partial" whose bytes the journal
//     does not hold: the save was not complete, so it is rolled back (the
//     temporary file is removed; the earlier file never lost its name);
//   - such a file whose bytes the journal holds for NAME: the save was
//     complete and recorded, so it is finished (renamed over NAME, the earlier
//     file keeping its numbered second name, or getting one now);
//   - a second name "NAME.k" of the earlier file that no save went on to use:
//     removed (the file keeps NAME);
//   - a journal whose last line was cut: it gets its line feed, so the next
//     line is not glued to the broken one.
// Temporary files of a kineta process that still runs are left alone.

#include <string>

namespace tools {

struct SaveRecovery {
  int finished = 0;    // saves put in place
  int rolledBack = 0;  // temporary files and unused second names removed
  int failed = 0;      // leftovers that could not be dealt with (they stay hidden)
};

// Deals with what unfinished saves left in the storage folder `storageDir`,
// whose journal is JournalPathFor(storageDir).
SaveRecovery FinishUnfinishedSaves(const std::string& storageDir);

// The one line kineta prints on stderr about `recovery`, or "" when there was
// nothing to do.
std::string DescribeSaveRecovery(const SaveRecovery& recovery, const std::string& storageDir);

}  // namespace tools
