/*
 * Maps a selector to its entry function by linear search, and wraps four operations of the
 * module's object as such functions.
 */
#include "framework/entry_table.h"

#include "kernel/kernel_calls.h"

EntryFunction FindEntry(Selector selector) {
  // The table carries no length, so without a kNoSelector row this scan would run past its end.
  for (const EntryRow* row = entryTable; row->selector != kNoSelector; ++row) {
    if (row->selector == selector) return row->entry;
  }
  return nullptr;
}

void InitStub(void* message) {
  // The event points into `message` rather than copying the payload, so Init must not keep that
  // pointer.
  ModuleObject().Init(OLifecycleEvent::FromMessage(message));
  (void)kernel::ExitEntry();
}

void LaunchStub(void* message) {
  ModuleObject().Launch(OLifecycleEvent::FromMessage(message));
  (void)kernel::ExitEntry();
}

void HaltStub(void* message) {
  ModuleObject().Halt(OLifecycleEvent::FromMessage(message));
  (void)kernel::ExitEntry();
}

void TeardownStub(void* message) {
  ModuleObject().Teardown(OLifecycleEvent::FromMessage(message));
  (void)kernel::ExitEntry();
}
