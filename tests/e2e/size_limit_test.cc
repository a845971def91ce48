// kineta under a file-size limit smaller than a data file: the write fails
// with "File too large" instead of the signal ending kineta, the earlier file
// keeps its content, nothing is journaled, and the operator is asked for a
// name again with the recording still there. The limit comes after a first
// test was saved, as when a medium fills during a session (regions are
// files too: a limit from the start would also refuse the file buffer).

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/session.h"
#include "tests/e2e/transcript.h"

namespace e2e {
namespace {

constexpr const char* kEarlier = "earlier content\n";
// A data file is some 6400 bytes; the earlier file and the journal fit.
constexpr rlim_t kLimit = 4096;

TEST(SizeLimit, AFileTooLargeForTheLimitIsNotSavedAndTheNameIsAskedAgain) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.PutDataFile("run", kEarlier));

  KinetaProcess kineta(RunArguments(folder, true), folder.Path());
  ASSERT_TRUE(kineta.Start());
  const std::string test = Answers({"y", "0", "16", "4", "1", "30"});
  kineta.Feed(test + Answers({"first"}));
  ASSERT_TRUE(
      kineta.WaitForOutput(Transcript().Continue().AskTest().AskFileName().Continue().str()));
  const rlimit limit{kLimit, kLimit};
  ASSERT_EQ(prlimit(kineta.Pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
  // The name twice (both fail), then an empty one gives the recording up.
  kineta.Feed(test + Answers({"run", "run", "", "n"}));
  kineta.CloseInput();
  const RunResult result = kineta.Finish();

  ASSERT_FALSE(result.hung) << Describe(result);
  // The session ended as the operator asked, but without a file they asked for.
  EXPECT_TRUE(result.exited && result.exitStatus == 1) << Describe(result);
  EXPECT_NE(result.err.find("kineta: ending with status 1: the host refused some of the "
                            "session's work (see the lines above)\n"),
            std::string::npos)
      << Describe(result);
  EXPECT_EQ(result.out, Transcript()
                            .Continue()
                            .AskTest()
                            .AskFileName()
                            .Continue()
                            .AskTest()
                            .AskFileName(3)
                            .Continue()
                            .str());
  const std::string host = folder.DataFile("run");
  const std::string notSaved = "kineta: could not save /RM/KINETA/MW/DATA/P/run as " + host +
                               ": write failed: File too large";
  size_t lines = 0;
  for (const std::string& line : Lines(result.err)) {
    if (line == notSaved) ++lines;
  }
  EXPECT_EQ(lines, 2u) << result.err;
  EXPECT_EQ(result.err.find(SavedLine(folder, "run")), std::string::npos) << result.err;
  EXPECT_EQ(ReadWholeFile(folder.DataFile("run")), kEarlier);
  for (const std::string& entry : folder.Tree()) {
    EXPECT_EQ(entry.find(".partial"), std::string::npos) << entry;
  }
  const std::string journal = ReadWholeFile(folder.Storage() + ".journal");
  EXPECT_NE(journal.find("first"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("/run"), std::string::npos) << "a run that was not saved was journaled";
}

}  // namespace
}  // namespace e2e
