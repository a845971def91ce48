// The robot's channel ends, driven over the fake port by scripted far ends:
// attaching, command playback and its pacing, hostile vectors, and the sensor
// stream.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/sim/channel_peers.h"
#include "tests/sim/fixture.h"
#include "tests/support/case_names.h"

namespace robot::testing {
namespace {

// Puts the robot's command and sensor channels through their message exchanges on a fake port,
// with scripted peers on the far side. A command test attaches a sender, writes a vector into one
// of its regions, notifies the robot, then advances the port's clock and reads the joint reference
// that results. A sensor test attaches a receiver, sends readies and looks at the notifications
// the port recorded. Attaching comes first in both directions, and a region that was lent has to
// be handed back before it can be used again. The tests check this by counting readies, handles
// and free regions.
std::string Hex8(OID oid) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08x", static_cast<unsigned>(oid));
  return text;
}

class CommandChannel : public RobotFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first because the next line dereferences `robot`.
    RobotFixture::SetUp();
    sender = std::make_unique<CommandSender>(port, *robot, kTrainer);
  }
  // Advances in 1 ms steps, answering readies as a module would, each within
  // `latency` (a module takes its time, and in real time so does the kernel).
  void Run(uint64_t micros, uint64_t latency = 1000) {
    // A length that is not a whole number of milliseconds is rounded up to the next step.
    for (uint64_t t = 0; t < micros; t += 1000) {
      port.Advance(1000);
      // The latency is taken from the port's absolute clock, not from the start of this call, so
      // it carries over between calls. With a latency of 40000, five calls of Run(8000, 40000)
      // answer once between them.
      if (port.now % latency == 0) sender->AnswerReadies();
    }
  }
  // Gives the reference the joint is being driven to, not its measured angle, so servo lag does
  // not blur what was played. `joint` must be a valid index, as nothing checks it.
  int32_t ReferenceOf(int32_t joint) {
    return robot->Joints()[static_cast<size_t>(joint)].Sample().referenceMicroRad;
  }

  std::unique_ptr<CommandSender> sender;
};

TEST_F(CommandChannel, AttachSendsTheControlMessageTheContractAsksFor) {
  sender->Attach(kServiceManager);
  const auto controls = port.SentTo(kTrainer, kTrainerControl);
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_TRUE(controls[0].waitsForReply);
  EXPECT_EQ(controls[0].bytes.size(), sizeof(ControlMessage));
  const auto control = controls[0].As<ControlMessage>();
  EXPECT_EQ(control.type, kControlMessageType);
  EXPECT_EQ(control.command, AddObserver);
  EXPECT_EQ(control.observer.oid, kRobot);
  EXPECT_EQ(control.observer.selector, kCommandNotifySelector);
  EXPECT_EQ(control.skip, 0u);
  EXPECT_EQ(control.minSize, 1u);
  EXPECT_EQ(control.maxSize, 1u);
  EXPECT_STREQ(control.text, "connection text");

  // The answer to the service manager's connect call is a separate message from the control
  // message sent to the subject, and is looked up by the call's number.
  const auto answer = port.ReplyTo<StatusReply>(CommandSender::kConnectCall);
  EXPECT_EQ(answer.type, StatusReply::kType);
  EXPECT_EQ(answer.status, 0);
  EXPECT_TRUE(robot->CommandChannel().Attached());

  // ReadyOn at once, with nothing to hand back.
  const auto readies = port.SentTo(kTrainer, kTrainerReady);
  ASSERT_EQ(readies.size(), 1u);
  EXPECT_EQ(readies[0].bytes.size(), ReadyMessage::kHeaderSize);
  const auto ready = readies[0].As<ReadyMessage>();
  EXPECT_EQ(ready.type, kReadyMessageType);
  EXPECT_EQ(ready.value, ReadyOn);
  EXPECT_EQ(ready.observer.oid, kRobot);
  EXPECT_EQ(ready.observer.selector, kCommandNotifySelector);
}

TEST_F(CommandChannel, ASubjectOfTheOlderProtocolIsAskedAgainAndSpokenToInIt) {
  sender->Attach(kServiceManager, kProtocolUnknown);
  const auto controls = port.SentTo(kTrainer, kTrainerControl);
  // Both attempts are recorded, so index 1 is the second request, made with the older command.
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[1].As<ControlMessage>().command, AddObserverV10);
  EXPECT_EQ(robot->CommandChannel().Protocol(), kProtocolV10);
  const auto readies = port.SentTo(kTrainer, kTrainerReady);
  ASSERT_EQ(readies.size(), 1u);
  EXPECT_EQ(readies[0].Type(), kReadyMessageV10Type);
  EXPECT_EQ(readies[0].bytes.size(), ReadyMessageV10::kHeaderSize);
}

TEST_F(CommandChannel, OnlyTheServiceManagerMayConnectIt) {
  sender->next = nullptr;
  ConnectMessage connect{};
  connect.type = kConnectMessageType;
  connect.action = kConnectAction;
  connect.subject = WireEntry{kTrainer, kTrainerControl};
  // The connect message itself is well formed and names the trainer; only its sender is wrong. The
  // number 77 identifies the call, so that its reply can be found below.
  port.DeliverRecord(*robot, kStranger, kCommandConnectSelector, connect, 77);
  EXPECT_TRUE(port.SentTo(kTrainer, kTrainerControl).empty());
  // The refusal must still be answered, or the caller would wait for a reply. Which status it
  // carries is left open.
  EXPECT_NE(port.ReplyTo<StatusReply>(77).status, 0);
}

TEST_F(CommandChannel, ARefusingSubjectLeavesTheRobotDetached) {
  ConnectMessage connect{};
  connect.type = kConnectMessageType;
  connect.action = kConnectAction;
  connect.subject = WireEntry{kTrainer, kTrainerControl};
  // The connect is delivered by hand instead of through Attach, so that the test can supply the
  // subject's refusal itself.
  port.DeliverRecord(*robot, kServiceManager, kCommandConnectSelector, connect, 78);
  const ControlReplyMessage refusal{kControlReplyMessageType, 19, WireEntry{kTrainer, 5}, 4};
  port.AnswerNext(0, &refusal, sizeof(refusal));
  // The subject's status, 19, reaches the service manager unchanged.
  EXPECT_EQ(port.ReplyTo<StatusReply>(78).status, 19);
  EXPECT_FALSE(robot->CommandChannel().Attached());
  EXPECT_TRUE(port.SentTo(kTrainer, kTrainerReady).empty());
}

TEST_F(CommandChannel, VectorsPlayInOrderWithoutAGapWhileTheSenderAnswersEveryReady) {
  // Each vector is a ramp of 16 frames, continuing the one before.
  int32_t nextValue = 100000;
  // The lambda holds `nextValue` by reference, so the ramp runs on from one region to the next:
  // the first vector covers 100000 to 115000 and the second starts at 116000. That makes any lost
  // or repeated frame visible as a step other than 1000.
  sender->next = [&nextValue](CommandRegion& region) {
    region.SetSlot(0, 3, 16, nextValue, 1000);
    nextValue += 16 * 1000;
    return true;
  };
  // `next` is set before this call because the robot sends its first ReadyOn as soon as it is
  // attached.
  sender->Attach(kServiceManager);
  // The first vector has to be in place before the clock moves. Otherwise the first samples would
  // show the joint's starting reference and the differences below would not be 1000.
  sender->AnswerReadies();

  std::vector<int32_t> played;
  for (int frame = 0; frame < 200; ++frame) {
    // One vector lasts 16 frames of 8 ms, or 128 ms, so an answer that comes up to 40 ms late can
    // still arrive before the frames run out.
    Run(8000, 40000);
    played.push_back(ReferenceOf(3));
  }
  // One new frame every 8 ms, never a repeat (a gap) nor a skip.
  for (size_t i = 1; i < played.size(); ++i) ASSERT_EQ(played[i] - played[i - 1], 1000) << i;
  // Integer division makes this bound 12, enough to show that the sender was asked again and
  // again.
  EXPECT_GE(sender->notifications, 200 / 16);

  // Every region came back exactly once, and never two vectors waited.
  EXPECT_EQ(sender->returnedTwice, 0);
  size_t handedBack = 0;
  for (const SentMessage& ready : sender->readies) {
    handedBack += static_cast<size_t>(ready.As<ReadyMessage>().count);
  }
  // The extra one allows for the latest region, which the robot may not have returned yet when the
  // run ends.
  EXPECT_GE(handedBack + 1, static_cast<size_t>(sender->notifications));
}

TEST_F(CommandChannel, AJointAbsentFromAVectorOrOutOfFramesHoldsItsReference) {
  sender->Attach(kServiceManager);
  // Joint 4 gets no slot in the vector, so this value must survive the whole run.
  const int32_t heldOther = ReferenceOf(4);
  CommandRegion& region = sender->Region(0);
  region.SetSlot(0, 3, 2, 50000, 10000);  // two frames only
  sender->NotifyRegion(region);
  // Ten frame periods for two frames: joint 3 goes to 50000, then 60000, and must hold that for
  // the other eight.
  port.Advance(8000 * 10);
  EXPECT_EQ(ReferenceOf(3), 60000);
  EXPECT_EQ(ReferenceOf(4), heldOther);
}

TEST_F(CommandChannel, TheVectorIsCopiedBeforeTheSenderCanChangeIt) {
  sender->Attach(kServiceManager);
  CommandRegion& region = sender->Region(0);
  region.SetSlot(0, 3, 16, 70000);
  sender->NotifyRegion(region);
  region.SetSlot(0, 3, 16, -70000);  // written after the notification
  // Four periods end inside the 16 frames, so the vector is still playing at the check. Had the
  // robot kept reading the shared region, the negative value would show.
  port.Advance(8000 * 4);
  EXPECT_EQ(ReferenceOf(3), 70000);
}

TEST_F(CommandChannel, NotificationsFromAnotherObjectAreIgnored) {
  sender->Attach(kServiceManager);
  // This sender never attaches. Its region and vector are good, so being someone other than the
  // attached subject is the one reason to ignore it.
  CommandSender stranger(port, *robot, kStranger);
  stranger.Region(0).SetSlot(0, 3, 16, 90000);
  stranger.NotifyRegion(stranger.Region(0));
  port.Advance(8000 * 4);
  EXPECT_NE(ReferenceOf(3), 90000);
}

TEST_F(CommandChannel, DisconnectRemovesTheRobotFromItsSubjectAndAnswersTheServiceManager) {
  sender->Attach(kServiceManager);
  ConnectMessage disconnect{};
  disconnect.type = kConnectMessageType;
  disconnect.action = kDisconnectAction;
  disconnect.subject = WireEntry{kTrainer, kTrainerControl};
  port.DeliverRecord(*robot, kServiceManager, kCommandConnectSelector, disconnect, 79);
  const auto controls = port.SentTo(kTrainer, kTrainerControl);
  // The first control message is the AddObserver from attaching; the second is the removal.
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[1].As<ControlMessage>().command, RemoveObserver);
  const ControlReplyMessage done{kControlReplyMessageType, 0, WireEntry{kTrainer, kTrainerReady},
                                 kProtocol22};
  // The test plays the subject here. The status of call 79 and the detached state are checked once
  // this answer is in.
  port.AnswerNext(0, &done, sizeof(done));
  EXPECT_EQ(port.ReplyTo<StatusReply>(79).status, 0);
  EXPECT_FALSE(robot->CommandChannel().Attached());
}

TEST_F(CommandChannel, ASubjectThatIsGoneIsForgottenAndAnotherMayConnect) {
  sender->Attach(kServiceManager);
  // No disconnect message is exchanged: the subject's disappearance alone must free the channel
  // for another one.
  robot->OnObjectGone(kTrainer);
  EXPECT_FALSE(robot->CommandChannel().Attached());
  CommandSender next(port, *robot, kStranger);
  next.Attach(kServiceManager);
  EXPECT_TRUE(robot->CommandChannel().Attached());
  EXPECT_EQ(robot->CommandChannel().Subject().oid, kStranger);
}

// An ONotifyMessage from a subject of the older protocol, records back to back.
class OlderCommandChannel : public CommandChannel {
 protected:
  void SetUp() override {
    CommandChannel::SetUp();
    // Attaching with an unknown protocol makes the robot fall back to the older one, which the
    // tests below depend on.
    sender->Attach(kServiceManager, kProtocolUnknown);
  }
  void AddRegionRecord(RegionID region, uint32_t offset) {
    const RegionRecord record{kRegionRecordKind, region, offset};
    Append(&record, sizeof(record));
  }
  void AddInlineRecord(const uint8_t* bytes, uint32_t size) {
    // The size in the header counts the payload only, not these eight bytes.
    const int32_t header[2] = {kInlineRecordKind, static_cast<int32_t>(size)};
    Append(header, sizeof(header));
    Append(bytes, size);
  }
  void Append(const void* bytes, size_t size) {
    // Records are packed at the current end without padding. The total has to stay within the
    // message's data area.
    std::memcpy(notify.data + notify.usedBytes, bytes, size);
    notify.usedBytes += static_cast<int32_t>(size);
    ++records;
  }
  // The record count is the caller's claim and is not derived from what was appended, so a test
  // can announce more records than there are.
  void Deliver(int32_t recordCount) {
    notify.type = kONotifyMessageType;
    notify.subject = WireEntry{kTrainer, kTrainerReady};
    notify.recordCount = recordCount;
    // The cap matters when a test overstates `usedBytes`: without it the port would be told to
    // read beyond the struct.
    const size_t size = std::min<size_t>(notify.Size(), sizeof(notify));
    port.Deliver(*robot, kTrainer, kCommandNotifySelector, &notify, size);
  }
  ReadyMessageV10 LastReady() const {
    // back() needs at least one ready to exist; the one sent on attaching in SetUp provides it.
    return port.SentTo(kTrainer, kTrainerReady).back().As<ReadyMessageV10>();
  }

  // Collects records until a test assigns a fresh message. Without that reset, the next delivery
  // would carry the old records as well.
  ONotifyMessage notify{};
  int32_t records = 0;
};

TEST_F(OlderCommandChannel, RegionRecordsPlayAndComeBackAsUnlockPairs) {
  CommandRegion& region = sender->Region(0);
  region.SetSlot(0, 3, 16, 33000);
  AddRegionRecord(region.id, 0);
  Deliver(1);
  port.Advance(8000);
  EXPECT_EQ(ReferenceOf(3), 33000);
  const ReadyMessageV10 ready = LastReady();
  EXPECT_EQ(ready.type, kReadyMessageV10Type);
  EXPECT_EQ(ready.value, ReadyOn);
  // The older ready names what it returns by region and offset instead of by handle, and the
  // offset is the one given in the record.
  ASSERT_EQ(ready.count, 1);
  EXPECT_EQ(ready.pairs[0].regionID, region.id);
  EXPECT_EQ(ready.pairs[0].offset, 0u);
}

TEST_F(OlderCommandChannel, AnInlineVectorPlaysAndNeedsNoUnlocking) {
  CommandRegion& region = sender->Region(0);
  // Writes the frame at its usual place in a 17-slot vector; the lines below move it into a
  // compact layout.
  region.SetSlot(0, 3, 1, 21000);
  // A vector of one slot with one 4-byte frame right after its info: 228 bytes,
  // which with the record's header fill the data area exactly.
  SlotInfo& info = *region.Vector().GetInfo(0);
  // With one slot the infos end at byte 224, and the 4-byte frame placed there brings the vector
  // to 228 bytes. The 8-byte record header makes that 236.
  info.dataOffset = vector_layout::SlotInfoOffset(1);
  info.frameSize = sizeof(int32_t);
  // The source is worked out from the 17-slot layout and not read from `info`, whose offset
  // already points to the new place.
  std::memcpy(region.base + info.dataOffset, region.base + vector_layout::CommandDataOffset(17, 0),
              sizeof(int32_t));
  // The capacity has to shrink with the layout, since the infos of 17 slots would not fit into 228
  // bytes.
  region.Vector().vectorInfo.capacity = 1;
  AddInlineRecord(region.base, info.dataOffset + sizeof(int32_t));
  Deliver(1);
  port.Advance(8000);
  EXPECT_EQ(ReferenceOf(3), 21000);
  // The bytes travelled inside the message, so there is no region to give back and the ready lists
  // no pairs.
  EXPECT_EQ(LastReady().count, 0);
}

TEST_F(OlderCommandChannel, AnUnknownRecordEndsTheWalkAndLengthsAreNeverTrusted) {
  const int32_t before = ReferenceOf(3);
  CommandRegion& region = sender->Region(0);
  region.SetSlot(0, 3, 16, 44000);
  // Nothing tells the reader how long a record of an unknown kind is, so it cannot step over it to
  // the next one.
  const int32_t unknown[3] = {7, 0, 0};
  Append(unknown, sizeof(unknown));
  AddRegionRecord(region.id, 0);  // after the unknown record: never reached
  Deliver(2);
  port.Advance(8000 * 2);
  EXPECT_EQ(ReferenceOf(3), before);
  // An inline record claiming more bytes than the message holds.
  notify = ONotifyMessage{};
  // Only these eight header bytes are in the message, while the record claims a payload of 100000.
  const int32_t header[2] = {kInlineRecordKind, 100000};
  Append(header, sizeof(header));
  Deliver(1);
  // Used bytes beyond the data area.
  notify = ONotifyMessage{};
  AddRegionRecord(region.id, 0);
  notify.usedBytes = 100000;
  // Fifty records are announced and one is there. The walk has to stop at the end of the data
  // area, whatever the two counts say.
  Deliver(50);
  port.Advance(8000 * 4);
  // Only the last, whose one whole record lies inside the data area, played.
  EXPECT_NE(before, 44000);
  // The starting reference was shown to differ from 44000, so this value can only come from the
  // vector.
  EXPECT_EQ(ReferenceOf(3), 44000);
  EXPECT_EQ(LastReady().count, 1);
}

// ---- hostile vectors ----

struct HostileCase {
  const char* name;
  // Runs on a region that already holds a good vector, so each case breaks just what it changes.
  std::function<void(CommandRegion&)> spoil;
  // The defaults describe an item that starts at the region's beginning; cases about the item
  // itself override them.
  uint32_t itemOffset = 0;
  uint32_t itemSize = 4096;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HostileCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

// The fixture supplies the attached channel and the interface adds GetParam, which TEST_P needs.
class HostileVector : public CommandChannel, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileVector, IsIgnoredAndTheRobotKeepsRunning) {
  sender->Attach(kServiceManager);
  const int32_t before = ReferenceOf(3);
  CommandRegion& region = sender->Region(0);
  region.SetSlot(0, 3, 16, 123000);
  // The vector was valid up to here, with a value that would show in the joint if it were played.
  GetParam().spoil(region);
  sender->NotifyRegion(region, GetParam().itemOffset, GetParam().itemSize);
  // Twenty periods outlast a full vector of 16 frames, so even one that started late would be
  // noticed.
  port.Advance(8000 * 20);
  EXPECT_EQ(ReferenceOf(3), before);

  // The region is handed back and the next good vector plays.
  sender->AnswerReadies();
  EXPECT_EQ(sender->returnedTwice, 0);
  // Uses a second region, so nothing left over from the spoiled one can affect the recovery check.
  CommandRegion& good = sender->Region(1);
  good.SetSlot(0, 3, 16, 45000);
  sender->NotifyRegion(good);
  port.Advance(8000 * 2);
  EXPECT_EQ(ReferenceOf(3), 45000);
}

// Several values are chosen to wrap in 32 bits and so slip past a careless bounds check. Sixteen
// frames of size 0x10000000 come to exactly 2^32, which wraps to 0, and an offset of 0xFFFFFFF0
// plus 16 bytes also gives 0. The last two cases leave the vector alone and change only the item's
// offset and size.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileVector,
    ::testing::Values(
        HostileCase{"DataCountOverCapacity",
                    [](CommandRegion& r) { r.Vector().vectorInfo.dataCount = 18; }},
        HostileCase{"HugeDataCount",
                    [](CommandRegion& r) {
                      r.Vector().vectorInfo.dataCount = 0x7FFFFFFF;
                      // The capacity is raised along with the count, so comparing the two finds
                      // nothing wrong. Only a check against the real size can refuse it, and the
                      // count times the size of a slot info no longer fits in 32 bits.
                      r.Vector().vectorInfo.capacity = 0x7FFFFFFF;
                    }},
        HostileCase{"InfosPastTheRegion",
                    [](CommandRegion& r) { r.Vector().vectorInfo.infoOffset = 4090; }},
        HostileCase{"TooManyFrames",
                    [](CommandRegion& r) { r.Vector().GetInfo(0)->frameCount = 17; }},
        HostileCase{"FramesPastTheRegion",
                    [](CommandRegion& r) { r.Vector().GetInfo(0)->dataOffset = 4090; }},
        HostileCase{"DataOffsetFarAway",
                    [](CommandRegion& r) { r.Vector().GetInfo(0)->dataOffset = 0xFFFFFFF0u; }},
        HostileCase{"HugeFrameSize",
                    [](CommandRegion& r) { r.Vector().GetInfo(0)->frameSize = 0x10000000u; }},
        HostileCase{"UnknownPrimitive",
                    [](CommandRegion& r) { r.Vector().GetInfo(0)->primitive = 5; }},
        HostileCase{"NotAJointAngleSlot",
                    [](CommandRegion& r) { r.Vector().GetInfo(0)->type = 0x104; }},
        HostileCase{"ItemOffsetPastTheRegion", [](CommandRegion&) {}, 8192, 64},
        HostileCase{"ItemTooShortForItsSlots", [](CommandRegion&) {}, 0, 700}),
    case_names::OwnName<HostileCase>);

TEST_F(CommandChannel, ANotificationNamingARegionTheRobotMayNotSeeIsIgnored) {
  sender->Attach(kServiceManager);
  const int32_t before = ReferenceOf(3);
  CommandRegion hidden;
  ASSERT_EQ(port.NewRegion(kTrainer, hidden.size, &hidden.id, &hidden.base), 0);  // not allowed
  hidden.Reset();
  // The region is real and its vector is good, so the missing permission is the only reason not to
  // play it.
  hidden.SetSlot(0, 3, 16, 99000);
  NotifyMessage notify{};
  notify.type = kNotifyMessageType;
  notify.subject = WireEntry{kTrainer, kTrainerReady};
  notify.count = 1;
  notify.units = 1;
  notify.items[0] = NotifyItem{1, hidden.id, 0, 4096};
  port.Deliver(*robot, kTrainer, kCommandNotifySelector, &notify, notify.Size());
  // A count beyond what arrived, and beyond the message's room.
  notify.count = 14;
  // Only the header is delivered, so none of the 14 items announced has arrived.
  port.Deliver(*robot, kTrainer, kCommandNotifySelector, &notify, NotifyMessage::kHeaderSize);
  port.Advance(8000 * 10);
  EXPECT_EQ(ReferenceOf(3), before);
}

// ---- the sensor stream ----

class SensorChannel : public RobotFixture {
 protected:
  void SetUp() override {
    RobotFixture::SetUp();
    receiver = std::make_unique<SensorReceiver>(port, *robot, kTrainer);
  }
  std::unique_ptr<SensorReceiver> receiver;
};

TEST_F(SensorChannel, AttachIsAnsweredWithTheReadyEntryAndTheCurrentProtocol) {
  EXPECT_EQ(receiver->Attach(), 0);
  EXPECT_EQ(receiver->reply.type, kControlReplyMessageType);
  EXPECT_EQ(receiver->reply.subject.oid, kRobot);
  // This is the entry to which the observer must send its readies.
  EXPECT_EQ(receiver->reply.subject.selector, kSensorReadySelector);
  EXPECT_EQ(receiver->reply.protocol, kProtocol22);
}

TEST_F(SensorChannel, AnObserverNamingAnotherObjectsEntryIsRefused) {
  // The trainer asks for notifications to be sent to an entry of the stranger, who never asked for
  // them.
  EXPECT_NE(receiver->Attach(AddObserver, kStranger), 0);
  port.Advance(100000);
  EXPECT_TRUE(port.SentTo(kStranger, kTrainerNotify).empty());
}

TEST_F(SensorChannel, UnknownCommandsAreAnsweredWith23) {
  EXPECT_EQ(receiver->Attach(3), 23);
  // A refused command must leave no observer behind.
  EXPECT_EQ(robot->SensorChannel().ObserverCount(), 0);
}

TEST_F(SensorChannel, AReadyObserverGetsSeventeenSlotsOfFourReadings) {
  ASSERT_EQ(receiver->Attach(), 0);
  port.Advance(100000);
  EXPECT_TRUE(receiver->Notifications().empty());  // not ready yet: nothing sent
  receiver->Ready(ReadyOn);
  // One vector holds four frames of 8 ms, so 32 ms is the time it takes to fill.
  port.Advance(32000);
  const auto notifications = receiver->Notifications();
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].bytes.size(), NotifyMessage::SizeFor(1));
  const auto notify = notifications[0].As<NotifyMessage>();
  EXPECT_EQ(notify.type, kNotifyMessageType);
  EXPECT_EQ(notify.subject.oid, kRobot);
  EXPECT_EQ(notify.subject.selector, kSensorReadySelector);
  EXPECT_EQ(notify.count, 1);
  EXPECT_EQ(notify.units, 1);
  EXPECT_NE(notify.items[0].handle, 0u);

  size_t available = 0;
  // The call also reports how many bytes can be read, and the lookups below take that as their
  // bound.
  const OSensorFrameVectorData* vector = receiver->Vector(notifications[0], &available);
  ASSERT_NE(vector, nullptr);
  ASSERT_EQ(vector->vectorInfo.dataCount, static_cast<uint32_t>(kJointCount));
  for (uint32_t slot = 0; slot < kJointCount; ++slot) {
    const SlotInfo* info = vector->GetInfo(slot, available);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->primitive, PrimitiveOf(static_cast<int32_t>(slot)));
    EXPECT_EQ(info->frameCount, 4u);
    // The four readings run from oldest to newest, so index 3 is the latest.
    const JointReading* frames = vector->GetFrames(slot, 4, available);
    ASSERT_NE(frames, nullptr);
    // The newest frame is what the joint reports now.
    const ServoSample now = robot->Joints()[slot].Sample();
    EXPECT_EQ(frames[3].angle, now.measuredMicroRad);
    EXPECT_EQ(frames[3].value, now.pwm);
    // The second angle carries the reference the joint is driven to, next to the measured angle
    // above.
    EXPECT_EQ(frames[3].secondAngle, now.referenceMicroRad);
  }
}

TEST_F(SensorChannel, OneNotificationPerReadyAndTheNewestVectorWaits) {
  ASSERT_EQ(receiver->Attach(), 0);
  receiver->Ready(ReadyOn);
  // Enough time for five vectors, but a single ReadyOn pays for a single notification.
  port.Advance(32000 * 5);
  ASSERT_EQ(receiver->Notifications().size(), 1u);
  const uint32_t first = receiver->Notifications()[0].As<NotifyMessage>().items[0].handle;
  // The next ReadyOn gets the newest vector at once.
  receiver->Ready(ReadyOn, {first});
  ASSERT_EQ(receiver->Notifications().size(), 2u);
  // ReadyOff withdraws the request, so the five vectors' worth of time that follows must send
  // nothing.
  receiver->Ready(ReadyOff);
  port.Advance(32000 * 5);
  EXPECT_EQ(receiver->Notifications().size(), 2u);
}

TEST_F(SensorChannel, ARegionStillHeldIsNeverOverwritten) {
  ASSERT_EQ(receiver->Attach(), 0);
  std::map<RegionID, std::vector<uint8_t>> snapshots;
  // Twenty rounds are more than the ring has regions, so the robot is pushed to the point where it
  // might reuse one that is still lent.
  for (int round = 0; round < 20; ++round) {
    receiver->Ready(ReadyOn);  // never hands anything back
    port.Advance(32000);
    for (const SentMessage& message : receiver->Notifications()) {
      const NotifyItem item = message.As<NotifyMessage>().items[0];
      // The first copy must be kept. Taking it again in every round would hide an overwrite, as
      // the comparison below would then see the new bytes on both sides.
      if (snapshots.count(item.regionID) != 0) continue;
      const uint8_t* base = port.RegionBase(item.regionID);
      snapshots[item.regionID].assign(base, base + item.size);
    }
  }
  EXPECT_EQ(snapshots.size(), receiver->Notifications().size());  // a new region each time
  EXPECT_EQ(robot->SensorChannel().FreeRegions(kTrainer), 0);
  for (const auto& [region, bytes] : snapshots) {
    EXPECT_EQ(std::memcmp(port.RegionBase(region), bytes.data(), bytes.size()), 0);
  }
  // Handles the robot never lent are ignored; its own come back and free their regions.
  receiver->Ready(ReadyOn, {0, 99, 0xFFFFFFFFu});
  EXPECT_EQ(robot->SensorChannel().FreeRegions(kTrainer), 0);
  const uint32_t lent = receiver->Notifications()[0].As<NotifyMessage>().items[0].handle;
  // The same handle is given twice in one ready; it must free one region, not two.
  receiver->Ready(ReadyOn, {lent, lent});
  port.Advance(32000);
  EXPECT_EQ(robot->SensorChannel().FreeRegions(kTrainer), 0);  // freed and refilled at once
  // One region came back, so exactly one more notification can follow.
  EXPECT_EQ(receiver->Notifications().size(), snapshots.size() + 1);
}

TEST_F(SensorChannel, AnObserverOfTheOlderProtocolGetsRegionRecordsAndUnlocksThem) {
  ASSERT_EQ(receiver->Attach(AddObserverV10), 0);
  receiver->Ready(ReadyOn);
  port.Advance(32000);
  const auto notifications = receiver->Notifications();
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].Type(), kONotifyMessageType);
  const auto notify = notifications[0].As<ONotifyMessage>();
  EXPECT_EQ(notifications[0].bytes.size(), ONotifyMessage::kHeaderSize + kRegionRecordSize);
  EXPECT_EQ(notify.recordCount, 1);
  RegionRecord record{};
  // The record lies in a plain byte array, so it is copied out instead of being read through a
  // cast pointer.
  std::memcpy(&record, notify.data, sizeof(record));
  EXPECT_EQ(record.kind, kRegionRecordKind);
  const int32_t freeBefore = robot->SensorChannel().FreeRegions(kTrainer);

  ReadyMessageV10 ready{};
  ready.type = kReadyMessageV10Type;
  // With ReadyOff no new vector is asked for, so the freed region stays free and can be counted.
  ready.value = ReadyOff;
  ready.observer = WireEntry{kTrainer, kTrainerNotify};
  ready.count = 1;
  // The pair must repeat the region and offset of the record that was received, as the older
  // protocol has no handles.
  ready.pairs[0] = UnlockPair{record.regionID, record.offset};
  port.Deliver(*robot, kTrainer, kSensorReadySelector, &ready, ready.Size());
  EXPECT_EQ(robot->SensorChannel().FreeRegions(kTrainer), freeBefore + 1);
}

TEST_F(SensorChannel, AnObserverThatIsGoneGivesBackItsRegions) {
  ASSERT_EQ(receiver->Attach(), 0);
  for (int round = 0; round < 3; ++round) {
    receiver->Ready(ReadyOn);
    port.Advance(32000);
  }
  EXPECT_LT(robot->SensorChannel().FreeRegions(kTrainer), SensorSubject::kRingSize);
  robot->OnObjectGone(kTrainer);
  EXPECT_EQ(robot->SensorChannel().ObserverCount(), 0);
  // An unknown observer gives -1, which sets it apart from a known one that has 0 regions free.
  EXPECT_EQ(robot->SensorChannel().FreeRegions(kTrainer), -1);
  // Its ring went with it: a region it knew is no longer there to attach.
  const RegionID known = receiver->Notifications()[0].As<NotifyMessage>().items[0].regionID;
  uint8_t* base = nullptr;
  size_t size = 0;
  EXPECT_NE(port.MapRegion(kStranger, known, &base, &size), 0);
}

// Lends `count` vectors to `receiver`, which hands none back; their handles.
std::vector<uint32_t> LendVectors(FakePort& port, SensorReceiver& receiver, int count) {
  std::vector<uint32_t> handles;
  for (int round = 0; round < count; ++round) {
    const size_t before = receiver.Notifications().size();
    receiver.Ready(ReadyOn);
    port.Advance(32000);
    const auto notifications = receiver.Notifications();
    // No new notification means that no region was left to lend, so the result can be shorter than
    // `count`.
    if (notifications.size() == before) break;
    handles.push_back(notifications.back().As<NotifyMessage>().items[0].handle);
  }
  return handles;
}

TEST_F(SensorChannel, EveryLentRegionComesBackUpToTheLastOfTheRing) {
  ASSERT_EQ(receiver->Attach(), 0);
  // Two rounds more than the ring can serve, to show that lending stops exactly at its size.
  const std::vector<uint32_t> lent = LendVectors(port, *receiver, SensorSubject::kRingSize + 2);
  ASSERT_EQ(lent.size(), static_cast<size_t>(SensorSubject::kRingSize));
  EXPECT_EQ(robot->SensorChannel().FreeRegions(kTrainer), 0);
  // ReadyOff keeps the returned regions from being filled again before they are counted.
  receiver->Ready(ReadyOff, lent);
  EXPECT_EQ(robot->SensorChannel().FreeRegions(kTrainer), SensorSubject::kRingSize);
}

TEST_F(SensorChannel, AReadyNamingAnotherModulesObserverIsIgnored) {
  ASSERT_EQ(receiver->Attach(), 0);
  const std::vector<uint32_t> lent = LendVectors(port, *receiver, 3);
  ASSERT_EQ(lent.size(), 3u);
  port.Advance(32000);  // a vector waits for the trainer's next ReadyOn
  // Read after the extra 32 ms, so the region of the waiting vector already counts as taken.
  const int32_t freeBefore = robot->SensorChannel().FreeRegions(kTrainer);
  const size_t sentBefore = receiver->Notifications().size();

  ReadyMessage forged{};
  forged.type = kReadyMessageType;
  forged.value = ReadyOn;
  forged.observer = WireEntry{kTrainer, kTrainerNotify};
  forged.count = static_cast<int32_t>(lent.size());
  std::copy(lent.begin(), lent.end(), forged.handles);
  struct Case {
    const char* name;
    OID sender;
    int32_t freeAfter;
    size_t sentAfter;
  };
  // The order matters: the stranger's message must change nothing, while the trainer's uses up the
  // lent handles. The trainer gets exactly three regions back although a vector goes out at the
  // same moment, because that vector had its region before the count was taken.
  const Case cases[] = {
      {"another module", kStranger, freeBefore, sentBefore},
      {"the observer itself", kTrainer, freeBefore + 3, sentBefore + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases send the very same bytes and differ only in the sender the port reports.
    port.Deliver(*robot, c.sender, kSensorReadySelector, &forged, forged.Size());
    EXPECT_EQ(robot->SensorChannel().FreeRegions(kTrainer), c.freeAfter);
    EXPECT_EQ(receiver->Notifications().size(), c.sentAfter);
  }
}

TEST_F(SensorChannel, AnObserverThatKeepsItsRegionsStopsOnlyItsOwnStreamAndIsReportedOnce) {
  SensorReceiver hog(port, *robot, kStranger);
  ASSERT_EQ(hog.Attach(), 0);
  ASSERT_EQ(receiver->Attach(), 0);
  for (int round = 0; round < 40; ++round) {
    hog.Ready(ReadyOn);  // never hands anything back
    const auto mine = receiver->Notifications();
    std::vector<uint32_t> back;
    // Returns the latest region each time, so this observer never runs short. In the first round
    // there is nothing to return yet.
    if (!mine.empty()) back.push_back(mine.back().As<NotifyMessage>().items[0].handle);
    receiver->Ready(ReadyOn, back);
    port.Advance(32000);
  }
  EXPECT_EQ(hog.Notifications().size(), static_cast<size_t>(SensorSubject::kRingSize));
  EXPECT_EQ(receiver->Notifications().size(), 40u);
  EXPECT_EQ(robot->SensorChannel().FreeRegions(kStranger), 0);
  // Every vector handed out moved its observer on; none the hog was refused.
  EXPECT_EQ(port.progressNoted, SensorSubject::kRingSize + 40);
  // The hog gets 8 vectors in 40 rounds and goes without in the other 32, yet this line may appear
  // only once.
  const std::string line = "sensor observer oid " + Hex8(kStranger) + " holds all 8";
  const size_t first = port.err.find(line);
  ASSERT_NE(first, std::string::npos) << port.err;
  // The search resumes one character after the first hit, so it finds any second report.
  EXPECT_EQ(port.err.find(line, first + 1), std::string::npos) << port.err;
}

}  // namespace
}  // namespace robot::testing
