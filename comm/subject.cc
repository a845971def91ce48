// OSubject: construction, configuration and connection control.

#include "comm/subject.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "comm/channel_status.h"
#include "comm/local_call.h"
#include "comm/service_entry_text.h"
#include "kernel/console_output.h"
#include "kernel/kernel_calls.h"

namespace {

// Holds one unit of 13 regions, the most a notification carries, and its separator.
constexpr uint32_t kMinimumCapacity = 14;

}  // namespace

// The two notification messages are members reused from send to send. Their type is set only here
// and their subject only here and in SetReadyEntry; the send methods rely on both. A bufferSize of
// 0 means that CapacityFor works out each queue's size.
OSubject::OSubject() : readyEntry(kNoServiceEntry), bufferSize(0), notifyUnitSize(1) {
  notifyMessage = NotifyMessage{};
  notifyMessage.type = kNotifyMessageType;
  notifyMessage.subject = kNoWireEntry;
  notifyMessageV10 = ONotifyMessage{};
  notifyMessageV10.type = kONotifyMessageType;
  notifyMessageV10.subject = kNoWireEntry;
}

OSubject::~OSubject() {
  for (ObserverRecord* record : observers) delete record;
  observers.clear();
}

// The settings guarded here are already in use once an observer is attached: its queue was sized
// from them, and the control reply gave it the ready entry. Changing them then would leave the two
// ends disagreeing.
OStatus OSubject::RefuseWhenConnected(const char* method) const {
  if (observers.empty()) return comm::kOK;
  kernel::ConsolePrintf("Error ! OSubject%s::%s()\n", EntryText(readyEntry).c_str(), method);
  kernel::ConsolePrintf("\tCannot set entry after connection is established.\n");
  return comm::kAlreadyConnected;
}

OStatus OSubject::SetReadyEntry(const ServiceEntry& entry) {
  const OStatus refused = RefuseWhenConnected("SetReadyEntry");
  if (refused != comm::kOK) return refused;
  readyEntry = entry;
  notifyMessage.subject = ToWire(entry);
  notifyMessageV10.subject = ToWire(entry);
  return comm::kOK;
}

OStatus OSubject::SetBufferSize(uint32_t size) {
  const OStatus refused = RefuseWhenConnected("SetBufferSize");
  if (refused != comm::kOK) return refused;
  bufferSize = size;
  return comm::kOK;
}

OStatus OSubject::SetNotifyUnitSize(uint32_t size) {
  const OStatus refused = RefuseWhenConnected("SetNotifyUnitSize");
  if (refused != comm::kOK) return refused;
  notifyUnitSize = size;
  return comm::kOK;
}

// Only the type word is read until the type is known to be right, and a null message counts as
// type 0. A wrong type returns without a reply; once the type matches, each outcome, refusals
// included, is answered through SendControlReply.
OStatus OSubject::ControlHandler(const void* message, OStatus consent) {
  int32_t type = 0;
  if (message != nullptr) std::memcpy(&type, message, sizeof type);
  if (type == kControlMessage21Type) {
    kernel::ConsolePrintf("OSubject%s::ControlHandler()\n", EntryText(readyEntry).c_str());
    kernel::ConsolePrintf("\tVersion mismatch : zodEzodirEdez 2.1 is obsolete.\n");
    kernel::ConsolePrintf("\tPlease use version 2.2 or lator.\n");
    return comm::kWrongMessageType;
  }
  if (type != kControlMessageType) {
    kernel::ConsolePrintf("Fatal Error ! OSubject%s::ControlHandler()\n",
                          EntryText(readyEntry).c_str());
    kernel::ConsolePrintf("\tWrong Message Type [%u]\n", static_cast<uint32_t>(type));
    return comm::kWrongMessageType;
  }
  ControlMessage control;
  std::memcpy(&control, message, sizeof control);

  // Stays in place for a command the switch does not handle, so the sender is told of it in the
  // reply.
  OStatus status = comm::kUnknownCommand;
  switch (control.command) {
    case AddObserverLocal:
    case AddObserver:
      status = AddObserverRecord(control, consent, kProtocol22);
      break;
    case AddObserverV10:
      status = AddObserverRecord(control, consent, kProtocolV10);
      break;
    case RemoveObserverV10:
    case RemoveObserverLocal:
    case RemoveObserver:
      status = RemoveObserverRecord(control, consent);
      break;
    default:
      break;
  }
  return SendControlReply(message, status);
}

// The reply goes back the way the message came, whatever its command says.
OStatus OSubject::SendControlReply(const void* message, OStatus status) {
  const ControlReplyMessage reply{kControlReplyMessageType, status, ToWire(readyEntry),
                                  kProtocol22};
  const OStatus error = IsLocalDelivery(message) ? LocalReply(&reply, sizeof reply)
                                                 : kernel::Reply(&reply, sizeof reply);
  // The add or remove has already been done and is not undone here; the caller gets kReplyFailed
  // in place of its status.
  if (error != comm::kOK) {
    kernel::ConsolePrintf("Error ! OSubject%s::ControlHandler()\n", EntryText(readyEntry).c_str());
    kernel::ConsolePrintf("\tReply() failed. sError = %d\n", error);
    return comm::kReplyFailed;
  }
  return status;
}

// The owner's SetBufferSize is taken as it is; only what a peer's message
// decides is bounded, since a queue of that size is allocated at once.
uint32_t OSubject::CapacityFor(uint32_t maxUnits, int32_t protocol) const {
  if (bufferSize != 0) return bufferSize;
  if (protocol == kProtocolV10) return kMinimumCapacity;
  // With units of 3 regions, 10 units need 10 * (3 + 1) = 40 entries. A result of 4 is raised to
  // 14 and one of 8000 cut to 4096. A product that wraps, such as 1073741824 * 4 = 0, also ends
  // within these bounds; the queue is then just smaller and discards sooner.
  const uint32_t computed = maxUnits * (notifyUnitSize + 1);  // unsigned 32-bit on purpose
  return std::clamp(computed, kMinimumCapacity, ObserverRecord::kMaxCapacity);
}

OStatus OSubject::AddObserverRecord(const ControlMessage& message, OStatus consent,
                                    int32_t protocol) {
  // The owner's refusal value is passed on unchanged and becomes the status in the reply.
  if (consent != comm::kOK) {
    kernel::ConsolePrintf("Warning ! OSubject%sControlHandler()\n", EntryText(readyEntry).c_str());
    kernel::ConsolePrintf("\tUser Method failed. Refusing connection\n");
    return consent;
  }
  // An observer of the older protocol gets a minimum and maximum of one unit whatever its message
  // says; its skip value is still used.
  const bool v10 = protocol == kProtocolV10;
  auto* record = new (std::nothrow)
      ObserverRecord(FromWire(message.observer), message.skip, v10 ? 1 : message.minSize,
                     v10 ? 1 : message.maxSize, CapacityFor(message.maxSize, protocol), protocol);
  // Either the record or its queue may have failed to allocate. Such a record must not enter the
  // list, because Put and the senders use the queue without checking Valid().
  if (record == nullptr || !record->Valid()) {
    delete record;
    return comm::kNoMemory;
  }
  // The newest record goes first and lookups stop at the first match, so if an entry is added
  // twice, the later record is the one found and the one a single remove deletes.
  observers.push_front(record);
  return comm::kOK;
}

OStatus OSubject::RemoveObserverRecord(const ControlMessage& message, OStatus consent) {
  if (consent != comm::kOK) {
    kernel::ConsolePrintf("Warning ! OSubject%sControlHandler()\n", EntryText(readyEntry).c_str());
    kernel::ConsolePrintf("\tUser Method failed. Refusing disconnection\n");
    return consent;
  }
  const auto position = findObserver(FromWire(message.observer));
  // Removing an observer that is not attached succeeds, so a repeated remove does no harm;
  // findObserver has printed the miss.
  if (position == observers.end()) return comm::kOK;
  // The destructor gives back the regions still queued and those sent but not returned. Deleting
  // the record leaves the list node alone, so `position` can still be erased.
  delete *position;
  observers.erase(position);
  return comm::kOK;
}

namespace {

// A template so that the const and the non-const findObserver share one search and each gets its
// own iterator type.
template <typename List>
auto FindIn(List& observers, const ServiceEntry& entry) {
  return std::find_if(observers.begin(), observers.end(), [&entry](const ObserverRecord* record) {
    return SameEntry(record->observerEntry, entry);
  });
}

}  // namespace

void OSubject::PrintObserverMiss(const ServiceEntry& entry) const {
  kernel::ConsolePrintf("OSubject%s::findObserver()\n", EntryText(readyEntry).c_str());
  kernel::ConsolePrintf("\tNo such observer registered: %s\n", EntryText(entry).c_str());
}

OSubject::ObserverList::iterator OSubject::findObserver(const ServiceEntry& entry) {
  const auto position = FindIn(observers, entry);
  if (position == observers.end()) PrintObserverMiss(entry);
  return position;
}

OSubject::ObserverList::const_iterator OSubject::findObserver(const ServiceEntry& entry) const {
  const auto position = FindIn(observers, entry);
  if (position == observers.end()) PrintObserverMiss(entry);
  return position;
}

const ObserverRecord* OSubject::FindRecord(const ServiceEntry& entry) const {
  const auto position = FindIn(observers, entry);
  return position == observers.end() ? nullptr : *position;
}
