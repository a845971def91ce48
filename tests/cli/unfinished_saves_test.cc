// A hidden file of a save still being written, or cut short by a crash, is
// not a run: `sweep --collect` leaves it out of the table and `analyze`
// refuses it by name, with one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDataFolder = "kept/KINETA/MW/DATA/P";

TEST(UnfinishedSaves, AreNeitherCollectedNorAnalyzedAsRuns) {
  cli::CliFolder folder("unfinished-saves");
  const cli::Finished kept = folder.Kineta("sweep --joint RFLEG_J1 --p 16 --target 30 --keep kept");
  ASSERT_EQ(kept.status, 0) << kept.err;
  const cli::Finished before = folder.Kineta("sweep --collect kept");
  ASSERT_EQ(before.status, 0) << before.err;

  const fs::path data = folder.Path() / kDataFolder;
  fs::path run;
  for (const auto& entry : fs::directory_iterator(data)) run = entry.path();
  ASSERT_FALSE(run.empty());
  // Appended piece by piece: GCC 12 at -O2 warns of a prefix inserted in place.
  std::string partial = ".";
  partial += run.filename().string();
  partial += ".4242-1.partial";
  fs::copy_file(run, data / partial);

  const cli::Finished after = folder.Kineta("sweep --collect kept");
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, before.out);
  const cli::Finished analyzed =
      folder.Kineta(std::string("analyze ") + kDataFolder + "/" + partial);
  EXPECT_EQ(analyzed.status, 1);
  EXPECT_EQ(analyzed.out, "");
  EXPECT_EQ(analyzed.err, std::string("kineta analyze: ") + kDataFolder + "/" + partial +
                              ": a save not finished, not a run\n");
}

}  // namespace
