#include "tests/probe/failing_malloc.h"

#include <cstddef>

extern "C" void* __real_malloc(size_t size);  // NOLINT(bugprone-reserved-identifier)

namespace failing_malloc {
namespace {

// Set and read on the test's thread; the objects under test run on it too.
size_t sizeToFail = 0;
bool failed = false;

}  // namespace

void FailNextOfSize(size_t size) {
  sizeToFail = size;
  failed = false;
}

bool Failed() {
  return failed;
}

}  // namespace failing_malloc

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" void* __wrap_malloc(size_t size) {
  if (size != 0 && size == failing_malloc::sizeToFail) {
    failing_malloc::sizeToFail = 0;
    failing_malloc::failed = true;
    return nullptr;
  }
  return __real_malloc(size);
}
