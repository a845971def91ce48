/*
 * Feeds short texts and paths to the step recording reader and checks the frames it returns or the
 * exact wording of its refusal.
 */
#include "analysis/step_record.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

TEST(StepRecord, ReadsTheToolsLineFormat) {
  std::vector<StepFrame> frames;
  std::string error;
  ASSERT_TRUE(ParseStepRecord("0.999983\t-0.999983\t-5\n1.5\t2.0\t32767\n", &frames, &error));
  ASSERT_EQ(frames.size(), 2u);
  // Opposite signs in the first two columns would expose a swap of measured and reference.
  EXPECT_DOUBLE_EQ(frames[0].measured, 0.999983);
  EXPECT_DOUBLE_EQ(frames[0].reference, -0.999983);
  EXPECT_EQ(frames[0].pwm, -5);
  EXPECT_EQ(frames[1].pwm, 32767);
}

TEST(StepRecord, MalformedLinesAreRefusedWithTheirLineNumber) {
  const char* bad[] = {
      "1.0\t2.0\t3\nabc\t1\t2\n", "1.0\t2.0\t3\n1.0 2.0 3\n", "1.0\t2.0\t3\n1.0\t2.0\t99999\n",
      "1.0\t2.0\t3\n1.0\t2.0\n",  "1.0\t2.0\t3\n1\tnan\t0\n",
  };
  for (const char* text : bad) {
    std::vector<StepFrame> frames;
    std::string error;
    EXPECT_FALSE(ParseStepRecord(text, &frames, &error)) << text;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

TEST(StepRecord, AnEmptyOrMissingFileIsAnError) {
  std::vector<StepFrame> frames;
  std::string error;
  EXPECT_FALSE(ParseStepRecord("", &frames, &error));
  StepRecord record;
  EXPECT_FALSE(LoadStepRecord("/nonexistent/file", &record, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(LoadStepRecord("/", &record, &error));
  EXPECT_EQ(error, "is a folder, not a file");
}

// A carriage return or escape sequence quoted raw would overwrite the error on
// the operator's terminal.
TEST(StepRecord, AMalformedLineIsQuotedOnOneLineWithItsControlCharactersEscaped) {
  std::vector<StepFrame> frames;
  std::string error;
  EXPECT_FALSE(ParseStepRecord("1.0\t2.0\t3\rXX\n1\t2\t3\n", &frames, &error));
  EXPECT_EQ(error,
            "line 1: expected \"measured<TAB>reference<TAB>pwm\", got "
            "\"1.0\\x092.0\\x093\\x0dXX\"");
}

}  // namespace
}  // namespace tools
