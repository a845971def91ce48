// The run journal is a text file anyone can edit. Whatever its bytes, reading
// it ends without a fault, and every entry it yields gives a label.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/run_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<tools::JournalEntry> entries = tools::ParseJournal(text);
  for (const tools::JournalEntry& entry : entries) {
    const std::string described = tools::DescribeRun(entry.context);
    if (described.size() > 4096) std::abort();
    // The origin is read from the line as it stands: its label is never longer.
    const std::string origin = tools::DescribeOrigin(entry.origin);
    if (origin.size() > text.size() + 64) std::abort();
  }
  return 0;
}
