/*
 * Matches catalogued runs to the gain sets of a kept search by p, i and d, scores each set by its
 * worst run, and emits one cell per set that has runs. SearchGridOf first gathers run indices
 * under their gains, then walks the kept sets in the search's order, scoring each and tracking the
 * best. `runs` and `rows` are parallel: one index must mean the same run in both.
 */
#include "web/search_grid.h"

#include <map>
#include <optional>

namespace web {
namespace {

struct SetRuns {
  std::vector<size_t> runs;     // indices into the catalogue's runs
  std::optional<size_t> worst;  // the run that scores the set
  std::optional<double> value;  // its objective; none when a run did not settle
  bool unsettled = false;
};

bool GainsOfRow(const nlohmann::ordered_json& row, tools::Gains* gains) {
  const std::pair<const char*, int*> slots[] = {
      {"p", &gains->p}, {"i", &gains->i}, {"d", &gains->d}};
  for (const auto& [key, slot] : slots) {
    // May return with some gains already written, so the caller drops the row on false.
    if (!row.contains(key) || !row[key].is_number_integer()) return false;
    *slot = row[key].get<int>();
  }
  return true;
}

// Of a set's runs, the one with no objective first, else the largest.
void Score(SetRuns* set, const std::vector<CatalogedRun>& runs, tools::Objective objective) {
  for (size_t n : set->runs) {
    const std::optional<double> v = tools::ObjectiveValue(runs[n].analyzed.metrics, objective);
    if (!v) {
      // The first run without an objective stays the worst, whatever follows: values 3, none, 5
      // make the second run the worst and leave the set without a value.
      if (!set->unsettled) set->worst = n;
      set->unsettled = true;
      continue;
    }
    if (!set->unsettled && (!set->value || *v > *set->value)) {
      set->value = v;
      set->worst = n;
    }
  }
  if (set->unsettled) set->value.reset();
}

}  // namespace

SearchGrid SearchGridOf(const tools::KeptSearch& search, const std::vector<CatalogedRun>& runs,
                        const nlohmann::ordered_json& rows, tools::Objective objective) {
  std::map<tools::Gains, SetRuns> sets;
  // Seeding every tried set first lets the lookup below tell the search's runs from others.
  for (const tools::KeptSet& set : search.sets) sets[set.gains];
  for (size_t n = 0; n < runs.size() && n < rows.size(); ++n) {
    tools::Gains gains;
    if (!GainsOfRow(rows[n], &gains)) continue;
    const auto found = sets.find(gains);
    if (found != sets.end()) found->second.runs.push_back(n);  // else not the search's
  }
  SearchGrid grid;
  std::optional<double> bestValue;
  bool bestMet = false;
  for (const tools::KeptSet& kept : search.sets) {
    SetRuns& set = sets[kept.gains];
    if (set.runs.empty()) continue;
    Score(&set, runs, objective);
    const size_t worst = set.worst.value_or(set.runs.front());
    nlohmann::ordered_json cell = rows[worst];
    cell["objective"] = set.value ? nlohmann::json(*set.value) : nlohmann::json(nullptr);
    cell["met"] = kept.met;
    cell["runs"] = set.runs.size();
    const std::string name = runs[worst].name;
    // For another objective, a set that met the limits beats one that did not: 9 met replaces 4
    // unmet, and then only a smaller met value replaces 9.
    if (objective == search.objective) {
      if (kept.gains == search.best) grid.best = name;
    } else if (set.value && (bestValue == std::nullopt || (kept.met && !bestMet) ||
                             (kept.met == bestMet && *set.value < *bestValue))) {
      grid.best = name;
      bestValue = set.value;
      bestMet = kept.met;
    }
    grid.cells.push_back(std::move(cell));
  }
  return grid;
}

}  // namespace web
