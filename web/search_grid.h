#pragma once
// A kept search as a heat map: one cell per gain set the search tried, not
// one per run. A set ran once per target and robot; its cell is the row of
// its worst run (the one that scored the set, and the one a click overlays)
// with the set's objective, the worst over its runs (null when one did not
// settle), and whether it met the limits. The best cell is the set the search
// chose when the map is of the search's own objective; of another objective,
// the smallest among the sets that met the limits (among all when none did).
// A set the search tried has no cell when its runs are not in the folder.

#include <nlohmann/json.hpp>
#include <vector>

#include "tuning/kept_search.h"
#include "web/runs_catalog.h"

namespace web {

struct SearchGrid {
  nlohmann::ordered_json cells = nlohmann::ordered_json::array();
  nlohmann::json best = nullptr;  // the best cell's run name
};

// `rows`: RunsCatalog::RowsJson(runs), each with its gains ("p", "i", "d").
SearchGrid SearchGridOf(const tools::KeptSearch& search, const std::vector<CatalogedRun>& runs,
                        const nlohmann::ordered_json& rows, tools::Objective objective);

}  // namespace web
