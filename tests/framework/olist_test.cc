// OList: capacity, node reuse, the end position and the fatal stop.
#include "framework/olist.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/status.h"
#include "host/testing/fake_kernel.h"

namespace {

using List = OList<int32_t, 32>;

// Copies the values from head to tail, so a test can compare order and content in one step.
std::vector<int32_t> Contents(List& list) {
  std::vector<int32_t> out;
  for (auto it = list.Begin(); it != list.End(); ++it) out.push_back(*it);
  return out;
}

// The node of the last element.
int32_t TailNode(List& list) {
  // An empty list leaves this at kNone, because the loop body never runs.
  int32_t node = List::kNone;
  for (auto it = list.Begin(); it != list.End(); ++it) node = it.Node();
  return node;
}

class OListTest : public ::testing::Test {
 protected:
  // Appends 100, 101 and so on. On a fresh list element i lands in node i, and the node numbers
  // expected in the tests below rest on that.
  void Fill(int32_t n) {
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(sut.PushBack(100 + i), 0);
  }
  List sut;
};

TEST_F(OListTest, AcceptsCapacityElementsAndRefusesTheNextUnchanged) {
  Fill(32);
  EXPECT_EQ(sut.PushBack(7), framework::kListFull);
  EXPECT_EQ(sut.Count(), 32);
  const auto contents = Contents(sut);
  ASSERT_EQ(contents.size(), 32u);
  EXPECT_EQ(contents.front(), 100);
  // The 32nd element is 100 + 31 = 131, so the refused 7 left no trace.
  EXPECT_EQ(contents.back(), 131);
}

// With all 32 nodes in use, PopFront frees node 0 and leaves no other choice for the next element.
// The new tail therefore sits in node 0, and the list is full again straight after.
TEST_F(OListTest, NodeFreedByPopFrontIsReusedByTheNextPushBack) {
  Fill(32);
  ASSERT_EQ(sut.PopFront(), 0);
  ASSERT_EQ(sut.PushBack(7), 0);
  EXPECT_EQ(TailNode(sut), 0);
  EXPECT_EQ(sut.PushBack(8), framework::kListFull);
  EXPECT_EQ(Contents(sut).front(), 101);
  EXPECT_EQ(Contents(sut).back(), 7);
}

// Freed nodes come back last in, first out, and before the nodes that were never used. Node 1 is
// freed first and node 3 second, so the pushes take 3, then 1, then the untouched 4. List order
// follows the links, not the node numbers.
TEST_F(OListTest, LastFreedNodeIsReusedFirst) {
  Fill(4);
  auto second = ++sut.Begin();
  ASSERT_EQ(sut.Erase(second), 0);  // node 1
  ASSERT_EQ(sut.PopBack(), 0);      // node 3
  ASSERT_EQ(sut.PushBack(9), 0);
  EXPECT_EQ(TailNode(sut), 3);
  ASSERT_EQ(sut.PushBack(10), 0);
  EXPECT_EQ(TailNode(sut), 1);
  ASSERT_EQ(sut.PushBack(11), 0);
  EXPECT_EQ(TailNode(sut), 4);
  EXPECT_EQ(Contents(sut), (std::vector<int32_t>{100, 102, 9, 10, 11}));
}

TEST_F(OListTest, EraseUnlinksMiddleHeadAndTail) {
  Fill(5);
  auto it = sut.Begin();
  ++it;
  ++it;
  EXPECT_EQ(sut.Erase(it), 0);
  EXPECT_EQ(sut.Erase(sut.Begin()), 0);
  // After 102 and 100 are gone the list is 101, 103, 104, so two steps from the head reach the
  // tail.
  auto last = sut.Begin();
  ++last;
  ++last;
  EXPECT_EQ(sut.Erase(last), 0);
  EXPECT_EQ(Contents(sut), (std::vector<int32_t>{101, 103}));
  EXPECT_EQ(sut.Count(), 2);
}

TEST_F(OListTest, EmptyListRefusesRemovalAndEndIteratorRefusesErase) {
  EXPECT_EQ(sut.PopFront(), framework::kListEmpty);
  EXPECT_EQ(sut.PopBack(), framework::kListEmpty);
  // Begin equals End here, yet the answer is kListEmpty: emptiness takes precedence over the
  // iterator's position.
  EXPECT_EQ(sut.Erase(sut.Begin()), framework::kListEmpty);
  Fill(1);
  EXPECT_EQ(sut.Erase(sut.End()), framework::kIteratorAtEnd);
  ASSERT_EQ(sut.PopBack(), 0);
  EXPECT_EQ(sut.Begin(), sut.End());
  EXPECT_EQ(sut.PopFront(), framework::kListEmpty);
}

TEST_F(OListTest, IteratorOfAFreedNodeOrAnotherListIsNotErased) {
  Fill(3);
  List other;
  ASSERT_EQ(other.PushBack(1), 0);
  EXPECT_EQ(sut.Erase(other.Begin()), framework::kIteratorAtEnd);
  // Taken before PopFront frees its node, so it still names node 0, which is no longer in the
  // list.
  const auto stale = sut.Begin();
  ASSERT_EQ(sut.PopFront(), 0);
  EXPECT_EQ(sut.Erase(stale), framework::kIteratorAtEnd);
  EXPECT_EQ(Contents(sut), (std::vector<int32_t>{101, 102}));
}

TEST_F(OListTest, EndIteratorDereferencesToZeroAndPrintsNothing) {
  // The fake kernel is shared by the tests in this binary, so console output left by an earlier
  // one would spoil the last check.
  fake::FakeKernel::Get().Reset();
  Fill(2);
  auto end = sut.End();
  *end = 55;  // whatever was left in the dummy
  EXPECT_EQ(*sut.End(), 0);
  ++end;
  EXPECT_EQ(end, sut.End());
  EXPECT_EQ(fake::FakeKernel::Get().ConsoleOutput(), "");
}

TEST(OListDeathTest, DereferencingAnIteratorWithoutAListPrintsThreeLinesAndAborts) {
  // The threadsafe style runs the binary anew for the child instead of only forking, which matters
  // if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const List::Iterator unattached;
  // The expected text is a regular expression matched against the child's stderr, hence the
  // escaped star and parentheses.
  EXPECT_DEATH((void)*unattached,
               "### FATAL ERROR ### OList<T,MaxSize>::Iterator::operator\\*\\(\\)\n"
               "### FATAL ERROR ### UNINITIALIZED ITERATOR IS REFERRED.\n"
               "### FATAL ERROR ### EXCEPTION ...\n");
}

}  // namespace
