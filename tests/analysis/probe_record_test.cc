// The probe file reader: what it takes, and each way a file is refused with
// its reason.

#include "analysis/probe_record.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

// The header is row 1, so nine data rows fill rows 2 to 10 and a line appended to Rows(9) is row
// 11, the number the refusal cases look for. A step of zero or below gives times that stand still
// or run back.
std::string Rows(int count, double stepS = 0.008) {
  std::string text = "t_s,reference_deg,angle_deg,duty\n";
  for (int k = 0; k < count; ++k) {
    text += std::to_string(k * stepS) + ",30.5,30.25,-0.125\n";
  }
  return text;
}

TEST(ProbeRecordTest, ReadsEveryColumnAndTheFrameSpacing) {
  ProbeRecord record;
  std::string error;
  // The extra newline leaves a blank line at the end, which must not count as a bad row.
  ASSERT_TRUE(ParseProbeRecord(Rows(10) + "\n", &record, &error)) << error;
  ASSERT_EQ(record.frames.size(), 10u);
  EXPECT_DOUBLE_EQ(record.frames[9].timeS, 0.072);
  EXPECT_DOUBLE_EQ(record.frames[9].referenceDeg, 30.5);
  EXPECT_DOUBLE_EQ(record.frames[9].angleDeg, 30.25);
  EXPECT_DOUBLE_EQ(record.frames[9].duty, -0.125);
  EXPECT_NEAR(record.frameS, 0.008, 1e-12);
}

TEST(ProbeRecordTest, RowsOfLostFramesAreFilledInBetweenTheirNeighbours) {
  // From 0.016 to 0.040 is three frames of 8 ms, so two rows are missing, at 0.024 and 0.032. On
  // straight lines the reference goes 1, 2, 3, 4, the angle 2, 4, 6, 8 and the duty 30, 20, 10, 0.
  // Eight rows given and two filled make ten frames.
  const std::string text =
      "t_s,reference_deg,angle_deg,duty\n"
      "0.008,0,0,0\n0.016,1,2,30\n0.040,4,8,0\n0.048,5,10,0\n0.056,6,12,0\n0.064,7,14,0\n"
      "0.072,8,16,0\n0.080,9,18,0\n";
  ProbeRecord record;
  std::string error;
  ASSERT_TRUE(ParseProbeRecord(text, &record, &error)) << error;
  EXPECT_EQ(record.filledFrames, 2);
  ASSERT_EQ(record.frames.size(), 10u);
  EXPECT_NEAR(record.frames[2].timeS, 0.024, 1e-12);
  EXPECT_NEAR(record.frames[2].referenceDeg, 2, 1e-9);
  EXPECT_NEAR(record.frames[3].angleDeg, 6, 1e-9);
  EXPECT_NEAR(record.frames[3].duty, 10, 1e-9);
  EXPECT_NEAR(record.frameS, 0.008, 1e-12);
}

TEST(ProbeRecordTest, CarriageReturnsOfAnotherSystemAreRead) {
  std::string text = Rows(10);
  std::string crlf;
  // Only the line ends change, so a failure here can come from nothing but the added carriage
  // returns.
  for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  ProbeRecord record;
  std::string error;
  EXPECT_TRUE(ParseProbeRecord(crlf, &record, &error)) << error;
  EXPECT_TRUE(LooksLikeProbeFile(crlf));
}

// The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores, and it must be unique in the suite.
struct Refusal {
  const char* name;
  std::string text;
  const char* reason;  // a part of the error
};

class ProbeRecordRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(ProbeRecordRefusalTest, IsRefusedWithItsReason) {
  ProbeRecord record;
  std::string error;
  EXPECT_FALSE(ParseProbeRecord(GetParam().text, &record, &error));
  // Matching part of the message pins the reason for the refusal, so a file turned down on other
  // grounds still fails the test.
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// Rows(9) ends at 0.064 s, so 0.072 is the time that fits next and only the other fields are at
// fault. A row at 0.084 comes 2.5 frames later, which is no whole number. One at 0.2 comes exactly
// 17 frames later and is refused for the length of the gap. 0x1p3 and 1e999 are forms a C number
// parser would accept or overflow on.
INSTANTIATE_TEST_SUITE_P(
    Files, ProbeRecordRefusalTest,
    ::testing::Values(Refusal{"step_test_file", "30.000000\t30.000000\t0\n", "header"},
                      Refusal{"empty", "", "header"},
                      Refusal{"header_only", "t_s,reference_deg,angle_deg,duty\n", "0 frames"},
                      Refusal{"too_few_frames", Rows(7), "7 frames"},
                      Refusal{"three_columns", Rows(9) + "0.072,1,2\n", "row 11"},
                      Refusal{"five_columns", Rows(9) + "0.072,1,2,3,4\n", "row 11"},
                      Refusal{"not_a_number", Rows(9) + "0.072,abc,2,3\n", "row 11"},
                      Refusal{"infinite", Rows(9) + "0.072,inf,2,3\n", "row 11"},
                      Refusal{"hexadecimal", Rows(9) + "0x1p3,1,2,3\n", "row 11"},
                      Refusal{"huge", Rows(9) + "0.072,1e999,2,3\n", "row 11"},
                      Refusal{"a_step_of_no_whole_frame", Rows(9) + "0.084,1,2,3\n",
                              "not evenly spaced"},
                      Refusal{"a_gap_of_many_frames", Rows(9) + "0.2,1,2,3\n", "not evenly spaced"},
                      Refusal{"time_standing_still", Rows(10, 0.0), "do not increase"},
                      Refusal{"time_running_back", Rows(10, -0.008), "do not increase"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ProbeRecordTest, AFileFarLargerThanAnyProbeIsNotRead) {
  ProbeRecord record;
  std::string error;
  // This device never reaches an end, so the reader has to give up at a size limit instead of
  // reading until the file stops.
  EXPECT_FALSE(LoadProbeRecord("/dev/zero", &record, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tools
