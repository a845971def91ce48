#pragma once
// Module start-up: the routine in the terminator row of the entry table.

#include <cstdint>

#include "kernel/kernel_types.h"

// The module's entry table, defined by the module (or a test binary) and filled
// by its static initialisation. The row with selector -1 ends it.
extern EntryRow entryTable[];

namespace kernel {

inline constexpr uint32_t kDefaultHeapGrowthStep = 16384;

// The heap's minimum growth step, taken from the start routine's argument.
uint32_t HeapGrowthStep();

// Runs through the terminator row. `arg` points to the heap growth step word
// (null keeps the default). On this host the C++ runtime has already built the
// statics before the first instruction of main, which is why the call table is
// constant-initialised; this routine makes the hook call, hands the table to the
// kernel and ends start-up.
void ModuleStart(void* arg);

// Counts the rows before the terminator.
int32_t CountEntryRows(const EntryRow* table);

}  // namespace kernel
