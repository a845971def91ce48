#include "tests/e2e/step_response.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/e2e/data_file.h"
#include "tests/e2e/scratch_folder.h"

namespace e2e {
namespace {

constexpr size_t kFramesPerFile = 256;
// The step is commanded right after the hold, so it shows at the start of the
// recording, not somewhere in it.
constexpr size_t kStepShowsWithin = 32;

}  // namespace

void ExpectStepResponse(const std::string& path, int targetDegrees) {
  SCOPED_TRACE(path);
  const ResponseFile file = ParseResponseFile(ReadWholeFile(path));
  ASSERT_EQ(file.formatError, "");
  ASSERT_EQ(file.rows.size(), kFramesPerFile);

  const std::string target = ReferenceText(targetDegrees);
  size_t stepFrame = 0;
  while (stepFrame < file.rows.size() && PrintedAngle(file.rows[stepFrame].reference) != target)
    ++stepFrame;
  EXPECT_LT(stepFrame, kStepShowsWithin) << "the reference never steps to " << target;
  for (size_t i = stepFrame; i < file.rows.size(); ++i) {
    ASSERT_EQ(PrintedAngle(file.rows[i].reference), target) << "frame " << i;
  }

  const double startDistance = std::fabs(file.rows.front().measured - targetDegrees);
  const double endDistance = std::fabs(file.rows.back().measured - targetDegrees);
  EXPECT_LT(endDistance, startDistance / 4) << "the joint does not follow the step";
}

}  // namespace e2e
