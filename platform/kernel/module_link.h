#pragma once
// The kernel's end of one module's link: receiving a packet, sending answers,
// deliveries and Quit, and the link's own state: whether the module is owed an
// answer (it may make no other request meanwhile) and which regions' memfds
// have already travelled to its process. It owns the socket traffic only: it
// neither reads what a request means nor decides what to answer, and a failed
// send is reported to the caller, which ends the module.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/kernel/module_process.h"
#include "wire/link_records.h"

namespace platform {

class ModuleLink {
 public:
  explicit ModuleLink(const ModuleProcess& process) : process_(process) {}

  // One packet into `buffer`, without waiting; recv's result.
  ssize_t Receive(std::vector<uint8_t>& buffer);
  // Whether the module's end of the link is closed. A packet of no bytes and
  // the end of the link both read as 0 bytes; only this tells them apart.
  bool PeerClosed() const;

  // A request of `kind` begins; false if the module still waits for the answer
  // of an earlier one, which no correct runtime does.
  [[nodiscard]] bool BeginRequest(module_link::Kind kind);

  // False if the packet could not be sent whole: the module is to be dropped.
  [[nodiscard]] bool SendAnswer(module_link::Answer answer, const uint8_t* bytes, size_t size,
                                int fd = -1);
  [[nodiscard]] bool SendStatus(OStatus status);
  [[nodiscard]] bool SendDelivery(OID from, Selector selector, const std::vector<uint8_t>& bytes,
                                  bool callerWaits);
  [[nodiscard]] bool SendQuit();

  // Whether the region's memfd must travel with this answer: only the first
  // time, since the process maps a region once and reuses the mapping.
  bool NeedsDescriptor(RegionID region) { return sentRegions_.insert(region).second; }
  void ForgetRegion(RegionID region) { sentRegions_.erase(region); }

 private:
  enum class State { kReady, kAnswerOwed };

  bool SendWhole(const void* packet, size_t size);

  const ModuleProcess& process_;
  State state_ = State::kReady;
  std::set<RegionID> sentRegions_;
};

}  // namespace platform
