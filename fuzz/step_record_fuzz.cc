// `kineta analyze` and `kineta plot` read data files that anyone may hand
// them. Any text either parses into frames of finite numbers or is refused
// with a reason.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/step_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<tools::StepFrame> frames;
  std::string error;
  if (!tools::ParseStepRecord(text, &frames, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const tools::StepFrame& frame : frames) {
    if (!std::isfinite(frame.measured) || !std::isfinite(frame.reference)) std::abort();
  }
  return 0;
}
