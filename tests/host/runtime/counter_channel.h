#pragma once
// What the two channel test modules share: their service names and the
// reports they send to the in-kernel "OProbe" (entry 1, probe::Report).

#include <cstdint>

namespace counter {

inline constexpr const char* kSubjectService = "Counter.Source.OCounterData.S";
inline constexpr const char* kObserverService = "Counter.Sink.OCounterData.O";
inline constexpr uint32_t kValues = 6;          // the subject sends 1 to kValues
inline constexpr uint32_t kRegions = 2;         // ...through this many regions, reused
inline constexpr uint32_t kSent = 100;          // report: value sent, in region `address`
inline constexpr uint32_t kNoFreeRegion = 101;  // report: every region still held
inline constexpr uint32_t kReceived = 102;      // report: value received, from region `address`

}  // namespace counter
