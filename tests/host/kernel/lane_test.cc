// In fast mode every module speaks on the shared-memory lane of its link. A
// module that scribbles over its lane ends alone, with a line that says why,
// and a module that dies while the kernel waits on its lane is noticed.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kernel/kernel_status.h"
#include "tests/host/kernel/kernel_harness.h"

namespace platform_test {
namespace {

bool Live(KernelHarness& harness, OID module) {
  const auto modules = harness.kernel().LiveModules();
  return std::find(modules.begin(), modules.end(), module) != modules.end();
}

struct LaneFault {
  const char* what;
  probe::Op op;
  const char* line;  // what the kernel says of the module; empty: the reaper's line
};

TEST(KernelLaneTest, AModuleThatEndsOnItsLaneEndsAloneAndIsSaid) {
  const LaneFault faults[] = {
      {"a packet larger than any", probe::kScribbleLaneCount,
       "wrote a malformed packet or count on its link's lane: ended"},
      {"no room for the kernel's answer", probe::kScribbleLaneRoom,
       "left no room on its link's lane (or scribbled over its counts): ended"},
      {"killed while the kernel waits on its lane", probe::kKillSelf, "killed by signal 9"},
  };
  for (const LaneFault& fault : faults) {
    SCOPED_TRACE(fault.what);
    StderrCapture captured;
    KernelHarness harness("", {}, /*fast=*/true);
    const OID witness = harness.StartProbeModule();
    const OID module = harness.StartProbeModule();
    ASSERT_NE(witness, kNoObject);
    ASSERT_NE(module, kNoObject);
    const probe::Command command = MakeCommand(fault.op, 0, 0);
    ASSERT_EQ(harness.kernel().Send(harness.probe().self_, module, probe::kCommandEntry, &command,
                                    sizeof command),
              kernel::kOK);
    ASSERT_TRUE(harness.RunUntil([&] {
      harness.kernel().ReapChildren();
      return !Live(harness, module);
    }));
    // The other module is served as before, on its own lane.
    EXPECT_TRUE(harness.Command(witness, MakeCommand(probe::kCountLifecycle)).has_value());
    (void)harness.RunUntil([&] {
      harness.kernel().ReapChildren();
      return harness.kernel().UnreapedModules() <= 1;
    });
    const std::string text = captured.Text();
    EXPECT_NE(text.find(fault.line), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace platform_test
