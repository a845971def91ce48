// Whole scripted sessions: what the operator sees, what lands on the medium.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/session.h"
#include "tests/e2e/step_response.h"
#include "tests/e2e/transcript.h"

namespace e2e {
namespace {

struct StepTest {
  int menuIndex;
  int pgain, igain, dgain;
  int target;  // degrees, inside the joint's range
  std::string fileName;
};

// Two tests in a row on different joints, gains and targets; the second
// target is negative, so the micro-radians truncate toward zero from below.
const StepTest kFirstTest{0, 16, 4, 1, 30, "front_j1"};
const StepTest kSecondTest{10, 24, 2, 3, -10, "rear_j2"};

// The order must follow the prompts: continue, joint, three gains, target, file name. The leading
// "y" answers the continue prompt, so the answers of several tests can be joined without anything
// between them.
std::vector<std::string> TestAnswers(const StepTest& test) {
  return {"y",
          std::to_string(test.menuIndex),
          std::to_string(test.pgain),
          std::to_string(test.igain),
          std::to_string(test.dgain),
          std::to_string(test.target),
          test.fileName};
}

std::string TwoTestScript() {
  std::vector<std::string> lines = TestAnswers(kFirstTest);
  const std::vector<std::string> second = TestAnswers(kSecondTest);
  lines.insert(lines.end(), second.begin(), second.end());
  // Each test ends back at the continue prompt, and this "n" answers the last one, which lets the
  // session end by itself with status 0.
  lines.push_back("n");
  return Answers(lines);
}

TEST(WholeSession, TwoTestsInARowShowTheDialogueInOrderAndSaveBothResponses) {
  ScratchFolder folder;
  const RunResult result = RunFastSession(folder, TwoTestScript());

  // A hung session stops the test here, since the output and files of a killed run would only add
  // misleading failures below.
  ASSERT_FALSE(result.hung) << Describe(result);
  EXPECT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  EXPECT_FALSE(result.outputHeldOpen) << Describe(result);
  const std::string expected = Transcript()
                                   .Continue()
                                   .AskTest()
                                   .AskFileName()
                                   .Continue()
                                   .AskTest()
                                   .AskFileName()
                                   .Continue()
                                   .str();
  EXPECT_EQ(result.out, expected);
  // The whole list is compared, so one extra line on stderr fails the test. The joint names are
  // those the menu shows at 0 and 10, which ties the typed index to the joint that was recorded.
  EXPECT_EQ(Lines(result.err),
            (std::vector<std::string>{RecordingLine("RFLEG_J1", 16, 4, 1, kFirstTest.target),
                                      SavedLine(folder, kFirstTest.fileName),
                                      RecordingLine("LRLEG_J2", 24, 2, 3, kSecondTest.target),
                                      SavedLine(folder, kSecondTest.fileName)}));
  EXPECT_EQ(folder.Tree(),
            ScratchFolder::TreeWithDataFiles({kFirstTest.fileName, kSecondTest.fileName}));

  ExpectStepResponse(folder.DataFile(kFirstTest.fileName), kFirstTest.target);
  ExpectStepResponse(folder.DataFile(kSecondTest.fileName), kSecondTest.target);
}

TEST(WholeSession, TheSameAnswersTwiceInFastModeGiveByteIdenticalFiles) {
  ScratchFolder first, second;
  const RunResult firstRun = RunFastSession(first, TwoTestScript());
  const RunResult secondRun = RunFastSession(second, TwoTestScript());
  ASSERT_TRUE(firstRun.exited && firstRun.exitStatus == 0) << Describe(firstRun);
  ASSERT_TRUE(secondRun.exited && secondRun.exitStatus == 0) << Describe(secondRun);

  // Two empty strings would also compare equal, so the first must hold something before the
  // comparison means anything. Comparing inside EXPECT_TRUE keeps both whole files out of the
  // failure message.
  for (const std::string& name : {kFirstTest.fileName, kSecondTest.fileName}) {
    const std::string firstBytes = ReadWholeFile(first.DataFile(name));
    ASSERT_FALSE(firstBytes.empty()) << name;
    EXPECT_TRUE(firstBytes == ReadWholeFile(second.DataFile(name))) << name << " differs";
  }
  // Only stdout is compared between the runs: the saved lines on stderr name the host file, and
  // its path differs from folder to folder.
  EXPECT_EQ(firstRun.out, secondRun.out);
}

TEST(WholeSession, AnswersReadFromAFileRunTheSameSessionAsAnswersFromAPipe) {
  ScratchFolder piped, fromFile;
  // The temporary stream is closed at the end of this statement, so all the answers are in the
  // file before kineta opens it.
  const std::string answersPath = fromFile.Path() + "/answers";
  { std::ofstream(answersPath) << TwoTestScript(); }
  const RunResult pipeRun = RunFastSession(piped, TwoTestScript());
  const RunResult fileRun = RunFromFile(RunArguments(fromFile, true), fromFile.Path(), answersPath);
  ASSERT_TRUE(pipeRun.exited && pipeRun.exitStatus == 0) << Describe(pipeRun);
  ASSERT_TRUE(fileRun.exited && fileRun.exitStatus == 0) << Describe(fileRun);

  EXPECT_EQ(fileRun.out, pipeRun.out);
  for (const std::string& name : {kFirstTest.fileName, kSecondTest.fileName}) {
    EXPECT_TRUE(ReadWholeFile(piped.DataFile(name)) == ReadWholeFile(fromFile.DataFile(name)))
        << name << " differs";
  }
}

// The earlier run is not lost: it is kept as "same.1".
TEST(WholeSession, SavingUnderATakenNameReplacesTheWholeOldFile) {
  // The first response has the longer lines, so a file not truncated shows.
  const StepTest longLines{0, 16, 4, 1, -100, "same"};
  // The same name is typed for both tests, but the targets differ, -100 against 5, so the checks
  // below can tell which recording each file holds.
  const StepTest shortLines{1, 16, 4, 1, 5, "same"};
  std::vector<std::string> lines = TestAnswers(longLines);
  const std::vector<std::string> second = TestAnswers(shortLines);
  lines.insert(lines.end(), second.begin(), second.end());
  lines.push_back("n");
  ScratchFolder folder;
  const RunResult result = RunFastSession(folder, Answers(lines));
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);

  EXPECT_EQ(folder.Tree(), ScratchFolder::TreeWithDataFiles({"same", "same.1"}));
  // The newer response must be under the plain name and the earlier one under "same.1". A swap
  // would fail on the target, and a leftover tail of the old file on the number of lines.
  ExpectStepResponse(folder.DataFile("same"), shortLines.target);
  ExpectStepResponse(folder.DataFile("same.1"), longLines.target);
}

// Scripts and answer files often end without a line feed: the last answer is
// still an answer, and the recording it names is kept.
TEST(WholeSession, ALastAnswerWithoutALineFeedStillCounts) {
  struct Ending {
    const char* lastLines;
    int exitStatus;
  };
  // In both cases the name "kept" is typed and the file must be saved. With "n" the continue
  // prompt gets its answer and the status is 0; with "kept" as the very last bytes that prompt
  // meets the end of the input, and the status is 1.
  for (const Ending& ending : {Ending{"kept\nn", 0}, Ending{"kept", 1}}) {
    SCOPED_TRACE(ending.lastLines);
    ScratchFolder folder;
    const RunResult result =
        RunFastSession(folder, Answers({"y", "0", "16", "4", "1", "30"}) + ending.lastLines);
    EXPECT_TRUE(result.exited && result.exitStatus == ending.exitStatus) << Describe(result);
    EXPECT_EQ(folder.Tree(), ScratchFolder::TreeWithDataFiles({"kept"})) << Describe(result);
  }
}

TEST(WholeSession, AnEmptyFileNameGivesTheRecordingUpAndAsksToContinue) {
  ScratchFolder folder;
  std::vector<std::string> lines = TestAnswers(kFirstTest);
  // The file name is the last answer, so this sends an empty line in its place. That is still an
  // answer, unlike the end of the input, and the "n" after it goes to the continue prompt.
  lines.back() = "";
  lines.push_back("n");
  const RunResult result = RunFastSession(folder, Answers(lines));

  EXPECT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  EXPECT_EQ(result.out, Transcript().Continue().AskTest().AskFileName().Continue().str());
  const std::vector<std::string> errLines = Lines(result.err);
  // The size is asserted because both elements are indexed below. There must be no saved line:
  // just the start of the recording and one log line of level 1, whose wording is left open.
  ASSERT_EQ(errLines.size(), 2u) << result.err;
  EXPECT_EQ(errLines[0], RecordingLine("RFLEG_J1", 16, 4, 1, kFirstTest.target));
  std::string text;
  EXPECT_TRUE(LogLineText(errLines[1], 1, text)) << errLines[1];
  EXPECT_EQ(folder.Tree(), ScratchFolder::TreeWithDataFiles({}));
}

}  // namespace
}  // namespace e2e
