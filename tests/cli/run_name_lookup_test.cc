// `kineta analyze` and `kineta plot` take a run by the bare name its saved
// line gives, from the storage folder, while a path, or a name that is a file
// where the user stands, is read as given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/cli/cli_process.h"

namespace {

namespace fs = std::filesystem;
using cli::Slurp;

struct LookupCase {
  const char* arguments;
  int status;
  const char* stdoutHolds;  // "" when stdout is not checked
  const char* stderrHolds;  // "" when stderr must be empty
};

class RunNameLookup : public ::testing::Test {
 protected:
  // Two sessions: `step30` (P 16) and `twice` (P 64) in the default storage
  // folder, `far` (P 10) in `other`; and a file `twice` where the user stands,
  // a copy of step30 that no journal knows.
  void SetUp() override {
    ASSERT_EQ(Session("", "y\n0\n16\n4\n1\n30\nstep30\ny\n0\n64\n4\n1\n0\ntwice\nn\n"), 0);
    ASSERT_EQ(Session("--storage other", "y\n0\n10\n4\n1\n20\nfar\nn\n"), 0);
    fs::copy_file(dir / "storage/KINETA/MW/DATA/P/step30", dir / "twice");
  }

  int Session(const std::string& options, const std::string& answers) {
    std::ofstream(dir / "answers") << answers;
    const cli::Finished run = scratch.Shell("\"$KINETA\" run --fast " + options + " < answers");
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status;
  }

  cli::CliFolder scratch{"run-name-lookup"};
  const fs::path& dir = scratch.Path();
};

TEST_F(RunNameLookup, ABareNameIsFoundInTheStorageFolderAndAnythingElseIsReadAsGiven) {
  const LookupCase cases[] = {
      // The name the saved line gives, from ./storage, labelled by its journal.
      {"analyze --format csv step30", 0, "\nstorage/KINETA/MW/DATA/P/step30,RFLEG_J1,16,4,1,", ""},
      {"plot step30 -o step30.svg", 0, "", "kineta plot: wrote step30.svg"},
      // --storage names the folder to look in instead.
      {"analyze --format csv --storage other far", 0,
       "\nother/KINETA/MW/DATA/P/far,RFLEG_J1,10,4,1,", ""},
      {"plot --storage other far -o far.svg", 0, "", "kineta plot: wrote far.svg"},
      // A file of that name here wins over the run in the storage folder.
      {"analyze --format csv twice", 0, "\ntwice,,", "twice: not in the run journal"},
      // Found in neither place: both are named.
      {"analyze --storage other step30", 1, "",
       "kineta analyze: step30: neither ./step30 nor "
       "other/KINETA/MW/DATA/P/step30 exists"},
      {"plot nothing -o nothing.svg", 1, "",
       "kineta plot: nothing: neither ./nothing nor "
       "storage/KINETA/MW/DATA/P/nothing exists"},
      // A path is the user's own: not looked up anywhere else.
      {"analyze storage/step30", 1, "",
       "kineta analyze: storage/step30: No such file or directory"},
      {"analyze --storage", 2, "", "option --storage needs a value"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    const cli::Finished run = scratch.Kineta(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.out.find(c.stdoutHolds), std::string::npos) << run.out;
    if (*c.stderrHolds == '\0') {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.stderrHolds), std::string::npos) << run.err;
    }
  }
  EXPECT_GT(fs::file_size(dir / "step30.svg"), 0u);
  EXPECT_GT(fs::file_size(dir / "far.svg"), 0u);
}

}  // namespace
