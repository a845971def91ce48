// The module's standard output: every printed text reaches the console whole
// and in one write, at the bound of the local buffer (511 characters and its
// terminator) and far beyond it.
#include "kernel/console_output.h"

#include <gtest/gtest.h>

#include <string>

#include "host/testing/fake_kernel.h"

namespace {

// Characters that differ by position, so a lost, doubled or shifted byte shows.
std::string Pattern(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

TEST(ConsoleOutputTest, PrintedTextArrivesByteForByteInOneWriteEachSideOfTheLocalBuffer) {
  fake::FakeKernel& fk = fake::FakeKernel::Get();
  for (const size_t length : {510u, 511u, 512u, 513u, 2000u}) {
    SCOPED_TRACE(length);
    fk.Reset();
    const std::string text = Pattern(length);
    kernel::ConsolePrintf("%s", text.c_str());
    EXPECT_EQ(fk.TakeConsoleOutput(), text);
    EXPECT_EQ(fk.CallsOf(fake::Slot::ConsoleWrite).size(), 1u);
  }
}

}  // namespace
