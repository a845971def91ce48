#pragma once
// The check every saved step response must pass, whatever led up to it.

#include <string>

namespace e2e {

// The file at `path` holds a whole response to a step to `targetDegrees`: 256
// well-formed lines, the reference at the target from early in the recording
// to its end, and the measured angle ending far nearer the target than it began.
void ExpectStepResponse(const std::string& path, int targetDegrees);

}  // namespace e2e
