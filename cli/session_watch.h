#pragma once
// What kineta itself watches of a session besides running it: the tuning
// tool's tests (console lines on stderr) and, with --web, the live frames for
// the web page. Hooked onto the robot's frame; everything here runs in the
// loop and returns at once.

#include <cstdint>
#include <memory>

#include "host/kernel/console.h"
#include "host/kernel/system_object.h"

namespace web {
class LiveFeed;
}

namespace platform {

class TestMonitor;

class SessionWatch {
 public:
  SessionWatch();
  ~SessionWatch();
  SessionWatch(const SessionWatch&) = delete;
  SessionWatch& operator=(const SessionWatch&) = delete;

  // Hooks onto the robot among `objects`; does nothing without one. With a
  // `live` feed (--web), every frame goes there too; it must outlive the robot.
  void Attach(SystemObjectList& objects, Console& console, web::LiveFeed* live = nullptr);

  // Null before Attach or without a robot.
  const TestMonitor* Monitor() const { return monitor_.get(); }

  // What an interrupt now would stop that the operator would miss: a test
  // being recorded ("while recording a test of RFLEG_J1 (...)") or probed
  // ("while probing RFLEG_J1 (...)"), else "".
  std::string InterruptedWork() const;

 private:
  std::unique_ptr<TestMonitor> monitor_;
  uint64_t frames_ = 0;
};

}  // namespace platform
