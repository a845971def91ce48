// The workbench reads a kept search's kineta-search.json from a results
// folder, where any bytes at all may stand. Parsing must give a search or a
// reason, never a crash; a search it gives formats and parses back to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tuning/kept_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tools::KeptSearch search;
  std::string error;
  if (!tools::ParseKeptSearch(text, &search, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  tools::KeptSearch again;
  if (!tools::ParseKeptSearch(tools::FormatKeptSearch(search), &again, &error)) std::abort();
  if (tools::FormatKeptSearch(again) != tools::FormatKeptSearch(search)) std::abort();
  return 0;
}
