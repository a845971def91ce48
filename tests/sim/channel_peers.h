/*
 * Plays the module's side of the command and sensor channels over a FakePort, so that tests can
 * drive a VirtualRobot by hand. CommandSender attaches first; then each AnswerReadies call goes
 * through the robot's new ready messages, takes back the regions they return and sends a vector
 * filled by the test's next callback. Its two CommandRegions are lent by a notification and become
 * free again when a ready message names their handle. SensorReceiver registers itself as observer,
 * sends readies and maps the vectors that notifications name.
 */
#pragma once
// Scripted far ends of the robot's two channels, on the fake port: a module's
// command subject that answers every ready with the next vector, and a module's
// sensor observer.

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "sim/joint_table.h"
#include "sim/virtual_robot.h"
#include "tests/sim/fake_port.h"
#include "wire/channel_messages.h"
#include "wire/vector_records.h"

namespace robot::testing {

inline constexpr Selector kTrainerControl = 4;
inline constexpr Selector kTrainerReady = 5;
inline constexpr Selector kTrainerConnect = 6;
inline constexpr Selector kTrainerNotify = 7;

// A command vector of 17 slots in a region the sender owns and lets others attach.
struct CommandRegion {
  RegionID id = 0;
  // Null until Create has run; Vector, Reset and SetSlot all write through it.
  uint8_t* base = nullptr;
  size_t size = 4096;

  void Create(FakePort& port, OID owner) {
    EXPECT_EQ(port.NewRegion(owner, size, &id, &base), 0);
    EXPECT_EQ(port.AllowAttach(owner, id), 0);
    Reset();
  }
  OCommandVectorData& Vector() { return *reinterpret_cast<OCommandVectorData*>(base); }
  // The layout NewCommandVectorData makes, data count 0.
  void Reset() {
    // Clearing the whole region wipes the header too, so it is rebuilt below from id and size. It
    // also leaves every slot with a frame count of 0.
    std::memset(base, 0, size);
    VectorInfo& info = Vector().vectorInfo;
    info.regionID = id;
    info.totalSize = static_cast<uint32_t>(size);
    info.type = vector_layout::kCommandVectorType;
    info.infoOffset = vector_layout::kVectorInfoSize;
    info.infoSize = vector_layout::kSlotInfoSize;
    info.capacity = kJointCount;
    info.reserved36 = -1;
    for (uint32_t slot = 0; slot < kJointCount; ++slot) {
      SlotInfo& slotInfo = *Vector().GetInfo(slot);
      slotInfo.primitive = kNoPrimitive;
      slotInfo.reserved8 = -1;
      slotInfo.frameSize = vector_layout::kCommandFrameSize;
      // Offsets are laid out for the full capacity of kJointCount slots, so slots can later be
      // filled in any order without moving data.
      slotInfo.dataOffset = vector_layout::CommandDataOffset(kJointCount, slot);
      slotInfo.dataSize = vector_layout::kCommandDataSize;
    }
  }
  // Slot `slot` drives `joint` with `frames` frames of value first, first + step, ...
  void SetSlot(uint32_t slot, int32_t joint, uint32_t frames, int32_t first, int32_t step = 0) {
    // For example, three frames with first 100 and step 10 hold the angles 100, 110 and 120.
    SlotInfo& info = *Vector().GetInfo(slot);
    info.type = vector_layout::kJointAngleCommand;
    info.primitive = PrimitiveOf(joint);
    info.frameCount = frames;
    for (uint32_t k = 0; k < frames; ++k) {
      Vector().GetFrame(slot, k)->angle = first + step * static_cast<int32_t>(k);
    }
    // The count covers the highest slot filled so far. Filling only slot 4 gives 5, and slots 0 to
    // 3 are then counted with no primitive and no frames.
    Vector().vectorInfo.dataCount = std::max(Vector().vectorInfo.dataCount, slot + 1);
  }
};

// The module's command subject: attached through the service manager's connect
// message, then answering ready messages with vectors from `next`.
class CommandSender {
 public:
  CommandSender(FakePort& port, VirtualRobot& robot, OID self)
      : port_(port), robot_(robot), self_(self) {
    for (CommandRegion& region : regions_) region.Create(port, self);
  }

  // Plays the service manager and this subject through the attach handshake.
  void Attach(OID serviceManager, int32_t protocolWord = kProtocol22) {
    ConnectMessage connect{};
    connect.type = kConnectMessageType;
    connect.action = kConnectAction;
    connect.subject = WireEntry{self_, kTrainerControl};
    std::strcpy(connect.text, "connection text");
    // The 16 bytes after the header are the 15 characters of the text and its terminating zero.
    port_.Deliver(robot_, serviceManager, kCommandConnectSelector, &connect,
                  ConnectMessage::kHeaderSize + 16, kConnectCall);
    const ControlReplyMessage reply{kControlReplyMessageType, 0, WireEntry{self_, kTrainerReady},
                                    protocolWord};
    port_.AnswerNext(0, &reply, sizeof(reply));
    // A peer that reports kProtocolUnknown has a second call to answer, and gives the same reply
    // again.
    if (protocolWord == kProtocolUnknown) port_.AnswerNext(0, &reply, sizeof(reply));
  }

  // Answers every ready message the robot sent since the last call; a ReadyOn
  // gets the next vector when `next` fills one.
  void AnswerReadies() {
    const auto& sent = port_.sent;
    // The index persists between calls, so each message is handled once. The size is read again on
    // every turn, so messages that the robot adds during a delivery are handled in the same pass.
    for (; seen_ < sent.size(); ++seen_) {
      const SentMessage& message = sent[seen_];
      if (message.to != self_ || message.selector != kTrainerReady) continue;
      readies.push_back(message);
      // Handles are taken back before anything is sent: with both regions lent, the one returned
      // by this very message may be the only one available for the next vector.
      TakeBack(message);
      // The first word tells the two message forms apart; anything other than kReadyMessageType is
      // read as ReadyMessageV10.
      if (message.As<int32_t>() == kReadyMessageType) {
        if (message.As<ReadyMessage>().value == ReadyOn) SendNext();
      } else if (message.As<ReadyMessageV10>().value == ReadyOn) {
        SendNext();
      }
    }
  }

  void SendNext() {
    CommandRegion* region = FreeRegion();
    // With no free region or no callback the request is dropped, not queued; sending resumes with
    // a later ready or a direct call.
    if (region == nullptr || !next) return;
    region->Reset();
    // A region becomes lent only in NotifyRegion, so when the callback returns false it stays free
    // for the next try.
    if (!next(*region)) return;
    NotifyRegion(*region);
  }

  void NotifyRegion(CommandRegion& region, uint32_t offset = 0, uint32_t size = 4096) {
    // The index comes from the address, so region must be one of this sender's own, as returned by
    // Region.
    const int index = static_cast<int>(&region - regions_.data());
    lent_[static_cast<size_t>(index)] = true;
    NotifyMessage notify{};
    notify.type = kNotifyMessageType;
    notify.subject = WireEntry{self_, kTrainerReady};
    notify.count = 1;
    notify.units = 1;
    // Offset and size go into the message as given, so a test can announce a window other than the
    // whole region.
    notify.items[0] = NotifyItem{HandleOf(index), region.id, offset, size};
    port_.Deliver(robot_, self_, kCommandNotifySelector, &notify, notify.Size());
    ++notifications;
  }

  static uint32_t HandleOf(int index) { return 0xA000u + static_cast<uint32_t>(index); }
  CommandRegion& Region(int index) { return regions_[static_cast<size_t>(index)]; }

  static constexpr platform::CallToken kConnectCall = 9001;

  std::function<bool(CommandRegion&)> next;
  std::vector<SentMessage> readies;
  int notifications = 0;
  int returnedTwice = 0;

 private:
  CommandRegion* FreeRegion() {
    for (size_t i = 0; i < regions_.size(); ++i) {
      if (!lent_[i]) return &regions_[i];
    }
    return nullptr;
  }
  void TakeBack(const SentMessage& message) {
    if (message.As<int32_t>() != kReadyMessageType) return;
    const auto ready = message.As<ReadyMessage>();
    for (int32_t i = 0; i < ready.count; ++i) {
      // Undoes HandleOf: 0xA001 gives index 1. A handle below 0xA000 wraps to a huge unsigned
      // value, so the one range check below rejects foreign handles on both sides.
      const uint32_t index = ready.handles[i] - 0xA000u;
      if (index >= lent_.size()) continue;
      // A handle that comes back while its region is not lent is counted here, for tests to check
      // that the robot returns each region once.
      if (!lent_[index]) ++returnedTwice;
      lent_[index] = false;
    }
  }

  FakePort& port_;
  VirtualRobot& robot_;
  OID self_;
  std::array<CommandRegion, 2> regions_{};
  std::array<bool, 2> lent_{};
  size_t seen_ = 0;
};

// The module's sensor observer.
class SensorReceiver {
 public:
  SensorReceiver(FakePort& port, VirtualRobot& robot, OID self)
      : port_(port), robot_(robot), self_(self) {}

  OStatus Attach(int32_t command = AddObserver, OID claimedOid = kNoObject) {
    ControlMessage control{};
    control.type = kControlMessageType;
    control.command = command;
    // The message is still delivered from self_, so passing claimedOid makes the named observer
    // differ from the actual sender.
    control.observer = WireEntry{claimedOid == kNoObject ? self_ : claimedOid, kTrainerNotify};
    control.minSize = 1;
    control.maxSize = 1;
    // Each attempt gets a new token, starting at 5001, so the reply looked up next belongs to this
    // call and not to an earlier one.
    port_.DeliverRecord(robot_, self_, kSensorControlSelector, control, ++call_);
    reply = port_.ReplyTo<ControlReplyMessage>(call_);
    return reply.status;
  }
  void Ready(int32_t value, std::vector<uint32_t> handles = {}) {
    ReadyMessage ready{};
    ready.type = kReadyMessageType;
    ready.value = value;
    ready.observer = WireEntry{self_, kTrainerNotify};
    ready.count = static_cast<int32_t>(handles.size());
    std::copy(handles.begin(), handles.end(), ready.handles);
    port_.Deliver(robot_, self_, kSensorReadySelector, &ready, ready.Size());
  }
  std::vector<SentMessage> Notifications() const { return port_.SentTo(self_, kTrainerNotify); }
  // The sensor vector a 2.2 notification names, as the observer would map it.
  const OSensorFrameVectorData* Vector(const SentMessage& notify, size_t* available) {
    const auto message = notify.As<NotifyMessage>();
    uint8_t* base = nullptr;
    size_t size = 0;
    // The region is mapped as self_, under the observer's own identity. On failure the result is
    // null and available is left untouched. Otherwise it is the smaller of the announced size and
    // what the region holds past the offset: 4096 bytes with offset 256 allow at most 3840.
    if (port_.MapRegion(self_, message.items[0].regionID, &base, &size) != 0) return nullptr;
    *available = std::min<size_t>(size - message.items[0].offset, message.items[0].size);
    return reinterpret_cast<const OSensorFrameVectorData*>(base + message.items[0].offset);
  }

  // Holds the whole answer to the latest Attach, for tests that need more than the returned
  // status.
  ControlReplyMessage reply{};

 private:
  FakePort& port_;
  VirtualRobot& robot_;
  OID self_;
  platform::CallToken call_ = 5000;
};

}  // namespace robot::testing
