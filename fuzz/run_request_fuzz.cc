// What the page sends to start a test: any bytes as the body of a step test
// and of a grid. Whatever is accepted must be a test the command line would
// run (a leg joint, 16-bit gain words, a target within the joint's range, a
// grid within its bound); whatever is refused must name at least one field,
// with messages of printable text only (they are shown beside the form).
// The token and cookie readers take the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tuning/case_values.h"
#include "web/access_token.h"
#include "web/run_request.h"

namespace {

void CheckMessages(const web::FieldErrors& errors) {
  if (errors.empty()) std::abort();
  for (const auto& [field, message] : errors) {
    if (field.empty() || message.empty()) std::abort();
    for (const unsigned char c : field + message) {
      if (c < 0x20 || c == 0x7f) std::abort();
    }
  }
}

bool GainWord(long value) {
  return value >= 0 && value <= tools::kMaxGainWord;
}

void CheckStep(std::string_view body) {
  web::StepTest step;
  web::FieldErrors errors;
  if (!web::ParseStepTest(body, &step, &errors)) return CheckMessages(errors);
  if (!errors.empty() || step.joint == nullptr) std::abort();
  const tools::Gains& g = step.test.gains;
  if (!GainWord(g.p) || !GainWord(g.i) || !GainWord(g.d)) std::abort();
  if (step.test.targetDeg < step.joint->minDeg || step.test.targetDeg > step.joint->maxDeg) {
    std::abort();
  }
}

void CheckGrid(std::string_view body) {
  web::GridTest grid;
  web::FieldErrors errors;
  if (!web::ParseGridTest(body, &grid, &errors)) return CheckMessages(errors);
  if (grid.joint == nullptr || grid.Cells() == 0 || grid.Cells() > web::kMostGridCells) {
    std::abort();
  }
  for (const auto* list : {&grid.p, &grid.d}) {
    for (const long value : *list) {
      if (!GainWord(value)) std::abort();
    }
  }
  if (!GainWord(grid.i) || grid.targetDeg < grid.joint->minDeg ||
      grid.targetDeg > grid.joint->maxDeg) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  CheckStep(raw);
  CheckGrid(raw);
  const std::string value = web::CookieValue(raw, web::kTokenCookie);
  if (value.size() > raw.size()) std::abort();
  if (web::TokenMatches("", raw)) std::abort();
  return 0;
}
