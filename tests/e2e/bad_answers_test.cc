// Answers an operator should not give, at every prompt: each is re-asked,
// refused or read as a number the way the dialogue reads numbers, nothing is
// written outside the data folder, and the session still ends cleanly.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/data_file.h"
#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/session.h"
#include "tests/e2e/transcript.h"

namespace e2e {
namespace {

const std::string kLongLine(300, 'x');

// Refused names, each followed by "filename > " again; the last is accepted.
const std::vector<std::string> kRefusedNames = {"a/b", "..", ".", "../../../../x1"};
const std::string kNameWithSpace = "my file";
const std::string kThirtyCharacterName = "abcdefghijklmnopqrstuvwxyz1234";
const std::string kNameKept = "abcdefghijklmno";  // the first 15 characters

// The answers at each prompt, in order; the last one of each prompt is taken.
std::vector<std::vector<std::string>> BadAnswersByPrompt() {
  std::vector<std::string> names = {kNameWithSpace};
  names.insert(names.end(), kRefusedNames.begin(), kRefusedNames.end());
  names.push_back(kThirtyCharacterName);
  return {
      {"Y", "yes", " y", kLongLine, "y"},  // continue: four re-asks
      {"99", "-1", "5"},                   // joint: two re-asks
      {"0x10"},                            // gains
      {"010"},
      {"abc"},
      {"30" + kLongLine},  // target, over-long: the rest is thrown away
      names,
      {"n"},
  };
}

std::vector<std::string> BadAnswerScript() {
  std::vector<std::string> lines;
  for (const auto& answers : BadAnswersByPrompt())
    lines.insert(lines.end(), answers.begin(), answers.end());
  return lines;
}

std::vector<std::string> LogTexts(const std::vector<std::string>& lines) {
  std::vector<std::string> texts;
  for (const auto& line : lines) {
    std::string text;
    if (LogLineText(line, 1, text)) texts.push_back(text);
  }
  return texts;
}

TEST(BadAnswers, AreReaskedOrRefusedAtEveryPromptAndTheSessionStillEndsWithStatusZero) {
  ScratchFolder folder;
  const RunResult result = RunFastSession(folder, Answers(BadAnswerScript()));

  ASSERT_FALSE(result.hung) << Describe(result);
  EXPECT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  const std::string expected = Transcript()
                                   .Continue(5)
                                   .AskJoint(3)
                                   .AskGains()
                                   .AskTarget()
                                   .AskFileName(2 + static_cast<int>(kRefusedNames.size()))
                                   .Continue()
                                   .str();
  EXPECT_EQ(result.out, expected);

  const std::vector<std::string> errLines = Lines(result.err);
  const std::vector<std::string> logTexts = LogTexts(errLines);
  ASSERT_EQ(logTexts.size(), 1 + kRefusedNames.size()) << result.err;
  EXPECT_EQ(logTexts[0], "fopen() : can't open /RM/KINETA/MW/DATA/P/" + kNameWithSpace);
  for (size_t i = 0; i < kRefusedNames.size(); ++i) {
    EXPECT_NE(logTexts[1 + i].find(kRefusedNames[i]), std::string::npos) << logTexts[1 + i];
  }
  // The answers that were no numbers are named, as the line kept them.
  ASSERT_GE(errLines.size(), 3u) << result.err;
  EXPECT_EQ(errLines[0], "kineta: \"abc\" is not a number; the tool reads it as 0");
  EXPECT_EQ(errLines[1],
            "kineta: \"30" + std::string(77, 'x') + "\" is not a number; the tool reads it as 30");
  EXPECT_EQ(errLines[2], RecordingLine("LFLEG_J3", 16, 8, 0, 30));
  EXPECT_EQ(errLines.back(), SavedLine(folder, kNameKept));
  EXPECT_EQ(errLines.size(), logTexts.size() + 4) << result.err;

  EXPECT_EQ(folder.Tree(), ScratchFolder::TreeWithDataFiles({kNameKept}));
  const ResponseFile file = ParseResponseFile(ReadWholeFile(folder.DataFile(kNameKept)));
  ASSERT_EQ(file.rows.size(), 256u) << file.formatError;
  EXPECT_EQ(PrintedAngle(file.rows.back().reference), ReferenceText(30));
}

// A medium whose data folder holds links out of it: the file service must not
// follow them, so nothing lands in "outside".
class LinksOnTheMedium : public testing::Test {
 protected:
  LinksOnTheMedium() { std::filesystem::create_directory(outside); }
  RunResult Save(const std::vector<std::string>& names) {
    std::vector<std::string> lines = {"y", "0", "16", "4", "1", "30"};
    lines.insert(lines.end(), names.begin(), names.end());
    lines.push_back("n");
    return RunFastSession(folder, Answers(lines));
  }

  ScratchFolder folder;
  const std::string outside = folder.Path() + "/outside";
  const std::string dataFolder = folder.Storage() + "/KINETA/MW/DATA/P";
  const std::string dataParent = folder.Storage() + "/KINETA/MW/DATA";
};

TEST_F(LinksOnTheMedium, AFileLinkLeadingOutsideIsRefusedAndTheNameAskedAgain) {
  std::filesystem::create_directories(dataFolder);
  std::filesystem::create_symlink(outside + "/target", dataFolder + "/to_file");

  const RunResult result = Save({"to_file", "kept"});
  EXPECT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  EXPECT_EQ(result.out, Transcript().Continue().AskTest().AskFileName(2).Continue().str());
  EXPECT_TRUE(std::filesystem::is_empty(outside)) << "a file was written through a link";
  EXPECT_FALSE(ReadWholeFile(folder.DataFile("kept")).empty());
}

TEST_F(LinksOnTheMedium, ADataFolderThatIsALinkLeadingOutsideTakesNoFile) {
  std::filesystem::create_directories(dataParent);
  std::filesystem::create_directory_symlink(outside, dataFolder);

  const RunResult result = Save({"first", "second", ""});
  EXPECT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  EXPECT_EQ(result.out, Transcript().Continue().AskTest().AskFileName(3).Continue().str());
  EXPECT_TRUE(std::filesystem::is_empty(outside)) << "a file was written through a link";
}

// The same test typed twice: once in plain decimals, once spelled the other
// ways the number prompts read. Fast mode makes equal answers give equal files.
struct Spelling {
  const char* prompt;
  const char* decimal;
  const char* other;
};
const Spelling kSpellings[] = {
    {"jointIndex", "3", "0x3"},          // hex
    {"pgain", "5", "65541"},             // only the low 16 bits count
    {"igain", "8", "010"},               // octal
    {"dgain", "2", " +2 and the rest"},  // blanks, sign, trailing garbage
    {"desiredValue", "30", "036"},       // octal
};

std::string SpelledSession(bool decimal) {
  std::vector<std::string> lines = {"y"};
  for (const Spelling& spelling : kSpellings)
    lines.push_back(decimal ? spelling.decimal : spelling.other);
  lines.push_back("run");
  lines.push_back("n");
  return Answers(lines);
}

TEST(BadAnswers, NumbersInHexOctalOrWithTrailingGarbageMeanWhatTheirDecimalsMean) {
  ScratchFolder decimalFolder, spelledFolder;
  const RunResult decimal = RunFastSession(decimalFolder, SpelledSession(true));
  const RunResult spelled = RunFastSession(spelledFolder, SpelledSession(false));
  ASSERT_TRUE(decimal.exited && decimal.exitStatus == 0) << Describe(decimal);
  ASSERT_TRUE(spelled.exited && spelled.exitStatus == 0) << Describe(spelled);

  const std::string decimalBytes = ReadWholeFile(decimalFolder.DataFile("run"));
  ASSERT_FALSE(decimalBytes.empty());
  EXPECT_TRUE(decimalBytes == ReadWholeFile(spelledFolder.DataFile("run")))
      << "a spelled number was read differently from its decimal";
  EXPECT_EQ(spelled.out, Transcript().Continue().AskTest().AskFileName().Continue().str());
}

TEST(BadAnswers, AGarbageTargetIsZeroDegrees) {
  ScratchFolder folder;
  const RunResult result =
      RunFastSession(folder, Answers({"y", "0", "16", "4", "1", "abc", "zero", "n"}));
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);

  const ResponseFile file = ParseResponseFile(ReadWholeFile(folder.DataFile("zero")));
  ASSERT_EQ(file.rows.size(), 256u) << file.formatError;
  EXPECT_EQ(PrintedAngle(file.rows.back().reference), "0.000000");
}

}  // namespace
}  // namespace e2e
