/*
 * Turns a batch of live frames into the JSON that the page's stream carries. LiveBatchJson writes
 * every frame through FrameJson, then describes the robot once, from the batch's last frame,
 * through TestJson and BodyJson. Parts that do not apply become null or are left out.
 */
#include "web/live_json.h"

#include <cmath>

#include "analysis/test_loads.h"
#include "sim/joint_names.h"

namespace web {
namespace {

// Two decimals of a degree are finer than an encoder count and keep the
// stream small.
double Rounded(float value) {
  // Widening to double before rounding keeps the printed number short: 12.3456 becomes 12.35,
  // without the long tail a widened float would show.
  return std::round(static_cast<double>(value) * 100.0) / 100.0;
}

nlohmann::json FrameJson(const LiveFrame& frame) {
  nlohmann::json measured = nlohmann::json::array();
  nlohmann::json reference = nlohmann::json::array();
  nlohmann::json pwm = nlohmann::json::array();
  for (int joint = 0; joint < kLiveJoints; ++joint) {
    const auto j = static_cast<size_t>(joint);
    measured.push_back(Rounded(frame.measuredDeg[j]));
    reference.push_back(Rounded(frame.referenceDeg[j]));
    pwm.push_back(frame.pwm[j]);
  }
  // "q" and "k": the test this frame belongs to and its frame in it (0: none).
  nlohmann::json json = {{"n", frame.frame},         {"t", frame.seconds}, {"m", measured},
                         {"r", reference},           {"p", pwm},           {"q", frame.testNumber},
                         {"k", frame.framesRecorded}};
  // Without a body the key is absent rather than null, so a reader has to test for it.
  if (frame.hasBody) {
    // "tq": each joint's motor torque, N·m, to a thousandth.
    nlohmann::json torque = nlohmann::json::array();
    for (const float each : frame.torqueNm) {
      torque.push_back(std::round(static_cast<double>(each) * 1000.0) / 1000.0);
    }
    json["tq"] = torque;
  }
  return json;
}

nlohmann::json BodyJson(const LiveFrame& frame) {
  if (!frame.hasBody) return nullptr;
  return {{"height_mm", Rounded(frame.torsoHeightMm)},
          {"tilt_deg", Rounded(frame.torsoTiltDeg)},
          {"fallen", frame.fallen},
          {"fall_tilt_deg", tools::kFallTiltDeg}};
}

nlohmann::json TestJson(const LiveFrame& frame) {
  // -1 means no test has run yet; returning here also keeps a negative joint from being cast to a
  // huge index for JointName.
  if (frame.testJoint < 0) return nullptr;
  const auto& g = frame.gains;
  return {{"number", frame.testNumber},
          {"joint", frame.testJoint},
          {"name", robot::JointName(static_cast<size_t>(frame.testJoint))},
          {"gains", {g[0], g[1], g[2], g[3], g[4], g[5]}},
          {"target_deg", Rounded(frame.requestedDeg)},
          {"held_deg", Rounded(frame.heldDeg)},
          {"frames_recorded", frame.framesRecorded},
          {"frames_total", frame.framesTotal}};
}

}  // namespace

nlohmann::json LiveBatchJson(const std::vector<LiveFrame>& frames, uint64_t dropped) {
  nlohmann::json list = nlohmann::json::array();
  for (const LiveFrame& frame : frames) list.push_back(FrameJson(frame));
  // An empty batch has no last frame to describe, so its state stays null.
  nlohmann::json state = nullptr;
  if (!frames.empty()) {
    const LiveFrame& last = frames.back();
    state = {{"activity", last.activity}, {"test", TestJson(last)}, {"dropped", dropped}};
    if (last.hasBody) state["body"] = BodyJson(last);
  }
  return {{"frames", list}, {"state", state}};
}

nlohmann::json JointNamesJson() {
  nlohmann::json names = nlohmann::json::array();
  // Same index order as FrameJson's arrays: the name at 3 belongs to the values at m[3], r[3] and
  // p[3].
  for (int joint = 0; joint < kLiveJoints; ++joint) {
    names.push_back(robot::JointName(static_cast<size_t>(joint)));
  }
  return names;
}

}  // namespace web
