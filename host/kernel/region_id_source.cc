/*
 * Turns a running counter into region IDs: Next steps the counter and Permute scrambles it under
 * the key set at construction, which must not change afterwards or IDs could repeat.
 */
#include "host/kernel/region_id_source.h"

#include <random>

namespace platform {
namespace {

constexpr uint64_t kIdSpace = uint64_t{1} << 32;

// A 64-bit finaliser: every input bit moves every output bit.
uint64_t Mix(uint64_t value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  value *= 0xc4ceb9fe1a85ec53ULL;
  value ^= value >> 33;
  return value;
}

}  // namespace

RegionIdSource::RegionIdSource() {
  std::random_device device;
  for (uint64_t& word : key_) word = (uint64_t{device()} << 32) | device();
}

uint32_t RegionIdSource::Permute(uint32_t value) const {
  auto left = static_cast<uint16_t>(value >> 16);
  auto right = static_cast<uint16_t>(value);
  for (const uint64_t roundKey : key_) {
    // XORing one half with a mix of the other can be undone whatever Mix returns, so two counter
    // values never share a result.
    const auto mixed = static_cast<uint16_t>(Mix(right ^ roundKey));
    const auto next = static_cast<uint16_t>(left ^ mixed);
    left = right;
    right = next;
  }
  return (uint32_t{left} << 16) | right;
}

bool RegionIdSource::Next(RegionID* id) {
  // The counter is 64 bits wide so that it can reach 2^32 and stop; a 32-bit one would wrap to 0
  // and repeat IDs.
  while (counter_ < kIdSpace) {
    const uint32_t candidate = Permute(static_cast<uint32_t>(counter_++));
    if (candidate != 0) {
      *id = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace platform
