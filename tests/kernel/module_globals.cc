// The kernel test binary's module globals: an entry table of two rows and the
// start routine, which is all the start-up code needs.
#include "kernel/kernel_calls.h"
#include "kernel/module_start.h"

namespace {
void EndEntry(void*) {
  (void)kernel::ExitEntry();
}
}  // namespace

EntryRow entryTable[] = {{0, EndEntry}, {4, EndEntry}, {-1, kernel::ModuleStart}};
