#pragma once
// Grids of step tests to draw as heat maps: each a folder as `kineta sweep
// --keep DIR` leaves it (DIR/KINETA/MW/DATA/P/p16_i4_d1_t30 ... and
// DIR.journal), found in the results folder: every such folder in it by its
// name, and the results folder itself when it is one (by its own name). The
// page's grids are kept there the same way. Read afresh on each request.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tuning/objective.h"
#include "web/runs_catalog.h"

namespace web {

class GridResults {
 public:
  explicit GridResults(std::string resultsDir);

  const std::string& Folder() const { return resultsDir_; }
  // The grids there, by name, sorted.
  std::vector<std::string> Names() const;
  // Whether a grid or anything else has this name in the results folder.
  [[nodiscard]] bool Taken(const std::string& name) const;

  // [{"name", "cells", "joint"}...]
  nlohmann::json ListJson() const;
  // {"name", "objective", "objective_column", "objective_unit", "best",
  //  "cells": [{<a run's row as /api/runs gives it>, "objective"}...]}; false
  // when there is no grid of that name. A cell whose journal line is missing
  // takes its gains and target from its case name.
  [[nodiscard]] bool GridJson(const std::string& name, tools::Objective objective,
                              nlohmann::ordered_json* grid) const;
  // One cell's run, as /api/runs/NAME gives one.
  [[nodiscard]] bool FindRun(const std::string& grid, const std::string& run,
                             CatalogedRun* found) const;

 private:
  // The storage folder of grid `name`; false when there is none.
  [[nodiscard]] bool GridFolder(const std::string& name, std::string* folder) const;

  std::string resultsDir_;
};

}  // namespace web
