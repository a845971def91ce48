#pragma once
// What the page asks to run, read from a request body: one step test
// (POST /api/runs) or a P x D grid of them (POST /api/grids). Every value is
// checked by the same functions as `kineta sweep` checks its options, so the
// page refuses exactly what the command refuses; each bad field gets its own
// message, keyed by the field's name, and nothing is run.
//
//   {"joint": "RFLEG_J1", "p": 16, "i": 4, "d": 1, "target_deg": 30}
//   {"joint": "RFLEG_J1", "p": [8, 16, 32], "d": "0:4:+2", "i": 4, "target_deg": 30}
//
// A gain left out is the joint's own, as for the command. The tuning dialogue
// sets P, I and D only; "p_shift", "i_shift" and "d_shift" may be given, but
// only as the shifts the dialogue applies. A grid's lists are JSON arrays of
// whole numbers or a string in the command's list syntax.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tuning/leg_joint.h"
#include "tuning/sweep_case.h"

namespace web {

using FieldErrors = std::map<std::string, std::string>;

struct StepTest {
  const tools::LegJoint* joint = nullptr;
  tools::SweepCase test;
};

struct GridTest {
  const tools::LegJoint* joint = nullptr;
  std::vector<long> p;
  std::vector<long> d;
  long i = 0;
  long targetDeg = 0;
  size_t Cells() const { return p.size() * d.size(); }
};

// A grid's cells at most: each is a session of about a second on one CPU.
inline constexpr size_t kMostGridCells = 64;
// A body larger than this is no request of the page's.
inline constexpr size_t kLargestRunRequest = 4096;

// False with at least one entry in `errors` ("body" when it is no JSON object).
[[nodiscard]] bool ParseStepTest(std::string_view body, StepTest* step, FieldErrors* errors);
[[nodiscard]] bool ParseGridTest(std::string_view body, GridTest* grid, FieldErrors* errors);

}  // namespace web
