#pragma once
// Region IDs that another module cannot guess: a keyed permutation of a
// counter (a small Feistel network over the 32-bit ID space with round keys
// drawn at start-up). Being a permutation, no ID comes twice until the whole
// space is used, and it needs no memory of the IDs it gave; 0 is skipped.
// It owns the key and the counter only and knows nothing of the regions.

#include <array>
#include <cstdint>

#include "kernel/kernel_types.h"

namespace platform {

class RegionIdSource {
 public:
  static constexpr int kRounds = 8;
  using Key = std::array<uint64_t, kRounds>;

  RegionIdSource();  // a key from the system's random source
  explicit RegionIdSource(const Key& key) : key_(key) {}

  // The next ID, never 0 and never given before; false once all are used.
  [[nodiscard]] bool Next(RegionID* id);

 private:
  uint32_t Permute(uint32_t value) const;

  Key key_{};
  uint64_t counter_ = 0;
};

}  // namespace platform
