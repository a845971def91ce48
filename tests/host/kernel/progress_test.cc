// What the kernel counts as a module getting somewhere, which the stall guard
// of fast mode rests on: entries that only keep the robot's stream going do
// not count, the console and messages to other modules or services do.

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/kernel_status.h"
#include "tests/host/kernel/kernel_harness.h"

namespace platform_test {
namespace {

TEST(ProgressTest, MessagesToOthersAndTheConsoleCountButNotToItselfOrTheRobotLike) {
  KernelHarness harness;
  // OProbe stands for the robot here: the reports the module sends it do not count.
  harness.probe().showsProgress = false;
  const OID a = harness.StartProbeModule();
  const OID b = harness.StartProbeModule();
  ASSERT_NE(a, kNoObject);
  ASSERT_NE(b, kNoObject);

  struct Case {
    const char* name;
    probe::Command command;
    bool progress;
  };
  probe::Command console = MakeCommand(probe::kConsoleWrite);
  std::strcpy(console.text, "progress\n");
  const Case cases[] = {
      {"a message to itself", MakeCommand(probe::kSend, a, probe::kPingEntry, 8), false},
      {"only its report to the robot-like object", MakeCommand(probe::kFindObject), false},
      {"a message to another module", MakeCommand(probe::kSend, b, probe::kPingEntry, 8), true},
      {"console output", console, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = harness.kernel().LastProgressMicros();
    ASSERT_TRUE(harness.Command(a, c.command).has_value());
    // Wall clock here: any progress moves the moment past `before`.
    EXPECT_EQ(harness.kernel().LastProgressMicros() > before, c.progress);
  }
}

}  // namespace
}  // namespace platform_test
