/*
 * Carries the subscription to one command sender through its states and turns that sender's
 * notifications into vectors queued in the player. A connect runs through Attach, SendControl and
 * OnAddReply, and the service manager gets its answer at the end of that chain. An accepted
 * notification runs from HandleNotify to TakeVector; the handles or pairs collected on the way go
 * back with the next ready message. The flag asked_ keeps a second ready message from going out
 * before a notification has come. Open has to come first, since the handlers work through kernel_.
 */
#include "sim/command_observer.h"

#include <algorithm>
#include <cstring>

#include "sim/record_reading.h"
#include "sim/robot_status.h"

namespace robot {

namespace {

constexpr char kServiceManagerName[] = "OServiceManager";

}  // namespace

void CommandObserver::Open(platform::KernelPort& kernel, OID self, Selector notifySelector) {
  kernel_ = &kernel;
  self_ = self;
  notifyEntry_ = WireEntry{self, notifySelector};
}

// ---- connection ----

void CommandObserver::HandleConnect(const platform::IncomingMessage& message) {
  if (message.from != kernel_->FindObject(kServiceManagerName)) {
    ReplyToServiceManager(message.call, kRobotNotAllowed);
    return;
  }
  static_assert(sizeof(ConnectMessage) <= kernel::kMaxMessageSize);
  const auto connect = ReadAt<ConnectMessage>(message.data);
  // Only the header has to be complete: the text may be cut short, so Attach is told how many text
  // bytes came.
  if (message.size < ConnectMessage::kHeaderSize || connect.type != kConnectMessageType) {
    ReplyToServiceManager(message.call, kRobotBadRecord);
    return;
  }
  if (connect.action == kConnectAction) {
    // An exchange still under way counts as busy too, because control_ and connectText_ hold the
    // data of one exchange.
    if (state_ != State::kDetached) {
      ReplyToServiceManager(message.call, kRobotBusy);
      return;
    }
    Attach(connect, message.size - ConnectMessage::kHeaderSize, message.call);
  } else if (connect.action == kDisconnectAction && state_ == State::kAttached &&
             connect.subject.oid == control_.oid) {
    // The message names the control entry, the robot knows the subject by its
    // ready entry: the two share the object, which is what is matched.
    Detach(message.call);
  } else {
    // Also reached by an unknown action and by a disconnect that does not match the attached
    // subject: nothing changes.
    ReplyToServiceManager(message.call, kRobotOK);
  }
}

void CommandObserver::Attach(const ConnectMessage& connect, size_t textRoom,
                             platform::CallToken call) {
  state_ = State::kAttaching;
  control_ = connect.subject;
  // The text ends at its first zero byte, at the end of what came or one byte short of the field,
  // so the zeroed field stays terminated.
  const size_t length =
      strnlen(connect.text, std::min(textRoom, static_cast<size_t>(kConnectTextSize - 1)));
  std::memset(connectText_, 0, sizeof(connectText_));
  std::memcpy(connectText_, connect.text, length);
  SendControl(AddObserver, call);
}

void CommandObserver::SendControl(int32_t command, platform::CallToken call) {
  ControlMessage control{};
  control.type = kControlMessageType;
  control.command = command;
  control.observer = notifyEntry_;
  control.skip = 0;
  control.minSize = 1;
  control.maxSize = 1;
  std::memcpy(control.text, connectText_, sizeof(control.text));
  // The callback keeps its own copy. If Forget raises attempt_ from 4 to 5 while request 4 is out,
  // the reply finds 4 != 5 and leaves the state alone.
  const uint32_t attempt = ++attempt_;
  const OStatus sent = kernel_->SendForReply(
      self_, control_.oid, control_.selector, &control, sizeof(control),
      [this, command, call, attempt](OStatus status, const uint8_t* reply, size_t size) {
        const bool removal = command == RemoveObserver || command == RemoveObserverV10;
        if (attempt != attempt_) {
          // The subject was forgotten meanwhile: a removal is done all the same.
          ReplyToServiceManager(call, removal ? kRobotOK : kRobotBusy);
          return;
        }
        if (removal) {
          OnRemoveReply(call);
        } else {
          OnAddReply(command, status, reply, size, call);
        }
      });
  // A failed send ends in kDetached for a removal as well as for an add, so a later connect is not
  // refused as busy.
  if (sent != kRobotOK) {
    state_ = State::kDetached;
    ReplyToServiceManager(call, sent);
  }
}

void CommandObserver::OnAddReply(int32_t command, OStatus status, const uint8_t* reply, size_t size,
                                 platform::CallToken call) {
  if (state_ != State::kAttaching) {
    ReplyToServiceManager(call, kRobotBusy);
    return;
  }
  // The first failure found stays in outcome: each later check runs only while it is still
  // kRobotOK.
  OStatus outcome = status;
  ControlReplyMessage answer{};
  if (outcome == kRobotOK && (reply == nullptr || size < sizeof(answer))) outcome = kRobotBadRecord;
  if (outcome == kRobotOK) {
    answer = ReadAt<ControlReplyMessage>(reply);
    if (answer.type != kControlReplyMessageType) outcome = kRobotBadRecord;
  }
  if (outcome == kRobotOK) outcome = answer.status;
  // The same call token goes along and state_ stays kAttaching, so the service manager is answered
  // once, after the retry. The test on command keeps the retry from repeating itself.
  if (outcome == kRobotOK && answer.protocol == kProtocolUnknown && command == AddObserver) {
    SendControl(AddObserverV10, call);  // a subject of the older protocol
    return;
  }
  // Ready messages go to the subject's own object only.
  if (outcome == kRobotOK && answer.subject.oid != control_.oid) outcome = kRobotNotAllowed;
  if (outcome != kRobotOK) {
    state_ = State::kDetached;
    ReplyToServiceManager(call, outcome);
    return;
  }
  subject_ = answer.subject;
  // Taken from the command that succeeded, not from the answer's protocol field; it decides which
  // notifications, ready messages and removal command are used.
  protocol_ = command == AddObserverV10 ? kProtocolV10 : kProtocol22;
  state_ = State::kAttached;
  // Reset before AskIfDue, which sends nothing while asked_ is set. A removal that could not be
  // sent leaves both values as they were.
  asked_ = false;
  heldCount_ = 0;
  ReplyToServiceManager(call, kRobotOK);
  AskIfDue();
}

// Leaving kAttached first makes HandleNotify ignore notifications and AskIfDue stay silent while
// the removal is under way. The control entry is kept, as SendControl still needs it.
void CommandObserver::Detach(platform::CallToken call) {
  state_ = State::kDetaching;
  SendControl(protocol_ == kProtocolV10 ? RemoveObserverV10 : RemoveObserver, call);
}

void CommandObserver::OnRemoveReply(platform::CallToken call) {
  // Whatever the subject answered, the robot no longer listens to it.
  ForgetSubject();
  ReplyToServiceManager(call, kRobotOK);
}

// Matched by the control entry, known from Attach on, so an attachment still waiting for its reply
// can be forgotten too.
void CommandObserver::Forget(OID oid) {
  if (state_ == State::kDetached || control_.oid != oid) return;
  ++attempt_;  // a reply still on its way belongs to the forgotten subject
  ForgetSubject();
}

// The player's queue is not touched: vectors already pushed stay in it.
void CommandObserver::ForgetSubject() {
  state_ = State::kDetached;
  control_ = kNoWireEntry;
  subject_ = kNoWireEntry;
  heldCount_ = 0;
  asked_ = false;
}

void CommandObserver::ReplyToServiceManager(platform::CallToken call, OStatus status) {
  if (call == 0) return;
  const StatusReply reply{StatusReply::kType, status};
  (void)kernel_->Reply(call, &reply, sizeof(reply));
}

// ---- data ----

void CommandObserver::HandleNotify(const platform::IncomingMessage& message) {
  if (state_ != State::kAttached || message.from != subject_.oid) return;
  const auto type = ReadAt<int32_t>(message.data);
  if (type == kNotifyMessageType && protocol_ == kProtocol22) {
    NotifyCurrent(message);
  } else if (type == kONotifyMessageType && protocol_ == kProtocolV10) {
    NotifyV10(message);
  } else {
    return;
  }
  // Even a notification too short to hold an item counts as the answer to the last ready message;
  // otherwise asked_ would stay set and block the next one.
  asked_ = false;
  AskIfDue();
}

void CommandObserver::NotifyCurrent(const platform::IncomingMessage& message) {
  static_assert(sizeof(NotifyMessage) <= kernel::kMaxMessageSize);
  if (message.size < NotifyMessage::kHeaderSize) return;
  const auto notify = ReadAt<NotifyMessage>(message.data);
  const auto fits =
      static_cast<int32_t>((message.size - NotifyMessage::kHeaderSize) / sizeof(NotifyItem));
  // A count of 5 with room for 3 whole items reads at most 3; a negative count reads none.
  const int32_t count = std::clamp<int32_t>(notify.count, 0, std::min(kMaxNotifyItems, fits));
  for (int32_t i = 0; i < count; ++i) {
    const NotifyItem& item = notify.items[i];
    // Held before the region is looked at, so the handle goes back even when its vector proves
    // unusable.
    HoldHandle(item.handle);
    TakeRegionItem(item.regionID, item.offset, item.size);
  }
}

void CommandObserver::NotifyV10(const platform::IncomingMessage& message) {
  static_assert(sizeof(ONotifyMessage) <= kernel::kMaxMessageSize);
  if (message.size < ONotifyMessage::kHeaderSize) return;
  const auto notify = ReadAt<ONotifyMessage>(message.data);
  // The inner max turns a negative usedBytes into 0 before the cast, which would make a huge size
  // of it.
  const size_t used = std::min<size_t>({static_cast<size_t>(std::max(notify.usedBytes, 0)),
                                        static_cast<size_t>(kONotifyDataRoom),
                                        message.size - ONotifyMessage::kHeaderSize});
  size_t at = 0;
  for (int32_t record = 0; record < notify.recordCount && at + sizeof(int32_t) <= used; ++record) {
    const auto kind = ReadAt<int32_t>(notify.data, at);
    if (kind == kRegionRecordKind && at + kRegionRecordSize <= used) {
      const auto region = ReadAt<RegionRecord>(notify.data, at);
      HoldPair(UnlockPair{region.regionID, region.offset});
      // No size is passed on here, so the region's end and kCopyLimit alone bound the copy.
      TakeRegionItem(region.regionID, region.offset, UINT64_MAX);
      at += kRegionRecordSize;
    } else if (kind == kInlineRecordKind && at + kInlineRecordHeader <= used) {
      const auto length = ReadAt<uint32_t>(notify.data, at + sizeof(int32_t));
      // The right side cannot wrap below zero: the branch was entered only because the header
      // fits.
      if (length > used - at - kInlineRecordHeader) return;
      TakeVector(notify.data + at + kInlineRecordHeader, length);
      at += kInlineRecordHeader + length;
    } else {
      return;  // an unknown record: its length, and so everything after it, is unknown
    }
  }
}

void CommandObserver::TakeRegionItem(RegionID region, uint32_t offset, uint64_t size) {
  uint8_t* base = nullptr;
  size_t regionSize = 0;
  if (kernel_->MapRegion(self_, region, &base, &regionSize) != kRobotOK) return;
  // A larger offset would make the subtraction below wrap. One equal to regionSize passes and
  // gives an empty vector.
  if (offset > regionSize) return;
  // With a region of 20000 bytes, offset 1000 and size 18000, the three bounds are 18000, 19000
  // and 16384, so 16384 bytes are copied.
  const size_t length = static_cast<size_t>(
      std::min<uint64_t>({size, uint64_t{regionSize - offset}, uint64_t{kCopyLimit}}));
  // Copied first: the sender may go on writing its region.
  std::memcpy(copy_.data(), base + offset, length);
  TakeVector(copy_.data(), length);
}

void CommandObserver::TakeVector(const uint8_t* bytes, size_t size) {
  (void)player_.Push(ParseCommandVector(bytes, size));  // a full queue drops it
}

// The bound keeps heldCount_ within the array SendReadyOn copies from. HoldPair shares the
// counter, which works because protocol_ is fixed while attached.
void CommandObserver::HoldHandle(uint32_t handle) {
  if (heldCount_ < kMaxReadyHandles) heldHandles_[static_cast<size_t>(heldCount_++)] = handle;
}

void CommandObserver::HoldPair(UnlockPair pair) {
  if (heldCount_ < kMaxReadyHandles) heldPairs_[static_cast<size_t>(heldCount_++)] = pair;
}

// ---- readiness ----

void CommandObserver::AskIfDue() {
  // With two vectors pending nothing is sent; once the first has played out, Pending() is 1 and
  // the next call asks.
  if (state_ == State::kAttached && !asked_ && player_.Pending() <= 1) SendReadyOn();
}

void CommandObserver::SendReadyOn() {
  OStatus sent = kRobotOK;
  if (protocol_ == kProtocolV10) {
    ReadyMessageV10 ready{};
    ready.type = kReadyMessageV10Type;
    ready.value = ReadyOn;
    ready.observer = notifyEntry_;
    ready.count = heldCount_;
    std::copy_n(heldPairs_.begin(), heldCount_, ready.pairs);
    sent = kernel_->Send(self_, subject_.oid, subject_.selector, &ready, ready.Size());
  } else {
    ReadyMessage ready{};
    ready.type = kReadyMessageType;
    ready.value = ReadyOn;
    ready.observer = notifyEntry_;
    ready.count = heldCount_;
    std::copy_n(heldHandles_.begin(), heldCount_, ready.handles);
    sent = kernel_->Send(self_, subject_.oid, subject_.selector, &ready, ready.Size());
  }
  // The held entries and asked_ stay as they are, so the retry hands back the same ones.
  if (sent != kRobotOK) return;  // tried again at the next frame
  heldCount_ = 0;
  asked_ = true;
}

}  // namespace robot
