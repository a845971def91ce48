// Entry lookup over the test binary's table (lifecycle rows 0-3, channel rows 4-5).
#include "framework/entry_table.h"

#include <gtest/gtest.h>

#include "tests/framework/test_object.h"
#include "tests/support/case_names.h"

namespace {

struct FindCase {
  Selector selector;
  EntryFunction expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in FindCase's namespace.
void PrintTo(const FindCase& c, std::ostream* os) {
  *os << "selector " << c.selector;
}

class FindEntryTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindEntryTest, FindsTheRowsEntryOrNull) {
  EXPECT_EQ(FindEntry(GetParam().selector), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Selectors, FindEntryTest,
    ::testing::Values(FindCase{0, InitStub}, FindCase{3, TeardownStub}, FindCase{4, ChannelStubA},
                      FindCase{5, ChannelStubB},
                      // the terminator carries the start routine, but -1 is never matched
                      FindCase{-1, nullptr}, FindCase{6, nullptr}, FindCase{8, nullptr},
                      FindCase{-2, nullptr}),
    [](const ::testing::TestParamInfo<FindCase>& testCase) {
      // gtest allows only letters, digits and underscores in a case name, so the minus of -1
      // cannot stand in it as it is.
      return "Selector" + case_names::Number(testCase.param.selector);
    });

// Four lifecycle rows and two channel rows make 6; the terminator is not counted. Adding a row
// changes this number and the selectors expected to find nothing above.
TEST(EntryTableTest, TerminatorEndsTheTableAfterTheChannelRows) {
  EXPECT_EQ(kernel::CountEntryRows(entryTable), 6);
}

}  // namespace
