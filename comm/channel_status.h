#pragma once
// Status values that the channel ends return or send in their replies (0 is
// success everywhere). One value can carry several meanings depending on where it
// arises; each meaning has its own name.

#include "kernel/kernel_types.h"

namespace comm {

inline constexpr OStatus kOK = 0;

// 2
inline constexpr OStatus kPeerNotFound = 2;       // no such connected peer
inline constexpr OStatus kSendNotifyFailed = 2;   // the Send of a notification failed
inline constexpr OStatus kBadLocalCallState = 2;  // a pending local call in an unknown state
// 4: a subject operation named an observer that is not registered
inline constexpr OStatus kNoSuchObserver = 4;
// 5: LocalSend without a place for the handle
inline constexpr OStatus kNoHandlePlace = 5;
// 6
inline constexpr OStatus kUnknownReadySender = 6;  // ready message from an unregistered observer
inline constexpr OStatus kNoMemoryForReply = 6;    // LocalReply could not copy the reply
// 7: entry or size set after the first peer was connected
inline constexpr OStatus kAlreadyConnected = 7;
// 12: a message of the wrong type, or of protocol 2.1
inline constexpr OStatus kWrongMessageType = 12;
// 13: the Send of a ready message failed
inline constexpr OStatus kSendReadyFailed = 13;
// 14: sending a control message failed
inline constexpr OStatus kSendControlFailed = 14;
// 16
inline constexpr OStatus kReplyFailed = 16;   // the kernel Reply (or the local reply) failed
inline constexpr OStatus kNoLocalEntry = 16;  // LocalSend: no entry with that selector
// 17: receiving a control reply failed
inline constexpr OStatus kReceiveControlFailed = 17;
// 18
inline constexpr OStatus kNotifyEntryNotSet = 18;  // a connect message before SetNotify
inline constexpr OStatus kLocalCallGone = 18;      // local call not pending, or given up
// 19
inline constexpr OStatus kObserverRefused = 19;  // the subject refused the observer
inline constexpr OStatus kNoLocalReply = 19;     // local entry returned without replying
inline constexpr OStatus kNoLocalCaller = 19;    // LocalReply with no call waiting
// 20: ONotifyMessage data area full
inline constexpr OStatus kONotifyMessageFull = 20;
// 23
inline constexpr OStatus kUnknownCommand = 23;  // control command not in the table
inline constexpr OStatus kLocalReplyLost = 23;  // the local reply was lost for lack of memory
// 24: local receive buffer smaller than the reply
inline constexpr OStatus kLocalBufferTooSmall = 24;
// 25: data dropped before the observer's maximum was reached
inline constexpr OStatus kDroppedBeforeMaximum = 25;
// 28
inline constexpr OStatus kDroppedBeforeMinimum = 28;  // data dropped below the observer's minimum
inline constexpr OStatus kLocalReplyPending = 28;     // the local call has not been answered yet

// ---- statuses of this implementation, in values the table above leaves free ----
// SetData found an empty queue with no room for an entry (maxSize 0 or a
// capacity below 2): nothing to throw away, nothing queued.
inline constexpr OStatus kNoQueueRoom = 3;
// SetData without a region: a null pointer, or the copy got no memory.
inline constexpr OStatus kNoRegion = 9;
// An observer record or its queue could not be allocated (sent as the reply).
inline constexpr OStatus kNoMemory = 11;
// NotifyHandler: the subject already has kMaxUnreturnedPerSubject units in the
// observer's record (it sends without waiting for ready); nothing is taken.
inline constexpr OStatus kTooMuchUnreturned = 10;

}  // namespace comm
