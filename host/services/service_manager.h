#pragma once
// "OServiceManager": the registry of service names and the connections of the
// connection table.
//
// Requests (each answered with the status reply {2, status}):
//   4  register a service entry (140 bytes, type 9) - only an entry of the
//      sender itself;
//   5  clean up the entries of an object (8 bytes, type 4) - only the sender's
//      own; the observers connected to its subjects are then disconnected;
//   6  connect every pair of the table not yet connected;
//   7  disconnect every connection with an end in the sender.
// 6 and 7 are answered at once and their ConnectMessages follow, because the
// sender itself may be one of the observers to be told.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/kernel/system_object.h"
#include "host/services/channel_connector.h"
#include "host/services/connection_table.h"
#include "host/services/service_registry.h"

namespace platform {

class ServiceManager final : public SystemObject {
 public:
  // `table` serves unless the kernel supplies a table's text at Start.
  explicit ServiceManager(ConnectionTable table = ConnectionTable::BuiltIn());

  const char* Name() const override { return "OServiceManager"; }
  void Start(KernelPort& kernel, OID self) override;
  void OnMessage(const IncomingMessage& message) override;
  void OnObjectGone(OID oid) override;
  // Connects the table's pairs once every module has answered Init.
  void OnBootStep(BootStep step, std::function<void()> done) override;

  // Boot, after every module's Init: connects each pair of the table in turn,
  // waiting for each observer's answer; a pair with an unregistered service is
  // reported on stderr and skipped, a pattern stands for the names registered
  // by then. `done` runs after the last pair. Pairs that would give the
  // robot's command channel two subjects join nothing: the session is ended
  // with one line saying so (RobotCommanderClash), and `done` never runs.
  void ConnectAll(std::function<void()> done);

  // For objects inside kineta (the virtual robot): the same rules as request 4.
  [[nodiscard]] OStatus RegisterService(const std::string& name, OID oid, Selector selector);

  std::optional<ServiceEntryAddress> FindService(const std::string& name) const {
    return registry_.Find(name);
  }
  const std::vector<Connection>& Connections() const { return connector_.Connections(); }

 private:
  [[nodiscard]] OStatus HandleRegister(const IncomingMessage& message);
  [[nodiscard]] OStatus HandleCleanUp(const IncomingMessage& message);
  [[nodiscard]] OStatus HandleConnect(const IncomingMessage& message);
  [[nodiscard]] OStatus HandleDisconnect(const IncomingMessage& message);
  void Forget(OID oid);

  ConnectionTable table_;
  ServiceRegistry registry_;
  ChannelConnector connector_;
  KernelPort* kernel_ = nullptr;
};

}  // namespace platform
