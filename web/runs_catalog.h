#pragma once
// The runs of a storage folder as the web page lists them: every data file of
// the data folder with its journal label and the step metrics of `kineta
// analyze`, read afresh on each request (the folder is the only truth; a
// session may add files at any time). Files are read through the confined
// folder: a symlink or anything but a regular file is skipped.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/metrics_report.h"
#include "analysis/run_journal.h"

namespace web {

struct CatalogedRun {
  std::string name;  // the file's name in the data folder
  tools::AnalyzedRun analyzed;
  std::vector<tools::StepFrame> frames;
  // When the file was last written, UTC to the millisecond ("2027-01-01T05:59:11.123Z"):
  // the page lists the newest run first, and several runs can land in one second.
  std::string savedAt;
};

class RunsCatalog {
 public:
  // `storageDir`: the folder that stands for the medium.
  explicit RunsCatalog(std::string storageDir);

  // Every readable data file, by name; files that are not data files are left out.
  std::vector<CatalogedRun> List() const;
  // One data file; false when it is not one.
  [[nodiscard]] bool Find(const std::string& name, CatalogedRun* run) const;

  // [{"name", <analyze's JSON columns, in its order>, "robot", "saved_at"}...]
  nlohmann::ordered_json ListJson() const;
  // The same rows for runs already listed.
  static nlohmann::ordered_json RowsJson(const std::vector<CatalogedRun>& runs);
  // {"name", "run" (the journal's label, "" without), "verdict", "onset_ms",
  //  "final_deg", "band_deg", "overshoot_pct", "settling_ms", "has_shape",
  //  "rise_start_ms", "rise_end_ms", "peak_ms", "peak_deg" (the marks a chart
  //  draws; -1 where the verdict has none), "start_deg", "target_deg", "frame_ms",
  //  "measured": [...], "reference": [...], "pwm": [...]}
  static nlohmann::json RunJson(const CatalogedRun& run);
  // The table as `kineta analyze --format csv` gives it.
  std::string ListCsv() const;

  // The raw bytes of a data file or the journal, for download.
  [[nodiscard]] bool ReadDataFile(const std::string& name, std::string* bytes) const;
  [[nodiscard]] bool ReadJournal(std::string* bytes) const;

  const std::string& JournalPath() const { return journalPath_; }

 private:
  [[nodiscard]] bool Load(const std::string& name, const std::vector<tools::JournalEntry>& journal,
                          CatalogedRun* run) const;

  std::string storageDir_;
  std::string dataFolder_;
  std::string journalPath_;
};

}  // namespace web
