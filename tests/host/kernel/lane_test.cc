// In fast mode every module speaks on the shared-memory lane of its link. A
// module that scribbles over its lane ends alone, with a line that says why,
// and a module that dies while the kernel waits on its lane is noticed. When
// several messages wait for a module, the next goes with the one delivered,
// and the module still runs them in order, each after the one before has had
// every answer it waited for.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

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

struct WaitInsideEntry {
  const char* what;
  probe::Command first;  // what the entry before the waiting messages does
  bool toOtherModule;    // `first` goes to the other probe module
  OStatus status;        // of the first's request
  OStatus status2;       // kSendForReply: of its ReceiveReply
};

TEST(KernelLaneTest, MessagesThatWaitTogetherRunInOrderEachAfterTheAnswersOfTheOneBefore) {
  const WaitInsideEntry cases[] = {
      {"a call to a system object", MakeCommand(probe::kCall, kNoObject, 2), false, kernel::kOK, 0},
      {"a call to another module", MakeCommand(probe::kCall, kNoObject, probe::kPingEntry), true,
       kernel::kOK, 0},
      {"a send for reply and its receive", MakeCommand(probe::kSendForReply, kNoObject, 2), false,
       kernel::kOK, kernel::kOK},
      {"a look-up by name", MakeCommand(probe::kFindObject, kNoObject, 0, 0, 0, 0, "OProbe"), false,
       kernel::kOK, 0},
  };
  for (const WaitInsideEntry& c : cases) {
    SCOPED_TRACE(c.what);
    KernelHarness harness("", {}, /*fast=*/true);
    const OID module = harness.StartProbeModule();
    const OID other = harness.StartProbeModule();
    ASSERT_NE(module, kNoObject);
    ASSERT_NE(other, kNoObject);
    probe::Command first = c.first;
    first.target = c.toOtherModule ? other : harness.probe().self_;
    const probe::Command series[] = {first, MakeCommand(probe::kCountLifecycle),
                                     MakeCommand(probe::kFindObject, 0, 0, 0, 0, 0, "OProbe"),
                                     MakeCommand(probe::kCountLifecycle)};
    const size_t before = harness.probe().reports.size();
    for (const probe::Command& command : series) {
      ASSERT_EQ(harness.kernel().Send(harness.probe().self_, module, probe::kCommandEntry, &command,
                                      sizeof command),
                kernel::kOK);
    }
    ASSERT_TRUE(harness.RunUntil(
        [&] { return harness.probe().reports.size() >= before + std::size(series); }));
    const std::vector<probe::Report>& reports = harness.probe().reports;
    ASSERT_EQ(reports.size(), before + std::size(series));
    for (size_t i = 0; i < std::size(series); ++i) {
      EXPECT_EQ(reports[before + i].op, series[i].op) << "report " << i;
    }
    EXPECT_EQ(reports[before].status, c.status);
    EXPECT_EQ(reports[before].status2, c.status2);
    if (first.op != probe::kFindObject) {
      uint32_t word = 0;
      std::memcpy(&word, reports[before].bytes, sizeof word);
      EXPECT_EQ(word, probe::kPong);
    }
    EXPECT_EQ(reports[before + 2].status, kernel::kOK);
    EXPECT_EQ(reports[before + 2].value, harness.probe().self_);
    // Still served as ever afterwards, one message at a time.
    const auto ping = harness.Command(module, MakeCommand(probe::kCountLifecycle));
    ASSERT_TRUE(ping.has_value());
    EXPECT_EQ(ping->op, probe::kCountLifecycle);
    EXPECT_TRUE(Live(harness, module));
  }
}

}  // namespace
}  // namespace platform_test
