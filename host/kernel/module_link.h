#pragma once
// The kernel's end of one module's link: receiving a packet, sending answers,
// deliveries and Quit, and the link's own state: whether the module is owed an
// answer (it may make no other request meanwhile) and which regions' memfds
// have already travelled to its process. In fast mode the packets travel on
// the link's shared-memory lane instead, except an answer that passes a
// descriptor: that one goes on the socket and the lane says so. It owns the
// link traffic only: it
// neither reads what a request means nor decides what to answer, and a failed
// send is reported to the caller, which ends the module.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "host/kernel/module_process.h"
#include "host/link/packet_ring.h"
#include "wire/link_records.h"

namespace platform {

class ModuleLink {
 public:
  explicit ModuleLink(const ModuleProcess& process) : process_(process) {}

  // One packet into `buffer`, without waiting; recv's result.
  ssize_t Receive(std::vector<uint8_t>& buffer);

  // From now on packets travel on the process's lane (it has one).
  void UseLane();
  bool HasLane() const { return fromModule_.has_value(); }
  // One packet of the lane into `buffer` (its size in `*size`), without waiting.
  // At most kMaxPacket bytes: a larger packet reads as corrupt.
  link_ring::RingConsumer::Result ReceiveFromLane(std::vector<uint8_t>& buffer, size_t* size);
  // Whether the lane holds a packet not yet received.
  bool LaneHasPacket() const { return fromModule_.has_value() && !fromModule_->Empty(); }
  // Waits up to `nanos` for a packet on the lane; whether one is there.
  bool WaitOnLane(uint64_t nanos) {
    return fromModule_.has_value() && fromModule_->WaitForPacket(nanos);
  }
  // The module may wait for room on the lane: everything it sent was read.
  void LaneDrained() {
    if (fromModule_.has_value()) fromModule_->WakeProducer();
  }
  // Whether the module's end of the link is closed. A packet of no bytes and
  // the end of the link both read as 0 bytes; only this tells them apart.
  bool PeerClosed() const;

  // The module waits for the answer to its request.
  bool AnswerOwed() const { return state_ == State::kAnswerOwed; }
  // A request of `kind` begins; false if the module still waits for the answer
  // of an earlier one, which no correct runtime does.
  [[nodiscard]] bool BeginRequest(module_link::Kind kind);
  // Whether the module waits for an answer to a request of `kind`; entry
  // ends, replies and posted Sends get none, and the runtime goes on at once.
  static bool WaitsForAnswer(module_link::Kind kind) {
    return kind != module_link::Kind::kEntryDone && kind != module_link::Kind::kAbort &&
           kind != module_link::Kind::kReply && kind != module_link::Kind::kPostedSend;
  }

  // False if the packet could not be sent whole: the module is to be dropped.
  [[nodiscard]] bool SendAnswer(module_link::Answer answer, const uint8_t* bytes, size_t size,
                                int fd = -1);
  [[nodiscard]] bool SendStatus(OStatus status);
  [[nodiscard]] bool SendDelivery(OID from, Selector selector, const std::vector<uint8_t>& bytes,
                                  bool callerWaits);
  [[nodiscard]] bool SendQuit();
  // Why the last send failed, for the line that ends the module: nothing when
  // the socket failed (the process is ending; the reaper says how).
  const char* SendFailure() const {
    return laneRefused_ ? "left no room on its link's lane (or scribbled over its counts)" : "";
  }

  // Whether the region's memfd must travel with this answer: only the first
  // time, since the process maps a region once and reuses the mapping.
  bool NeedsDescriptor(RegionID region) { return sentRegions_.insert(region).second; }
  void ForgetRegion(RegionID region) { sentRegions_.erase(region); }

 private:
  enum class State { kReady, kAnswerOwed };

  // On the lane when there is one, else on the socket.
  bool SendPacket(const void* record, size_t recordSize, const void* bytes, size_t size);

  const ModuleProcess& process_;
  State state_ = State::kReady;
  std::set<RegionID> sentRegions_;
  std::optional<link_ring::RingConsumer> fromModule_;
  std::optional<link_ring::RingProducer> toModule_;
  bool laneRefused_ = false;
};

}  // namespace platform
