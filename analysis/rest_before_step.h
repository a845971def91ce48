#pragma once
// What the frames just before the reference changes say about the joint: how
// noisy its reading is when nothing moves it, and whether it was still.
// Both come from the same few frames, the last ones before t = 0, because the
// first frames of a recording may show the joint settling back after its
// gains were restored, which says nothing about the step.

#include <cstddef>
#include <vector>

namespace tools {

// Frames of rest read before the step: 64 ms.
inline constexpr size_t kRestFrames = 8;
// Fewer frames than this before t = 0 cannot tell noise from motion.
inline constexpr size_t kFewestRestFrames = 3;

struct RestReading {
  size_t frames = 0;          // 0: too few frames before the step to read
  double sigmaDeg = 0;        // standard deviation about the straight-line fit
  double countsPerFrame = 0;  // |slope| of that fit, in encoder counts a frame
};

// Reads the frames [zero + 1 - kRestFrames, zero] of `y` (fewer when the
// recording starts later), `zero` being the last sample before the step.
RestReading ReadRest(const std::vector<double>& y, size_t zero);

}  // namespace tools
