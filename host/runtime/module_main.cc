// The main of every module process: start-up through the terminator row of
// the entry table, then one message at a time to the entry of its selector.

#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "host/runtime/entry_state.h"
#include "host/runtime/host_streams.h"
#include "host/runtime/kernel_link.h"
#include "kernel/host_streams.h"
#include "kernel/kernel_status.h"
#include "kernel/module_start.h"
#include "wire/link_records.h"

namespace {

// Every message reaches its entry in a buffer as large as the largest message,
// zero-filled past the bytes received.
alignas(16) uint8_t messageBuffer[kernel::kMaxMessageSize];

const EntryRow* TerminatorRow() {
  const EntryRow* row = entryTable;
  while (row->selector != kNoSelector) ++row;
  return row;
}

EntryFunction EntryOf(Selector selector) {
  const EntryRow* table = runtime::entryState.table;
  for (int32_t row = 0; table != nullptr && row < runtime::entryState.rows; ++row) {
    if (table[row].selector == selector) return table[row].entry;
  }
  return nullptr;
}

void RunEntry(const module_link::Delivery& delivery) {
  std::memset(messageBuffer + delivery.size, 0, sizeof messageBuffer - delivery.size);
  runtime::entryState.inEntry = true;
  runtime::entryState.exitCalls = 0;
  runtime::entryState.replyDue = delivery.callerWaits != 0;
  if (EntryFunction entry = EntryOf(delivery.selector)) entry(messageBuffer);
  runtime::entryState.inEntry = false;
  runtime::entryState.replyDue = false;
  runtime::EndEntry();
}

void SayNotStartedByKineta(const char* program) {
  static const char text[] = ": a module of the kineta robot; start it with: kineta run ";
  (void)!write(2, program, strlen(program));
  (void)!write(2, text, sizeof text - 1);
  (void)!write(2, program, strlen(program));
  (void)!write(2, "\n", 1);
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  if (!runtime::LinkConnected()) {
    SayNotStartedByKineta(argv[0]);
    return 2;
  }
  (void)runtime::AttachConsoleStreams(*clientStreamCalls);
  const EntryRow* terminator = TerminatorRow();
  if (terminator->entry == nullptr) return 2;
  uint32_t heapGrowthStep = kernel::kDefaultHeapGrowthStep;
  terminator->entry(&heapGrowthStep);

  module_link::Delivery delivery{};
  while (runtime::WaitForKernel(delivery, messageBuffer) == module_link::Kind::kDeliver) {
    RunEntry(delivery);
  }
  // Quit: static destruction runs now, with the link still served.
  return 0;
}
