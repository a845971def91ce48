// The load meter: a test's peak and holding torque from its first frame, a
// new test measured afresh, and nothing after the frames the tool records.

#include "sim/load_meter.h"

#include <gtest/gtest.h>

namespace robot {
namespace {

// The knee's servo on a plant that stands at 0: its torque follows the
// reference's distance from there (0.02 rad: some 0.47 N·m; 0.005 rad: 0.12).
struct Knee {
  Knee() {
    joints[5].SetGains({16, 0, 0, 14, 0, 15});
    joints[5].SwitchGain(true);
  }
  void Frame(LoadMeter& meter, int32_t referenceMicroRad, const TestKey& key) {
    joints[5].SetReference(referenceMicroRad);
    (void)joints[5].DriveTorque(true, 0.0);
    joints[5].FollowPlant(0.0, 0.0);
    meter.Frame(joints, key, 0.0);
  }
  JointServos joints{};
};

TEST(LoadMeter, MeasuresATestFromItsFirstFrameAndANewTestAfresh) {
  Knee knee;
  LoadMeter meter;
  const TestKey first{5, 200000, 1};
  knee.Frame(meter, 20000, first);  // a peak in the first frame
  for (int frame = 1; frame < LoadMeter::kRecordedFrames; ++frame) knee.Frame(meter, 5000, first);
  const JointLoads loads = meter.Loads();
  EXPECT_EQ(loads.joint, 5);
  EXPECT_EQ(loads.frames, LoadMeter::kRecordedFrames);
  EXPECT_GT(loads.peakNm, 3.0 * loads.holdingNm);
  EXPECT_GT(loads.holdingNm, 0.0);

  // Frames past the recording leave the figures as they were.
  knee.Frame(meter, 600000, first);
  EXPECT_EQ(meter.Loads().peakNm, loads.peakNm);

  // The tool applies gains again: another test, measured from nothing.
  knee.Frame(meter, 5000, {5, 200000, 2});
  EXPECT_EQ(meter.Loads().frames, 1);
  EXPECT_LT(meter.Loads().peakNm, loads.peakNm);
}

}  // namespace
}  // namespace robot
