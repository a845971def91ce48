// `kineta sweep --collect` reads storage folders that batch jobs left behind:
// a data file and a run journal per session, any bytes at all if a job died
// half-way or a file was edited. The input is split at the first NUL into the
// data file and the journal of one session folder; collecting it must give a
// row or a reason, never a crash, and a row only for a file in the journal.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tuning/sweep_rows.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder =
      fs::temp_directory_path() / ("sweep-collect-fuzz-" + std::to_string(::getpid()));
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string dataFile = input.substr(0, split);
  const std::string journal = split == std::string::npos ? "" : input.substr(split + 1);
  const fs::path session = Folder() / "p1_i2_d3_t4";
  fs::create_directories(session / "KINETA/MW/DATA/P");
  std::ofstream(session / "KINETA/MW/DATA/P/step", std::ios::binary) << dataFile;
  std::ofstream(Folder() / "p1_i2_d3_t4.journal", std::ios::binary) << journal;
  std::vector<tools::SweepRow> rows;
  std::vector<std::string> errors;
  if (!tools::CollectRows(Folder().string(), &rows, &errors)) std::abort();
  if (rows.size() + errors.size() != 1) std::abort();
  if (!rows.empty() && rows[0].run.file != "p1_i2_d3_t4") std::abort();
  tools::SortRows(&rows, tools::Objective::kItae);
  return 0;
}
