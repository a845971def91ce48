// The probe file reader: what it takes, and each way a file is refused with
// its reason.

#include "analysis/probe_record.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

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
  ASSERT_TRUE(ParseProbeRecord(Rows(10) + "\n", &record, &error)) << error;
  ASSERT_EQ(record.frames.size(), 10u);
  EXPECT_DOUBLE_EQ(record.frames[9].timeS, 0.072);
  EXPECT_DOUBLE_EQ(record.frames[9].referenceDeg, 30.5);
  EXPECT_DOUBLE_EQ(record.frames[9].angleDeg, 30.25);
  EXPECT_DOUBLE_EQ(record.frames[9].duty, -0.125);
  EXPECT_NEAR(record.frameS, 0.008, 1e-12);
}

TEST(ProbeRecordTest, CarriageReturnsOfAnotherSystemAreRead) {
  std::string text = Rows(10);
  std::string crlf;
  for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  ProbeRecord record;
  std::string error;
  EXPECT_TRUE(ParseProbeRecord(crlf, &record, &error)) << error;
  EXPECT_TRUE(LooksLikeProbeFile(crlf));
}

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
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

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
                      Refusal{"a_gap_in_time", Rows(9) + "0.2,1,2,3\n", "not evenly spaced"},
                      Refusal{"time_standing_still", Rows(10, 0.0), "do not increase"},
                      Refusal{"time_running_back", Rows(10, -0.008), "do not increase"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ProbeRecordTest, AFileFarLargerThanAnyProbeIsNotRead) {
  ProbeRecord record;
  std::string error;
  EXPECT_FALSE(LoadProbeRecord("/dev/zero", &record, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tools
