#pragma once
// Every request a module process makes over its link, decoded and checked
// against the packet it came in before anything in it is trusted: a size that
// does not match, an unknown kind or a second request before the first one's
// answer ends the module. A well-formed request is carried out by the part it
// concerns (the router for messages and replies, the region table, the console
// broker, the scheduler for waits) and answered through the module's link.
// This part owns the receive buffer only: it keeps no state of its own between
// packets, and it never queues, schedules or completes anything itself.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/kernel/console.h"
#include "host/kernel/console_broker.h"
#include "host/kernel/limit_notices.h"
#include "host/kernel/module.h"
#include "host/kernel/module_ends.h"
#include "host/kernel/object_table.h"
#include "host/kernel/region_table.h"
#include "host/kernel/router.h"
#include "host/kernel/scheduler.h"
#include "wire/link_records.h"

namespace platform {

class LinkRequests {
 public:
  // The parts the requests reach.
  struct Parts {
    ObjectTable& objects;
    Router& router;
    Scheduler& scheduler;
    ConsoleBroker& consoleReads;
    Console& console;
    RegionTable& regions;
    ModuleEnds& ends;
    LimitNotices& notices;
  };
  // Console output the terminal has not taken yet, past which a module's
  // write is answered only once the terminal has caught up: a module that
  // writes while nobody reads waits, instead of kineta's memory growing.
  static constexpr size_t kMaxConsoleBacklog = size_t{64} << 10;
  // What one module may hold of the robot's shared memory.
  static constexpr RegionLimits kRegionLimits{};

  explicit LinkRequests(Parts parts);

  // The link of module `oid` is readable (or has ended).
  void OnLinkEvent(OID oid, uint32_t events);
  // Handles every packet waiting on the lane of module `oid`; whether there was one.
  bool DrainLane(OID oid);
  // The process of module `oid` has ended: handles what it sent before, still
  // unread on its lane or socket, up to a request that waits for an answer
  // (nobody is left to take it).
  void TakeLastWords(OID oid);

 private:
  // The next packet an ended module left, into packet_; its size, or 0 when none is left.
  size_t NextLeftPacket(Module& module);
  // Whether more packets may have come with this one (it has no answer).
  bool HandlePacket(Module& module, const uint8_t* packet, size_t size);
  void HandleRequest(Module& module, module_link::Kind kind, const uint8_t* packet, size_t size);

  // messages and entries
  void HandleMessageRequest(Module& module, const uint8_t* packet, size_t size);
  void HandleSend(Module& module, const module_link::MessageRequest& request,
                  const uint8_t* message);
  void HandlePostedSend(Module& module, const module_link::MessageRequest& request,
                        const uint8_t* message);
  void HandleCall(Module& module, const module_link::MessageRequest& request,
                  const uint8_t* message);
  void HandleSendForReply(Module& module, const module_link::MessageRequest& request,
                          const uint8_t* message);
  void HandleReceiveReply(Module& module, const uint8_t* packet, size_t size);
  void HandleReply(Module& module, const uint8_t* packet, size_t size);
  void TakeReply(Module& module, const uint8_t* reply, size_t size);
  void HandleEntryDone(Module& module, const uint8_t* packet, size_t size);

  // start-up, regions and the console
  void HandleFindObject(Module& module, const uint8_t* packet, size_t size);
  void HandleEntryTable(Module& module, const uint8_t* packet, size_t size, bool announce);
  void HandleFinishStartup(Module& module);
  void HandleRegion(Module& module, module_link::Kind kind, const uint8_t* packet, size_t size);
  void HandleNewRegion(Module& module, const module_link::RegionRequest& request);
  void NoteHostRefusal(Module& module, size_t size, int error);
  void HandleAttach(Module& module, const module_link::RegionRequest& request);
  void HandleDeleteRegion(Module& module, const module_link::RegionRequest& request);
  void NoteRegionRefusal(const Module& module, RegionRefusal refusal);
  void NoteFailedAttach(const Module& module);
  // The success answer naming `region`, with its descriptor on first use.
  void AnswerWithRegion(Module& module, const RegionTable::Region& region);
  void HandleConsole(Module& module, module_link::Kind kind, const uint8_t* packet, size_t size);
  void AnswerConsoleWrite(Module& module);

  // Answers through the module's link; a failed send ends the module.
  void Answer(Module& module, OStatus status);
  void SendAnswer(Module& module, const module_link::Answer& answer, int fd = -1);

  Parts parts_;
  std::vector<uint8_t> packet_;
};

}  // namespace platform
