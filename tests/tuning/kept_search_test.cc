// The file a kept search leaves for the heat map: what it writes reads back,
// and what a results folder may hold instead is refused with a reason.
#include "tuning/kept_search.h"

#include <gtest/gtest.h>

#include <string>

namespace tools {
namespace {

// Checks the text form of a kept search from both ends. One sample search goes out through
// FormatKeptSearch and back through ParseKeptSearch, then is compared field by field. The refusal
// table spells its JSON by hand instead, so key names and value types are pinned without help from
// the writer.
KeptSearch TwoSets() {
  KeptSearch search;
  search.joint = "RFLEG_J1";
  search.objective = Objective::kSettling;
  search.targets = {10, -40};
  search.robots = 3;
  search.best = {23, 64, 1};
  // The best must equal one of these sets, or the parser refuses the text; here it is the second.
  // The two differ in met, so a flag lost or swapped on the way shows.
  search.sets = {{{16, 4, 1}, false}, {{23, 64, 1}, true}};
  return search;
}

TEST(KeptSearch, WhatIsWrittenReadsBack) {
  KeptSearch read;
  std::string error;
  ASSERT_TRUE(ParseKeptSearch(FormatKeptSearch(TwoSets()), &read, &error)) << error;
  EXPECT_EQ(read.joint, "RFLEG_J1");
  EXPECT_EQ(read.objective, Objective::kSettling);
  EXPECT_EQ(read.targets, (std::vector<int>{10, -40}));
  EXPECT_EQ(read.robots, 3u);
  EXPECT_EQ(read.best, (Gains{23, 64, 1}));
  // Stops the test on a wrong count, since indexing a shorter vector below would be undefined.
  ASSERT_EQ(read.sets.size(), 2u);
  EXPECT_EQ(read.sets[0].gains, (Gains{16, 4, 1}));
  EXPECT_FALSE(read.sets[0].met);
  EXPECT_TRUE(read.sets[1].met);
}

TEST(KeptSearch, AnythingElseIsRefusedWithAReason) {
  // Head and best end in a comma and sets does not, so braces around the three in that order make
  // one object; most cases below swap or drop a single piece.
  const std::string sets = R"("sets":[{"p":16,"i":4,"d":1,"met":true}])";
  const std::string head = R"("joint":"RFLEG_J1","objective":"itae","targets":[10],"robots":1,)";
  const std::string best = R"("best":{"p":16,"i":4,"d":1},)";
  struct Case {
    const char* what;
    std::string text;
  };
  // For example, 99999999999 is past a 32-bit int's 2147483647, and a best with p 17 matches no
  // set when the only one has p 16.
  const Case cases[] = {
      {"empty", ""},
      {"not JSON", "p16_i4_d1_t30\n"},
      {"an array", "[1,2]"},
      {"no joint",
       "{" + std::string(R"("objective":"itae","targets":[10],"robots":1,)") + best + sets + "}"},
      {"an unknown objective",
       R"({"joint":"RFLEG_J1","objective":"fastest","targets":[10],"robots":1,)" + best + sets +
           "}"},
      {"a target in words", R"({"joint":"RFLEG_J1","objective":"itae","targets":["ten"],)"
                            R"("robots":1,)" +
                                best + sets + "}"},
      {"no robots",
       R"({"joint":"RFLEG_J1","objective":"itae","targets":[10],"robots":0,)" + best + sets + "}"},
      {"a gain beyond an int",
       "{" + head + R"("best":{"p":99999999999,"i":4,"d":1},)" + sets + "}"},
      {"a gain as a fraction", "{" + head + R"("best":{"p":16.5,"i":4,"d":1},)" + sets + "}"},
      {"a set without met", "{" + head + best + R"("sets":[{"p":16,"i":4,"d":1}]})"},
      {"a best that is no set", "{" + head + R"("best":{"p":17,"i":4,"d":1},)" + sets + "}"},
      {"no sets", "{" + head + best + R"("sets":{}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeptSearch read;
    // Fresh for each case, so a reason found here came from this call.
    std::string error;
    EXPECT_FALSE(ParseKeptSearch(c.text, &read, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace tools
