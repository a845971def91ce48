// The live stream of a body session: each frame carries every joint's torque
// and the state the torso, with the fall flag; a joints session's stream has
// neither, as before.

#include <gtest/gtest.h>

#include "web/live_json.h"

namespace web {
namespace {

TEST(LiveBodyJson, ABodyFrameCarriesTheTorquesAndTheTorsoAndAJointsFrameNeither) {
  LiveFrame body;
  body.hasBody = true;
  body.torqueNm[5] = 0.15249f;
  body.torsoHeightMm = 124.56f;
  body.torsoTiltDeg = 50.0f;
  body.fallen = true;
  const nlohmann::json onBody = LiveBatchJson({body}, 0);
  EXPECT_DOUBLE_EQ(onBody["frames"][0]["tq"][5].get<double>(), 0.152);
  EXPECT_EQ(onBody["frames"][0]["tq"].size(), 17u);
  EXPECT_DOUBLE_EQ(onBody["state"]["body"]["height_mm"].get<double>(), 124.56);
  EXPECT_TRUE(onBody["state"]["body"]["fallen"].get<bool>());
  EXPECT_DOUBLE_EQ(onBody["state"]["body"]["fall_tilt_deg"].get<double>(), 45.0);

  const nlohmann::json onJoints = LiveBatchJson({LiveFrame{}}, 0);
  EXPECT_FALSE(onJoints["frames"][0].contains("tq"));
  EXPECT_FALSE(onJoints["state"].contains("body"));
}

}  // namespace
}  // namespace web
