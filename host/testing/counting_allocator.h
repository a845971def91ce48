#pragma once
// Linked into an executable, replaces its global allocator with one that counts
// the allocations made while counting is on, so a test or benchmark can show a
// stretch of code touches no heap.

#include <cstddef>

namespace counting_allocator {

void SetCounting(bool on);
void ResetCount();
size_t Count();

}  // namespace counting_allocator
