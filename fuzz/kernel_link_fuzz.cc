// The kernel's reader of module packets, end to end: a real module process
// puts the input on its link as one packet, exactly as a broken or hostile
// module could. The kernel must answer it or drop only that module; either
// way it goes on serving the others (a second module answers a ping after
// every packet).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/host/kernel/kernel_harness.h"

namespace {

using platform_test::KernelHarness;

struct Robot {
  KernelHarness harness;
  OID witness = kNoObject;  // the module that must keep answering
  OID sender = kNoObject;   // the module that sends the packets
};

Robot& TheRobot() {
  static Robot* robot = [] {
    auto* made = new Robot();
    made->witness = made->harness.StartProbeModule();
    return made;
  }();
  return *robot;
}

bool Live(KernelHarness& harness, OID module) {
  const auto modules = harness.kernel().LiveModules();
  return std::find(modules.begin(), modules.end(), module) != modules.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Robot& robot = TheRobot();
  KernelHarness& harness = robot.harness;
  if (robot.witness == kNoObject) std::abort();
  if (robot.sender == kNoObject || !Live(harness, robot.sender)) {
    harness.kernel().ReapChildren();
    // A start can miss the harness's time limit on a loaded machine; a kernel
    // that no longer starts modules misses it every time.
    robot.sender = kNoObject;
    for (int tries = 0; tries < 3 && robot.sender == kNoObject; ++tries) {
      robot.sender = harness.StartProbeModule();
    }
    if (robot.sender == kNoObject) std::abort();
  }
  probe::Command command = platform_test::MakeCommand(probe::kRawPacket, 0, 0);
  command.size = static_cast<uint32_t>(std::min(size, sizeof command.text));
  std::memcpy(command.text, data, command.size);
  const size_t before = harness.probe().reports.size();
  if (harness.kernel().Send(harness.probe().self_, robot.sender, probe::kCommandEntry, &command,
                            sizeof command) != kernel::kOK) {
    std::abort();
  }
  const OID sender = robot.sender;
  if (!harness.RunUntil(
          [&] { return harness.probe().reports.size() > before || !Live(harness, sender); })) {
    std::abort();  // neither answered nor dropped: the kernel hangs on it
  }
  // The other module is served as before.
  const auto pong =
      harness.Command(robot.witness, platform_test::MakeCommand(probe::kCountLifecycle));
  if (!pong.has_value()) std::abort();
  harness.probe().reports.clear();
  return 0;
}
