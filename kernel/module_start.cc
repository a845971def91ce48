/*
 * Starts a module by telling the kernel about its entry table, between the static-construction
 * hook and the end of start-up. The matching destruction hook is left to run at exit.
 */
#include "kernel/module_start.h"

#include <cstdlib>

#include "kernel/kernel_calls.h"
#include "kernel/traps.h"

namespace kernel {
namespace {

uint32_t heapGrowthStep = kDefaultHeapGrowthStep;

void RunStaticFiniHook() {
  (void)StaticFiniHook();
}

}  // namespace

uint32_t HeapGrowthStep() {
  return heapGrowthStep;
}

// The table must have a terminator row, as nothing else stops the count.
int32_t CountEntryRows(const EntryRow* table) {
  int32_t rows = 0;
  while (table[rows].selector != kNoSelector) ++rows;
  return rows;
}

void ModuleStart(void* arg) {
  if (arg != nullptr) heapGrowthStep = *static_cast<const uint32_t*>(arg);
  (void)StaticInitHook();
  // Registered after every static object is built, so it runs as they are destroyed.
  std::atexit(RunStaticFiniHook);

  const int32_t rows = CountEntryRows(entryTable);
  trap::RegisterEntryTableRecord table{rows, entryTable, 1};
  (void)Trap(trap::kGroupKernel, trap::kRegisterEntryTable, &table);
  // Rows are announced only if the table was registered; start-up is finished either way.
  if (table.status == 0) {
    trap::AnnounceEntriesRecord announce{trap::kAnnounceCode, rows, 1};
    (void)Trap(trap::kGroupKernel, trap::kAnnounceEntries, &announce);
  }
  (void)FinishStartup();
}

}  // namespace kernel
