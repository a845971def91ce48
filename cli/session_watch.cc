/*
 * Hangs a test monitor, and a live feed if there is one, on the virtual robot's frame hook. Each
 * frame updates the monitor that InterruptedWork later reads to say what a stop would lose.
 */
#include "cli/session_watch.h"

#include "cli/live_frame_source.h"
#include "cli/test_monitor.h"
#include "host/services/system_services.h"
#include "sim/virtual_robot.h"
#include "web/live_feed.h"

namespace platform {

SessionWatch::SessionWatch() = default;
// Defined here because unique_ptr needs the whole TestMonitor to delete it.
SessionWatch::~SessionWatch() = default;

void SessionWatch::Attach(SystemObjectList& objects, Console& console, web::LiveFeed* live) {
  auto* robot = FindSystemObject<robot::VirtualRobot>(objects);
  if (robot == nullptr) return;
  monitor_ = std::make_unique<TestMonitor>(
      *robot, [&console] { return console.ReadPending(); },
      [&console](const std::string& line) {
        const std::string text = line + "\n";
        (void)console.Write(2, text.data(), text.size());
      });
  // The hook keeps `this`, so the watch must outlive the robot's last frame. The monitor goes
  // first, so the published frame, numbered from 1, shows its new state.
  robot->afterFrame = [this, robot, live] {
    monitor_->AfterFrame();
    ++frames_;
    if (live != nullptr) live->Publish(LiveFrameOf(*robot, *monitor_, frames_));
  };
}

std::string SessionWatch::InterruptedWork() const {
  if (monitor_ == nullptr) return "";
  // An active probe is named ahead of a recording.
  if (monitor_->Probe().Active()) {
    return "while " + InterruptedProbeText(monitor_->Probe()) +
           ": the modules are halted and the test is not saved";
  }
  if (!monitor_->Test().Recording()) return "";
  const TestState& test = monitor_->Test();
  return "while recording a test of " + std::string(test.name) + " (" +
         std::to_string(test.framesRecorded) + " of " + std::to_string(kTestFrames) +
         " frames): the modules are halted and the test is not saved";
}

}  // namespace platform
