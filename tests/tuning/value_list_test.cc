// Gain and target lists as a sweep takes them: what each form expands to, and
// the one-line refusal of every list that cannot mean a set of sessions.
#include "tuning/value_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace tools {
namespace {

const ValueRange kWords{0, 65535, ""};

struct Expansion {
  const char* text;
  std::vector<long> values;
};

TEST(ValueList, ExpandsEveryForm) {
  const Expansion cases[] = {
      {"4,8,16", {4, 8, 16}},
      {"4:128:x2", {4, 8, 16, 32, 64, 128}},
      {"4:100:x2", {4, 8, 16, 32, 64}},  // the end need not lie on the ladder
      {"0:40:+10", {0, 10, 20, 30, 40}},
      {"0:40:15", {0, 15, 30}},
      {"1:4", {1, 2, 3, 4}},
      {"1:8:x1.5", {1, 2, 3, 5, 8}},  // rounded, repeats dropped
      {"0,1:8:x2,8", {0, 1, 2, 4, 8}},
      {"7", {7}},
      {"65535:65535:+65535", {65535}},  // a step past the end must not overflow
  };
  for (const Expansion& c : cases) {
    std::vector<long> values;
    std::string error;
    EXPECT_TRUE(ParseValueList(c.text, kWords, &values, &error)) << c.text << ": " << error;
    EXPECT_EQ(values, c.values) << c.text;
  }
}

TEST(ValueList, NegativeTargetsAndRangesAreNumbersNotOptions) {
  std::vector<long> values;
  std::string error;
  ASSERT_TRUE(ParseValueList("-20:40:+30,-130", {-130, 130, ""}, &values, &error)) << error;
  EXPECT_EQ(values, (std::vector<long>{-20, 10, 40, -130}));
}

struct Refusal {
  const char* text;
  const char* says;
};

TEST(ValueList, RefusesWhatIsNoList) {
  const Refusal cases[] = {
      {"", "empty list"},
      {"4,,8", "empty item"},
      {"4,", "empty item"},
      {"abc", "not a whole number"},
      {"1.5", "not a whole number"},
      {"65536", "outside 0 to 65535"},
      {"-1", "outside 0 to 65535"},
      {"0:64:x2", "must start above 0"},  // 0 times anything stays 0: it would never end
      {"4:128:x1", "above 1"},
      {"4:128:x1.0000000001", "too close to 1"},
      {"4:128:x", "above 1"},
      {"4:128:+0", "above 0"},
      {"4:128:-4", "above 0"},
      {"128:4:x2", "ends below its start"},
      {"1:2:3:4", "START:END:STEP"},
      {"1:b", "START:END:STEP"},
      {"0:65535", "more than 10000 values"},
      {"99999999999999999999", "not a whole number"},
  };
  for (const Refusal& c : cases) {
    std::vector<long> values = {1};
    std::string error;
    EXPECT_FALSE(ParseValueList(c.text, kWords, &values, &error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.text;
    EXPECT_TRUE(values.empty()) << c.text;
  }
}

TEST(ValueList, AnErrorQuotesWhatWasTypedOnOneLine) {
  std::vector<long> values;
  std::string error;
  // What a fuzzer found: a line feed in a list was echoed into its error.
  const std::string typed("1:\x08\0\x08\n", 6);
  EXPECT_FALSE(ParseValueList(typed, kWords, &values, &error));
  EXPECT_EQ(error, "'1:\\x08\\x00\\x08\\x0a' is not START:END:STEP");
}

}  // namespace
}  // namespace tools
