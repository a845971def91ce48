#pragma once
// Joins channel ends for the service manager. Every connect and disconnect is
// a ConnectMessage to an observer's connect entry, naming a subject's control
// entry; the observer attaches to (or leaves) the subject and then answers with
// a status reply. Jobs run strictly one at a time: the next ConnectMessage goes
// out only once the observer has answered the last one (or the kernel has told
// us it never will), so no observer ever has two connect requests pending.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/kernel/system_object.h"
#include "host/services/connection_table.h"
#include "host/services/service_registry.h"

namespace platform {

struct Connection {
  ConnectionPair names;
  ServiceEntryAddress subject;   // the subject's control entry
  ServiceEntryAddress observer;  // the observer's connect entry
};

class ChannelConnector {
 public:
  explicit ChannelConnector(const ServiceRegistry& registry) : registry_(registry) {}

  void Start(KernelPort& kernel, OID self);

  // Connects the pair when its turn comes, if both services are registered then
  // and the pair is not connected already.
  void QueueConnect(const ConnectionPair& pair);
  // Runs `task` once every job queued before it has finished.
  void QueueTask(std::function<void()> task);
  // Disconnects every connection with an end in `oid`. An object that is leaving
  // is not sent anything itself: only the observers of its subjects are told.
  void QueueDisconnectsOf(OID oid, bool objectLeaving);

  const std::vector<Connection>& Connections() const { return connections_; }

 private:
  struct Job {
    enum class Kind { kConnect, kDisconnect, kTask } kind;
    ConnectionPair names;
    Connection connection;  // kDisconnect
    std::function<void()> task;
  };

  void Pump();
  void Begin(Job job);
  void BeginConnect(const ConnectionPair& names);
  void SendConnectMessage(const Connection& connection, int32_t action);
  void Finish(uint64_t serial, OStatus status, const uint8_t* reply, size_t size);
  bool IsConnected(const Connection& connection) const;
  void Complain(const std::string& line);

  const ServiceRegistry& registry_;
  KernelPort* kernel_ = nullptr;
  OID self_ = kNoObject;
  std::deque<Job> jobs_;
  std::vector<Connection> connections_;
  // The job whose reply is awaited; a reply for any other serial is stale.
  bool waiting_ = false;
  bool pumping_ = false;
  uint64_t serial_ = 0;
  Job current_{};
};

}  // namespace platform
