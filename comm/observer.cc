// OObserver: construction, the notify entry, and attaching to and detaching
// from subjects.

#include "comm/observer.h"

#include <algorithm>
#include <cstring>

#include "comm/channel_status.h"
#include "comm/local_call.h"
#include "comm/service_entry_text.h"
#include "kernel/console_output.h"
#include "kernel/kernel_calls.h"
#include "kernel/kernel_status.h"
#include "kernel/traps.h"
#include "shm/rc_region.h"

// Presets what stays fixed in both ready messages; SetNotify adds the observer's entry, and each
// SendReady fills in only count, value and the released regions.
OObserver::OObserver() : notifyEntry(kNoServiceEntry), skip(0), minSize(1), maxSize(1) {
  readyMessage = ReadyMessage{};
  readyMessage.type = kReadyMessageType;
  readyMessage.observer = kNoWireEntry;
  readyMessageV10 = ReadyMessageV10{};
  readyMessageV10.type = kReadyMessageV10Type;
  readyMessageV10.observer = kNoWireEntry;
  std::fill(std::begin(readyMessageV10.pairs), std::end(readyMessageV10.pairs), kInvalidUnlockPair);
}

// Regions that only the received-data record holds can never be returned now;
// their handles are released so nothing leaks.
OObserver::~OObserver() {
  for (const SubjectRecord& record : subjects) ReleaseUnreturned(record.subject);
}

void OObserver::ReleaseUnreturned(const ServiceEntry& subject) {
  // Starts the walk from the beginning, as an earlier SendReady may have left the cursor partway.
  dataManager.ResetCursor();
  for (DataManager::Entry entry = dataManager.TakeNext(subject); entry.region != nullptr;
       entry = dataManager.TakeNext(subject)) {
    entry.region->DecRef();
  }
}

OStatus OObserver::SetNotify(const ServiceEntry& entry) {
  // Attached subjects were given the old entry in their ControlMessage and would go on notifying
  // it.
  if (!subjects.empty()) {
    kernel::ConsolePrintf("Error ! OObserver%s::SetNotify()\n", EntryText(notifyEntry).c_str());
    kernel::ConsolePrintf("\tCannot set entry after connection is established.\n");
    return comm::kAlreadyConnected;
  }
  notifyEntry = entry;
  readyMessage.observer = ToWire(entry);
  readyMessageV10.observer = ToWire(entry);
  return comm::kOK;
}

// The pointer leads into a list node, so it survives other attaches and detaches but not the
// detach of this subject.
const SubjectRecord* OObserver::FindSubject(const ServiceEntry& subject) const {
  const auto position =
      std::find_if(subjects.begin(), subjects.end(),
                   [&subject](const SubjectRecord& r) { return SameEntry(r.subject, subject); });
  return position == subjects.end() ? nullptr : &*position;
}

// A disconnect request names the subject's control entry; a record also
// answers to its ready entry.
OObserver::SubjectList::iterator OObserver::FindAttached(const ServiceEntry& named) {
  // The control entries of all records are tried before any ready entry, so a control match wins
  // even over a ready match nearer the front.
  const auto position =
      std::find_if(subjects.begin(), subjects.end(),
                   [&named](const SubjectRecord& r) { return SameEntry(r.control, named); });
  if (position != subjects.end()) return position;
  return std::find_if(subjects.begin(), subjects.end(),
                      [&named](const SubjectRecord& r) { return SameEntry(r.subject, named); });
}

// The service manager is answered with `consent`, whatever Attach or Detach returned; a wrong
// message type or an unset notify entry returns before any reply.
OStatus OObserver::ConnectHandler(const void* message, OStatus consent) {
  int32_t type = 0;
  // Copied rather than cast, so the message needs no alignment; a null message leaves type 0 and
  // is refused below.
  if (message != nullptr) std::memcpy(&type, message, sizeof type);
  if (type != kConnectMessageType) {
    kernel::ConsolePrintf("Fatal Error ! OObserver%s::ConnectHandler()\n",
                          EntryText(notifyEntry).c_str());
    kernel::ConsolePrintf("\tWrong type of message\n");
    return comm::kWrongMessageType;
  }
  if (notifyEntry.oid == kNoObject || notifyEntry.selector == kNoSelector) {
    kernel::ConsolePrintf("Error ! OObserver%s::ConnectHandler()\n",
                          EntryText(notifyEntry).c_str());
    kernel::ConsolePrintf("\tNotifyEntry is not set yet.\n");
    return comm::kNotifyEntryNotSet;
  }
  ConnectMessage connect;
  std::memcpy(&connect, message, sizeof connect);
  if (connect.action == kConnectAction && consent == comm::kOK) {
    (void)Attach(connect);
  } else if (connect.action == kDisconnectAction) {
    // Detaching does not depend on `consent`, and a request for an unknown subject is skipped but
    // still answered.
    if (FindAttached(FromWire(connect.subject)) != subjects.end()) (void)Detach(connect);
  }
  const StatusReply reply{StatusReply::kType, consent};
  if (kernel::Reply(&reply, sizeof reply) != kernel::kOK) {
    kernel::ConsolePrintf("Fatal Error ! OObserver%s::ConnectHandler()\n",
                          EntryText(notifyEntry).c_str());
    kernel::ConsolePrintf("\tReply for ServiceManager failed.\n");
    return comm::kReplyFailed;
  }
  return comm::kOK;
}

OStatus OObserver::Attach(const ConnectMessage& message) {
  ControlReplyMessage reply = kControlReplyPreset;
  OStatus sent = comm::kOK;
  if (message.subject.oid == notifyEntry.oid) {
    sent = SendControl(message, AddObserverLocal, reply);
  } else {
    // The newer command goes first; only an accepted answer that leaves the protocol unknown leads
    // to a second, V10 request, whose answer then decides the status.
    sent = SendControl(message, AddObserver, reply);
    // The buffer is prepared once for both: what the older subject's answer
    // does not write keeps the first answer's value.
    if (sent == comm::kOK && reply.status == comm::kOK && reply.protocol == kProtocolUnknown) {
      sent = SendControl(message, AddObserverV10, reply);
    }
  }
  if (sent != comm::kOK) return sent;
  if (reply.status != comm::kOK) {
    kernel::ConsolePrintf("Error ! OObserver%s::ConnectHandler\n", EntryText(notifyEntry).c_str());
    kernel::ConsolePrintf("\tAddObserver refused by Subject. OStatus = %u\n",
                          static_cast<uint32_t>(reply.status));
    return comm::kObserverRefused;
  }
  // An answer with protocol 4 is recorded as kProtocol22, one still at -1 as kProtocolV10;
  // SendReady and Detach pick their message form by it.
  const int32_t protocol = reply.protocol == kProtocolUnknown ? kProtocolV10 : kProtocol22;
  // The ready entry comes from the answer and the control entry from the request; FindAttached
  // matches on either.
  subjects.push_front(SubjectRecord{FromWire(reply.subject), protocol, FromWire(message.subject)});
  return comm::kOK;
}

// The record matched by the request is removed whatever the subject answered:
// the subject may not have written its entry into a refusal.
OStatus OObserver::Detach(const ConnectMessage& message) {
  const auto record = FindAttached(FromWire(message.subject));
  if (record == subjects.end()) return comm::kPeerNotFound;
  ControlReplyMessage reply = kControlReplyPreset;
  OStatus sent = comm::kOK;
  if (message.subject.oid == notifyEntry.oid) {
    sent = SendControl(message, RemoveObserverLocal, reply);
  } else if (record->protocol == kProtocolV10) {
    sent = SendControl(message, RemoveObserverV10, reply);
  } else if (record->protocol == kProtocol22) {
    sent = SendControl(message, RemoveObserver, reply);
  } else {
    return comm::kPeerNotFound;
  }
  // A request that failed to get through keeps the subject attached, so a later disconnect can
  // still find it; an actual answer, even a refusal, goes on to the removal.
  if (sent != comm::kOK) return sent;
  if (reply.status != comm::kOK) {
    kernel::ConsolePrintf("Error! OObserver%s::ConnectHandler()\n", EntryText(notifyEntry).c_str());
    kernel::ConsolePrintf("\tRemoveObserver subject status abnormal.\n");
    kernel::ConsolePrintf("\tstatus = %u\n", static_cast<uint32_t>(reply.status));
  }
  // Copied because erase destroys the record, and the release steps below still need the entry.
  const ServiceEntry subject = record->subject;
  subjects.erase(record);
  ReleaseUnreturned(subject);  // handles the application still holds are left as they are
  dataManager.Remove(subject);
  (void)shManager.ClearMemoryID();
  // May be a refusal although the subject is already gone from the list.
  return reply.status;
}

ControlMessage OObserver::BuildControl(const ConnectMessage& message, int32_t command) const {
  ControlMessage control{};
  control.type = kControlMessageType;
  control.command = command;
  control.observer = ToWire(notifyEntry);
  control.skip = skip;
  control.minSize = minSize;
  control.maxSize = maxSize;
  // The service manager's text, cut to fit with its terminator.
  const size_t length = strnlen(message.text, sizeof control.text - 1);
  std::memcpy(control.text, message.text, length);
  control.text[length] = '\0';
  return control;
}

// The command alone picks the route, so Attach and Detach must choose the Local commands exactly
// when the target is in this object.
OStatus OObserver::SendControl(const ConnectMessage& message, int32_t command,
                               ControlReplyMessage& reply) {
  const ControlMessage control = BuildControl(message, command);
  const bool local = command == AddObserverLocal || command == RemoveObserverLocal;
  return local ? SendControlLocally(control, message.subject, reply)
               : SendControlRemotely(control, message.subject, reply);
}

void OObserver::PrintConnectError(const char* detail, OStatus error) const {
  kernel::ConsolePrintf("Error ! OObsever%s::ConnectHandler()\n", EntryText(notifyEntry).c_str());
  kernel::ConsolePrintf("\t%s%d\n", detail, error);
}

// Sends the request, then collects the answer through a kernel trap that is given `reply` as its
// buffer. Kernel error codes go to the console only; the caller gets a comm status.
OStatus OObserver::SendControlRemotely(const ControlMessage& control, const WireEntry& target,
                                       ControlReplyMessage& reply) {
  ReplyHandle handle{-1, 0};
  const OStatus sent =
      kernel::SendForReply(target.oid, target.selector, &control, sizeof control, &handle);
  if (sent != kernel::kOK) {
    PrintConnectError("Sending ControlMessage failed. sError = ", sent);
    return comm::kSendControlFailed;
  }
  const trap::ReplyDescriptor descriptor{trap::kReceiveReplyCode, 0, handle};
  trap::ReceiveReplyRecord record{handle, &reply, sizeof reply, nullptr, &descriptor, 1, {-1, 0}};
  const OStatus trapped = kernel::Trap(trap::kGroupKernel, trap::kReceiveReply, &record);
  // Two results are folded into one: the record's status counts only when the trap itself
  // succeeded.
  const OStatus received = trapped != kernel::kOK ? trapped : record.status;
  if (received != kernel::kOK) {
    PrintConnectError("Receive ControlReplyMessage failed. sError = ", received);
    return comm::kReceiveControlFailed;
  }
  return comm::kOK;
}

OStatus OObserver::SendControlLocally(const ControlMessage& control, const WireEntry& target,
                                      ControlReplyMessage& reply) {
  PendingCall* call = nullptr;
  // Runs the subject's control entry to its end before returning, so the answer can be collected
  // at once. Only the selector is needed, the object being this one.
  const OStatus sent = LocalSend(target.selector, &control, sizeof control, &call);
  if (sent != comm::kOK) {
    PrintConnectError("Sending ControlMessage myself failed. sError = ", sent);
    return comm::kSendControlFailed;
  }
  // An answer shorter than `reply` overwrites only its first bytes; the rest keeps the preset from
  // Attach or Detach.
  const OStatus received = LocalReceive(call, &reply, sizeof reply);
  if (received != comm::kOK) {
    PrintConnectError("Receive ControlReplyMessage from myself failed. sError = ", received);
    // LocalReceive keeps the call on this result, and its handle is lost when this function
    // returns.
    if (received == comm::kLocalBufferTooSmall) (void)LocalDiscard(call);
    return comm::kReceiveControlFailed;
  }
  return comm::kOK;
}
