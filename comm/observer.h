#pragma once
// OObserver: the receiving end of a data channel.
//
// The service manager tells it, by a ConnectMessage to its connect entry, which
// subject to attach to; the observer introduces itself with a ControlMessage
// (through the loop-back when the subject lives in this same object) and
// remembers the subject by the ready entry it answers with. Each notification
// becomes a NotifyInfo whose regions are mapped into this module; SendReady
// tells the subjects it wants more and gives back the regions nobody here holds
// any more.
//
// Protocol with one subject (the numbers are the message order):
//   1. ConnectMessage {6, 0, control entry}  from the service manager
//   2. ControlMessage command 7 (5 locally)  -> ControlReplyMessage {13, 0, ready entry, 4}
//      a reply with protocol word -1 is a V10 subject: command 1 again
//   3. StatusReply {2, consent}              to the service manager
//   4. NotifyMessage / ONotifyMessage        -> NotifyHandler fills a NotifyInfo
//   5. ReadyMessage / ReadyMessageV10        SendReady, with the released regions

#include <cstdint>
#include <list>

#include "comm/notify_info.h"
#include "comm/subject_record.h"
#include "framework/service_entry.h"
#include "kernel/kernel_types.h"
#include "shm/data_manager.h"
#include "shm/memory_map_agent.h"
#include "wire/channel_messages.h"

class OObserver {
 public:
  using SHManager = MemoryMapAgent;

  OObserver();
  // Sends nothing. Releases the regions only its record still holds; then the
  // registry holder goes, then the received-data record, then the subjects.
  virtual ~OObserver();
  OObserver(const OObserver&) = delete;
  OObserver& operator=(const OObserver&) = delete;

  // Accepted only while no subject is attached.
  [[nodiscard]] OStatus SetNotify(const ServiceEntry& entry);

  // Handler of the connect entry: attach (action 0, when consent is 0) or detach
  // (action 1), then the status reply {2, consent} to the service manager.
  [[nodiscard]] OStatus ConnectHandler(const void* message, OStatus consent);

  // Handler of the notify entry; fills `info`. A notification naming a subject
  // this observer is not attached to is refused (kPeerNotFound), `info` untouched.
  [[nodiscard]] OStatus NotifyHandler(const void* message, NotifyInfo* info);

  // Ready to every attached subject (2 when there is none), or to one.
  [[nodiscard]] OStatus SendReady(int32_t value);
  [[nodiscard]] OStatus SendReady(int32_t value, const ServiceEntry& subject);

  size_t SubjectCount() const { return subjects.size(); }
  const ServiceEntry& GetNotifyEntry() const { return notifyEntry; }
  // The record of an attached subject named by its ready entry, or null.
  const SubjectRecord* FindSubject(const ServiceEntry& subject) const;

 private:
  using SubjectList = std::list<SubjectRecord>;

  [[nodiscard]] OStatus Attach(const ConnectMessage& message);
  [[nodiscard]] OStatus Detach(const ConnectMessage& message);
  [[nodiscard]] OStatus SendControl(const ConnectMessage& message, int32_t command,
                                    ControlReplyMessage& reply);
  [[nodiscard]] OStatus SendControlRemotely(const ControlMessage& control, const WireEntry& target,
                                            ControlReplyMessage& reply);
  [[nodiscard]] OStatus SendControlLocally(const ControlMessage& control, const WireEntry& target,
                                           ControlReplyMessage& reply);
  ControlMessage BuildControl(const ConnectMessage& message, int32_t command) const;
  void PrintConnectError(const char* detail, OStatus error) const;
  SubjectList::iterator FindAttached(const ServiceEntry& named);
  void ReleaseUnreturned(const ServiceEntry& subject);

  bool FromAttachedSubject(const WireEntry& subject) const;
  [[nodiscard]] OStatus Notify22(const NotifyMessage& message, NotifyInfo& info);
  [[nodiscard]] OStatus NotifyV10(const ONotifyMessage& message, NotifyInfo& info);
  int32_t BoundedItemCount(int32_t announced) const;
  // False, reported once, when `count` more items would put more units of the
  // subject in the record than a subject that waits for ready ever lends.
  bool HasRoomFor(const ServiceEntry& subject, int32_t count);
  RCRegion* MapItem(RegionID id, uint32_t offset, uint32_t size);
  RCRegion* CopyInline(const uint8_t* bytes, uint32_t size);

  [[nodiscard]] OStatus SendReadyTo(int32_t value, const SubjectRecord& record);
  uint32_t CollectHandles(const ServiceEntry& subject);
  uint32_t CollectUnlockPairs(const ServiceEntry& subject);

  ServiceEntry notifyEntry;
  uint32_t skip;
  uint32_t minSize;
  uint32_t maxSize;
  SubjectList subjects;  // the most recently attached first
  DataManager dataManager;
  SHManager shManager;
  ReadyMessage readyMessage;
  ReadyMessageV10 readyMessageV10;
};
