#pragma once
// What one module may hold of the robot's shared memory. Every region is a
// descriptor and memory of the kineta process, so without a bound one module
// could take them all and leave none for the others (or for saving a file).
// System objects inside kineta are not bound: they are part of the robot.
// This header holds the bounds only; the region table applies them.

#include <cstddef>
#include <cstdint>

namespace platform {

struct RegionLimits {
  // Regions a module has created and not deleted. The tuning tool needs a
  // few dozen; four modules at the bound stay far below a default limit of
  // 1024 descriptors of kineta's process.
  size_t maxRegions = 256;
  // Their total size (whole pages): far above any module of the robot, and a
  // bound on the memory one module can make kineta hand out.
  size_t maxBytes = size_t{256} << 20;
  // Regions of other objects a module holds the right to at once.
  size_t maxAttached = 256;
  // Failed attaches in a row after which the module is reported: an observer
  // meets a stale region now and then, never this many in a row.
  uint32_t reportFailedAttachesAfter = 16;
};

enum class RegionRefusal { kNone, kRegionCount, kRegionBytes, kAttachedCount };

}  // namespace platform
