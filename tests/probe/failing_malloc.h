#pragma once
// Linked with -Wl,--wrap=malloc, lets a test make one malloc of a given size
// in the objects of its executable fail, as a heap with no room would. Every
// other call goes to the real malloc.

#include <cstddef>

namespace failing_malloc {

// The next malloc of exactly `size` bytes returns null; the ones after succeed.
void FailNextOfSize(size_t size);
// Whether that malloc has come since.
bool Failed();

}  // namespace failing_malloc
