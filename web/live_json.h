#pragma once
// Live frames as the page's stream carries them: one JSON object per batch,
//   {"frames": [{"n", "t", "m": [17 deg], "r": [17 deg], "p": [17 pwm],
//                "q": test number, "k": its frame}...],
//    "state": {"activity", "test": {...} or null, "dropped"}}
// where "state" is what the robot did at the batch's last frame.

#include <nlohmann/json.hpp>
#include <vector>

#include "web/live_frame.h"

namespace web {

nlohmann::json LiveBatchJson(const std::vector<LiveFrame>& frames, uint64_t dropped);

// The joints' names in frame order, for the page's legend.
nlohmann::json JointNamesJson();

}  // namespace web
