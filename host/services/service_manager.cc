/*
 * Answers requests about service names and channel connections, with the names kept in the
 * registry and the joining left to the connector. Handlers for requests only judge the record;
 * OnMessage replies first and then queues the connects or disconnects that follow from it. The
 * table's pairs are worked out against the registry at each use, at boot and at each connect
 * request, so names registered in between are taken into account. Start must run before any
 * message or boot step, as it sets the kernel and may replace the table.
 */
#include "host/services/service_manager.h"

#include "host/services/record_decoding.h"
#include "host/services/robot_commanders.h"
#include "host/services/service_manager_status.h"
#include "host/services/status_reply.h"
#include "wire/service_manager_records.h"

namespace platform {

// The connector is constructed from `registry_`, so `registry_` must stay declared before it in
// the class: members are built in declaration order, whatever this list says.
ServiceManager::ServiceManager(ConnectionTable table)
    : table_(std::move(table)), connector_(registry_) {}

void ServiceManager::Start(KernelPort& kernel, OID self) {
  kernel_ = &kernel;
  connector_.Start(kernel, self);
  const std::string& text = kernel.ConnectionTableText();
  // With no text from the kernel, the table given to the constructor stays in force.
  if (text.empty()) return;
  std::string error;
  if (!ConnectionTable::Parse(text, "connection table", &table_, &error)) {
    // Nothing is connected rather than half a table.
    table_ = ConnectionTable{};
    const std::string line = "kineta: " + error + "; no channel is connected\n";
    kernel.WriteStderr(line.data(), line.size());
  }
}

void ServiceManager::OnMessage(const IncomingMessage& message) {
  switch (message.selector) {
    case service_manager::kRegisterServiceEntrySelector:
      ReplyStatus(*kernel_, message.call, HandleRegister(message));
      return;
    case service_manager::kCleanUpServiceEntriesOfSelector: {
      // Answered first: the sender may itself observe one of its subjects.
      const OStatus status = HandleCleanUp(message);
      ReplyStatus(*kernel_, message.call, status);
      // A refused request must not reach this: the sender would lose its names and connections
      // over a bad record.
      if (status == kServiceOK) Forget(message.from);
      return;
    }
    case service_manager::kConnectSelector: {
      const OStatus status = HandleConnect(message);
      ReplyStatus(*kernel_, message.call, status);
      if (status == kServiceOK) {
        for (const ConnectionPair& pair : table_.PairsFor(registry_)) connector_.QueueConnect(pair);
      }
      return;
    }
    case service_manager::kDisconnectSelector: {
      const OStatus status = HandleDisconnect(message);
      ReplyStatus(*kernel_, message.call, status);
      // The sender's names stay registered, unlike after Forget, so a later connect request can
      // pair them again.
      if (status == kServiceOK) connector_.QueueDisconnectsOf(message.from, false);
      return;
    }
    default:
      ReplyStatus(*kernel_, message.call, kServiceUnknownRequest);
      return;
  }
}

void ServiceManager::OnObjectGone(OID oid) {
  Forget(oid);
}

// Steps other than kModulesInitialised have nothing to wait for here, so `done` is called at once;
// without that call the boot step would never be reported finished.
void ServiceManager::OnBootStep(BootStep step, std::function<void()> done) {
  if (step == BootStep::kModulesInitialised) return ConnectAll(std::move(done));
  done();
}

void ServiceManager::ConnectAll(std::function<void()> done) {
  const std::vector<ConnectionPair> pairs = table_.PairsFor(registry_);
  const std::string clash = RobotCommanderClash(pairs);
  if (!clash.empty()) {
    // Nothing is joined and no module is launched: the session ends here.
    kernel_->RequestShutdown(1, clash);
    return;
  }
  for (const ConnectionPair& pair : pairs) connector_.QueueConnect(pair);
  // Queued behind the connects instead of called here, because they are only queued at this point,
  // not yet carried out.
  connector_.QueueTask(std::move(done));
}

OStatus ServiceManager::RegisterService(const std::string& name, OID oid, Selector selector) {
  // Selector 0 is a valid entry; only negative ones such as -1 are refused.
  if (oid == kNoObject || selector < 0) return kServiceBadRecord;
  return registry_.Register(name, ServiceEntryAddress{oid, selector});
}

OStatus ServiceManager::HandleRegister(const IncomingMessage& message) {
  service_manager::RegisterServiceEntryRequest record{};
  if (!DecodeRecord(message, &record) ||
      record.type != service_manager::RegisterServiceEntryRequest::kType) {
    return kServiceBadRecord;
  }
  // Ownership is judged before the name, so a record for another object's entry gets
  // kServiceNotOwnEntry even if its name is bad too.
  if (record.oid != message.from) return kServiceNotOwnEntry;
  // BoundedText would quietly cut an unterminated name and register one the sender never gave, so
  // it is refused first.
  if (!IsTerminated(record.name)) return kServiceBadName;
  return RegisterService(BoundedText(record.name), record.oid, record.selector);
}

// Changes nothing itself: the names are removed by Forget, after OnMessage has replied.
OStatus ServiceManager::HandleCleanUp(const IncomingMessage& message) {
  service_manager::CleanUpServiceEntriesOfRequest record{};
  if (!DecodeRecord(message, &record) ||
      record.type != service_manager::CleanUpServiceEntriesOfRequest::kType) {
    return kServiceBadRecord;
  }
  if (record.oid != message.from) return kServiceNotOwnEntry;
  return kServiceOK;
}

OStatus ServiceManager::HandleConnect(const IncomingMessage& message) {
  service_manager::ConnectRequest record{};
  return DecodeRecord(message, &record) ? kServiceOK : kServiceBadRecord;
}

OStatus ServiceManager::HandleDisconnect(const IncomingMessage& message) {
  return HandleConnect(message);
}

// Shared by a clean-up request and the end of an object. The names go first, so pairs worked out
// from now on cannot include them.
void ServiceManager::Forget(OID oid) {
  registry_.RemoveAllOf(oid);
  connector_.QueueDisconnectsOf(oid, true);
}

}  // namespace platform
