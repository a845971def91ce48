#pragma once
// RequestIDPool: the 32 request IDs (0 to 31) that mark the robot API's
// unanswered requests, so an answer arriving later can be matched to its
// request. Taken from the front of `free_`; a released ID goes to its back.

#include <cstdint>

#include "framework/olist.h"
#include "kernel/kernel_types.h"

class RequestIDPool {
 public:
  static constexpr int32_t kCapacity = 32;
  static constexpr int32_t kFirstID = 0;
  static constexpr int32_t kNoID = -1;

  RequestIDPool();

  // The first free ID, now in use; kNoID when all are in use.
  [[nodiscard]] int32_t Take();
  // 0, or kRequestIDNotFound when `id` is not in use.
  [[nodiscard]] OStatus Release(int32_t id);

  int32_t FreeCount() const { return free_.Count(); }

 private:
  OList<int32_t, kCapacity> free_;
  OList<int32_t, kCapacity> used_;
};

// The module's pool, built during static initialisation.
extern RequestIDPool requestIDPool;
