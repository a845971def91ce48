#pragma once
// A batch folder held against its manifest: which lines have a row, and for
// each that has none why not (never ran, failed with kineta's last line,
// ended without a status), so `--collect` names every line that is missing
// and `--resume` knows which lines to submit again.

#include <string>
#include <vector>

#include "tuning/batch_manifest.h"
#include "tuning/sweep_rows.h"

namespace tools {

struct ManifestCheck {
  std::vector<ManifestLine> missing;  // in the manifest's order
  // One line for each missing line ("NAME: never ran"), then collect's own
  // lines of what the manifest does not name.
  std::vector<std::string> problems;
};

// `rows` and `collectErrors` as CollectRows left them for `folder`;
// `batchQueued` when the scheduler still has tasks of the folder's batch.
ManifestCheck CheckAgainstManifest(const std::string& folder,
                                   const std::vector<ManifestLine>& manifest,
                                   const std::vector<SweepRow>& rows,
                                   const std::vector<std::string>& collectErrors,
                                   bool batchQueued = false);

}  // namespace tools
