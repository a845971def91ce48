#pragma once
// The module's entry table and the lifecycle entry functions.
//
// The module defines, in its globals unit, after its object:
//   EntryRow entryTable[] = {{0, InitStub}, {1, LaunchStub}, {2, HaltStub},
//                            {3, TeardownStub}, <channel rows 4, 5, ...>,
//                            {-1, kernel::ModuleStart}};
// and the accessor below, returning its one object:
//   OObject& ModuleObject() { return limbTrainer; }
// The stubs reach the object only through ModuleObject().

#include "framework/object.h"
#include "kernel/kernel_types.h"
#include "kernel/module_start.h"  // extern EntryRow entryTable[]

// The module's one object. Defined by each module (and test binary) in its
// globals unit.
OObject& ModuleObject();

// The entry of the first row carrying `selector`, or null when the terminator
// comes first. The terminator's selector is never compared, so -1 gives null.
[[nodiscard]] EntryFunction FindEntry(Selector selector);

// Lifecycle entries, selectors 0 to 3. Each reads the lifecycle message into an
// OLifecycleEvent, runs the matching operation of ModuleObject() and ends the
// entry with ExitEntry.
void InitStub(void* message);
void LaunchStub(void* message);
void HaltStub(void* message);
void TeardownStub(void* message);
