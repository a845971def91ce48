#pragma once
// Sessions' data files and journal lines kept in a results folder, as a kept
// sweep or search has them: DIR/KINETA/MW/DATA/P/NAME and DIR.journal, so that
// analyze, plot and the workbench's heat map read them. A kept run is on the
// medium before the caller reports its row, whenever the machine stops after:
//   1. the bytes go under a hidden name in the data folder, are flushed, and
//      the folder is flushed (each folder made for it, in its parent too);
//   2. the hidden name is renamed to NAME and the folder flushed again;
//   3. the journal line is appended and flushed (a journal made for it, in
//      its folder too).
// A stop before 2 leaves no NAME (a hidden name the heat map skips); between
// 2 and 3 a file without its line, whose gains the heat map reads from its
// case name. A journal line never names a file that is not whole.

#include <functional>
#include <string>

#include "tuning/case_runner.h"

namespace tools {

class KeptResults {
 public:
  explicit KeptResults(std::string folder);

  const std::string& Folder() const { return folder_; }
  // The kept data file of case `name`.
  std::string DataFile(const std::string& name) const;

  // Keeps `result`'s data file as its row's file name and journals it with
  // the row's context; false with `error` when any step failed (what was
  // done of it is as after a stop at that step).
  [[nodiscard]] bool Keep(const CaseResult& result, std::string* error);

  // Called after each step is on the medium: "sealed", "named", "journaled".
  using StepWatch = std::function<void(const char* step)>;
  void WatchSteps(StepWatch watch) { watch_ = std::move(watch); }

 private:
  [[nodiscard]] bool MakeDataFolder(std::string* error);
  [[nodiscard]] bool PlaceDataFile(const std::string& from, const std::string& name,
                                   std::string* error);
  [[nodiscard]] bool Journal(const CaseResult& result, const std::string& kept, std::string* error);
  void Reached(const char* step) const {
    if (watch_) watch_(step);
  }

  std::string folder_;
  StepWatch watch_;
  bool dataFolderMade_ = false;
};

}  // namespace tools
