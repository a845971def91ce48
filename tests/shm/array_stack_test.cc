/*
 * Checks a fixed-capacity stack through its return values and the text it prints. Each test builds
 * its own stack, so the state they share is the fake kernel, which SetUp resets. Misuse is
 * reported on the console and not by a status, so the tests read that output to tell a dropped
 * push or an empty pop from a valid one.
 */
#include "shm/array_stack.h"

#include <gtest/gtest.h>

#include "host/testing/fake_kernel.h"

namespace {

using fake::FakeKernel;

class ArrayStackTest : public ::testing::Test {
 protected:
  void SetUp() override { kernel.Reset(); }
  FakeKernel& kernel = FakeKernel::Get();
};

TEST_F(ArrayStackTest, PopsInReverseOrderOfPushes) {
  ArrayStack<int> stack(3);
  EXPECT_EQ(stack.Capacity(), 3);
  for (int value : {4, 5, 6}) stack.Push(value);
  EXPECT_EQ(stack.Count(), 3u);
  EXPECT_EQ(stack.Pop(), 6);
  EXPECT_EQ(stack.Pop(), 5);
  stack.Push(7);
  EXPECT_EQ(stack.Pop(), 7);
  EXPECT_EQ(stack.Pop(), 4);
  EXPECT_EQ(kernel.TakeConsoleOutput(), "");
}

TEST_F(ArrayStackTest, PushOntoAFullStackIsPrintedAndDropped) {
  ArrayStack<int> stack(2);
  stack.Push(1);
  stack.Push(2);
  stack.Push(3);
  EXPECT_EQ(kernel.TakeConsoleOutput(),
            "Error ! ArrayStack<T>::Push()\n\tCannot push any more data\n");
  EXPECT_EQ(stack.Count(), 2u);
  EXPECT_EQ(stack.Pop(), 2);
  EXPECT_EQ(stack.Pop(), 1);
}

TEST_F(ArrayStackTest, PopFromAnEmptyStackIsPrintedAndYieldsZero) {
  ArrayStack<int*> pointers(1);
  EXPECT_EQ(pointers.Pop(), nullptr);
  EXPECT_EQ(pointers.Count(), 0u);
  ArrayStack<int> values(1);
  EXPECT_EQ(values.Pop(), 0);
  EXPECT_EQ(values.Count(), 0u);
  // Nothing reads the console between the two empty pops, so a single take returns the message
  // twice, once per element type.
  const std::string once = "Error ! ArrayStack<T>::Pop()\n\tNo data to pop out\n";
  EXPECT_EQ(kernel.TakeConsoleOutput(), once + once);
}

TEST_F(ArrayStackTest, StackWithoutStorageHasCapacityZeroAndStoresNothing) {
  // After the failed construction the stack acts as full and empty at once: the push is dropped
  // and the pop yields 0.
  ArrayStack<int> stack(-1);
  EXPECT_EQ(kernel.TakeConsoleOutput(),
            "Error ! ArrayStack::ArrayStack( int n )\n\tCannot allocate memory\n");
  EXPECT_EQ(stack.Capacity(), 0);
  stack.Push(1);
  EXPECT_EQ(stack.Count(), 0u);
  EXPECT_EQ(stack.Pop(), 0);
}

}  // namespace
