#include "web/live_feed.h"

#include <chrono>

#include "web/background_priority.h"

namespace web {
namespace {

// Half a sensor vector's worth: the page sees frames within a few milliseconds.
constexpr auto kPumpPeriod = std::chrono::milliseconds(4);

}  // namespace

LiveFeed::LiveFeed() : pump_([this] { Pump(); }) {}

LiveFeed::~LiveFeed() {
  stopping_.store(true);
  pump_.join();
  history_.Close();
}

void LiveFeed::Pump() {
  LowerThisThreadsPriority();
  while (!stopping_.load()) {
    LiveFrame frame;
    while (ring_.Pop(&frame)) history_.Add(frame);
    std::this_thread::sleep_for(kPumpPeriod);
  }
}

}  // namespace web
