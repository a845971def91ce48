#include "host/kernel/console_broker.h"

#include <algorithm>

#include "kernel/kernel_status.h"
#include "wire/link_records.h"

namespace platform {

void ConsoleBroker::Read(Module& module, size_t capacity, bool duringShutdown) {
  const OID oid = module.Oid();
  if (events_.consoleReadStarted && !duringShutdown) {
    router_.PostWork([this, oid]() { events_.consoleReadStarted(oid); });
  }
  const size_t chunk = std::min<size_t>(capacity, module_link::kMaxConsoleChunk);
  readers_[oid].read = console_.Read(
      chunk, [this, oid](OStatus status, const std::string& bytes) { Done(oid, status, bytes); });
}

void ConsoleBroker::Done(OID oid, OStatus status, const std::string& bytes) {
  Module* reader = objects_.FindModule(oid);
  if (reader == nullptr || reader->Waiting() != Module::Wait::kConsole) return;
  Reader& state = readers_[oid];
  state.read = 0;
  // The end of input finishes a line the module has begun (a script's last
  // answer without a line feed); waiting for a new line, the module stays
  // blocked: it cannot take Halt, and shutdown ends it.
  if (status != kernel::kOK && !state.partialLine) {
    router_.PostWork([this, oid]() {
      const Module* module = objects_.FindModule(oid);
      if (events_.endOfInput && module != nullptr) events_.endOfInput(module->Name());
    });
    return;
  }
  Module::Wake wake{};
  wake.answer.header.kind = module_link::Kind::kAnswer;
  wake.answer.status = status;
  wake.answer.size = static_cast<uint32_t>(bytes.size());
  wake.bytes.assign(bytes.begin(), bytes.end());
  state.partialLine = !bytes.empty() && bytes.back() != '\n';
  reader->EndWait(std::move(wake));
}

void ConsoleBroker::Forget(const Module& module) {
  const auto found = readers_.find(module.Oid());
  if (found == readers_.end()) return;
  if (found->second.read != 0) console_.CancelRead(found->second.read);
  found->second.read = 0;
}

}  // namespace platform
