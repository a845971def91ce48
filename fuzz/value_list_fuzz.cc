// Gain and target lists come straight from the command line. Whatever the
// parser accepts holds only values inside the range, each once and no more than
// the cap; whatever it refuses gets one line of reason and no values.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "tuning/value_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<long> values;
  std::string error;
  const tools::ValueRange range{-130, 65535, ""};
  if (!tools::ParseValueList(text, range, &values, &error)) {
    if (!values.empty() || error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (values.empty() || values.size() > tools::kMaxListValues) std::abort();
  if (std::set<long>(values.begin(), values.end()).size() != values.size()) std::abort();
  for (long v : values) {
    if (v < range.min || v > range.max) std::abort();
  }
  return 0;
}
