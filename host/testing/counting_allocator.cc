#include "host/testing/counting_allocator.h"

#include <cstdlib>
#include <new>

namespace {

size_t allocations = 0;
bool counting = false;

void* CountedAllocate(size_t size) {
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

namespace counting_allocator {

void SetCounting(bool on) {
  counting = on;
}
void ResetCount() {
  allocations = 0;
}
size_t Count() {
  return allocations;
}

}  // namespace counting_allocator

// The replaced operators pair malloc with free themselves; once inlined, the
// compiler sees free() of what it believes came from operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  void* p = CountedAllocate(size);
  if (p == nullptr) std::abort();
  return p;
}
void* operator new[](size_t size) {
  return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop
