#pragma once
// The live frames' way from the robot to the web page. The kernel's event loop
// is single-threaded and holds no locks, and a client that reads slowly must
// never delay the robot's next frame; so the web side runs in threads of its
// own: the loop only puts each frame into a bounded lock-free ring (Publish,
// never blocks, drops when full), and a pump thread of this class moves the
// frames into the history that the clients' streams read. The web side's
// threads run at a lower priority than the loop (background_priority.h).

#include <atomic>
#include <thread>

#include "web/frame_ring.h"
#include "web/live_history.h"

namespace web {

class LiveFeed {
 public:
  LiveFeed();
  ~LiveFeed();  // stops the pump and closes the history
  LiveFeed(const LiveFeed&) = delete;
  LiveFeed& operator=(const LiveFeed&) = delete;

  // The loop's side: returns at once, whatever the clients do.
  void Publish(const LiveFrame& frame) { (void)ring_.Push(frame); }

  LiveHistory& History() { return history_; }
  // Frames the ring had no room for since start.
  uint64_t Dropped() const { return ring_.Dropped(); }

 private:
  void Pump();

  FrameRing ring_;
  LiveHistory history_;
  std::atomic<bool> stopping_{false};
  std::thread pump_;
};

}  // namespace web
