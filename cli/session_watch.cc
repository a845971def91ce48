#include "cli/session_watch.h"

#include "cli/live_frame_source.h"
#include "cli/test_monitor.h"
#include "host/services/system_services.h"
#include "sim/virtual_robot.h"
#include "web/live_feed.h"

namespace platform {

SessionWatch::SessionWatch() = default;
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
  robot->afterFrame = [this, robot, live] {
    monitor_->AfterFrame();
    ++frames_;
    if (live != nullptr) live->Publish(LiveFrameOf(*robot, *monitor_, frames_));
  };
}

}  // namespace platform
