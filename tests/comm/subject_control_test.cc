// Connection control of the subject: observers attach and detach with raw
// ControlMessages from a scripted peer.

#include "comm/channel_status.h"
#include "comm/local_call.h"
#include "tests/comm/subject_fixture.h"

namespace {

using fake::GetI32;
using fake::GetU32;

// The five reply words are the message type 13, the status, the subject's ready entry (object id,
// then selector 5) and the protocol number 4.
TEST_F(SubjectTest, AddIsAnsweredThroughTheKernelWithTheReadyEntryAndProtocol4) {
  const fake::Bytes reply = Control(AddObserver);
  EXPECT_EQ(reply, fake::Words({13, 0, kSelf, 5, 4}));
  EXPECT_EQ(subject->ObserverCount(), 1u);
  EXPECT_EQ(Record().protocol, kProtocol22);
  // Adding does not make an observer ready; it stays at 0 until it sends a ready message of its
  // own.
  EXPECT_EQ(Record().ready, 0);
  EXPECT_EQ(channelObject.controlResults, std::vector<OStatus>{0});
}

// One row of the queue sizing table: the owner's settings, the observer's request and the record
// expected from them. Without a buffer size the capacity is maxSize * (unit size + 1), the extra
// entry being the unit's separator, with a floor of 14. So 10 * 2 gives 20, 3 * 2 = 6 is raised to
// 14, and unit size 5 gives 3 * 6 = 18.
struct CapacityCase {
  const char* what;
  int32_t command;
  uint32_t bufferSize;      // 0: computed
  uint32_t notifyUnitSize;  // 0: leave the default
  uint32_t minSize, maxSize;
  uint32_t capacity, recordedMin, recordedMax;
};

void PrintTo(const CapacityCase& c, std::ostream* os) {
  *os << c.what;
}

class SubjectCapacityTest : public SubjectTest,
                            public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(SubjectCapacityTest, QueueIsSizedFromTheOwnerAndTheObserversRequest) {
  const CapacityCase& c = GetParam();
  // The owner's sizes must be set before the add below, because the setters are refused once an
  // observer is connected.
  if (c.bufferSize != 0) {
    ASSERT_EQ(subject->SetBufferSize(c.bufferSize), 0);
  }
  if (c.notifyUnitSize != 0) {
    ASSERT_EQ(subject->SetNotifyUnitSize(c.notifyUnitSize), 0);
  }
  // Byte 4 is the second reply word, the status.
  EXPECT_EQ(GetI32(Control(c.command, 0, c.minSize, c.maxSize), 4), 0);
  EXPECT_EQ(Record().capacity, c.capacity);
  // The record keeps the sizes as requested even when the capacity is bounded, except for a V10
  // add, which records 1 and 1 whatever the message says.
  EXPECT_EQ(Record().minSize, c.recordedMin);
  EXPECT_EQ(Record().maxSize, c.recordedMax);
  EXPECT_EQ(Record().protocol, c.command == AddObserverV10 ? kProtocolV10 : kProtocol22);
}

INSTANTIATE_TEST_SUITE_P(
    Capacities, SubjectCapacityTest,
    ::testing::Values(CapacityCase{"maxSize 10", AddObserver, 0, 0, 1, 10, 20, 1, 10},
                      CapacityCase{"maxSize 3 raised to 14", AddObserver, 0, 0, 1, 3, 14, 1, 3},
                      CapacityCase{"buffer size 5", AddObserver, 5, 0, 1, 10, 5, 1, 10},
                      CapacityCase{"unit size 5", AddObserver, 0, 5, 1, 3, 18, 1, 3},
                      CapacityCase{"V10 ignores the sizes", AddObserverV10, 0, 0, 5, 9, 14, 1, 1},
                      CapacityCase{"local add", AddObserverLocal, 0, 0, 2, 2, 14, 2, 2},
                      CapacityCase{"a huge request is bounded", AddObserver, 0, 0, 1, 0x7FFFFFFF,
                                   ObserverRecord::kMaxCapacity, 1, 0x7FFFFFFF},
                      // The owner's own size is its choice: only a peer's count is bounded.
                      CapacityCase{"buffer size at the bound", AddObserver,
                                   ObserverRecord::kMaxCapacity, 0, 1, 0x7FFFFFFF,
                                   ObserverRecord::kMaxCapacity, 1, 0x7FFFFFFF},
                      CapacityCase{"buffer size past the bound", AddObserver,
                                   ObserverRecord::kMaxCapacity + 1, 0, 1, 0x7FFFFFFF,
                                   ObserverRecord::kMaxCapacity + 1, 1, 0x7FFFFFFF},
                      CapacityCase{"buffer size past the bound, V10", AddObserverV10, 10000, 0, 1,
                                   1, 10000, 1, 1}),
    [](const ::testing::TestParamInfo<CapacityCase>& param) {
      std::string name = param.param.what;
      // Test names cannot hold spaces or commas, so "maxSize 10" becomes maxSize_10. The cast is
      // needed because isalnum is undefined for negative char values.
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST_F(SubjectTest, CommandOutsideTheTableIsAnswered23AndChangesNothing) {
  // The list has values below, between and above the accepted commands, and a negative one, since
  // the command is a signed word.
  for (int32_t command : {0, 3, 4, 9, -1}) {
    EXPECT_EQ(Control(command), fake::Words({13, 23, kSelf, 5, 4})) << command;
  }
  EXPECT_EQ(subject->ObserverCount(), 0u);
  EXPECT_EQ(k.ConsoleOutput(), "");
}

TEST_F(SubjectTest, WrongOrOutdatedMessageTypesAreNotAnswered) {
  fake::Bytes v21 = raw::Control(AddObserver, peerNotify);
  // Offset 0 is the type word. 256 draws the message about the obsolete version and 99 below the
  // general one, but both end in result 12 without a reply.
  fake::PutU32(v21, 0, 256);
  k.Deliver(kControlSelector, v21, peer);
  fake::Bytes other = raw::Control(AddObserver, peerNotify);
  fake::PutU32(other, 0, 99);
  k.Deliver(kControlSelector, other, peer);

  EXPECT_TRUE(k.Replies().empty());
  EXPECT_EQ(subject->ObserverCount(), 0u);
  EXPECT_EQ(channelObject.controlResults, (std::vector<OStatus>{12, 12}));
  EXPECT_EQ(k.ConsoleOutput(),
            "OSubject(OID:0x1234 ,Sel:5)::ControlHandler()\n"
            "\tVersion mismatch : zodEzodirEdez 2.1 is obsolete.\n"
            "\tPlease use version 2.2 or lator.\n"
            "Fatal Error ! OSubject(OID:0x1234 ,Sel:5)::ControlHandler()\n"
            "\tWrong Message Type [99]\n");
}

TEST_F(SubjectTest, RemoveThroughTheKernelDropsTheRecordAndAnUnknownObserverIsAnswered0) {
  // The record is made by a plain AddObserver each time, so each remove command has to find it by
  // the observer's entry and not by the way it was added.
  for (int32_t remove : {RemoveObserver, RemoveObserverV10, RemoveObserverLocal}) {
    (void)Control(AddObserver);
    EXPECT_EQ(Control(remove), fake::Words({13, 0, kSelf, 5, 4})) << remove;
    EXPECT_EQ(subject->ObserverCount(), 0u);
  }
  (void)k.TakeConsoleOutput();
  // Nothing is registered any more, yet the status is 0: a repeated remove succeeds for the peer
  // and leaves just a console line here.
  EXPECT_EQ(Control(RemoveObserver), fake::Words({13, 0, kSelf, 5, 4}));
  EXPECT_EQ(
      k.ConsoleOutput(),
      "OSubject(OID:0x1234 ,Sel:5)::findObserver()\n"
      "\tNo such observer registered: (OID:0x" +
          [&] {
            // The fake kernel chooses the peer's object id, so the expected text has to be
            // formatted at run time.
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", peer);
            return std::string(hex);
          }() +
          " ,Sel:7)\n");
}

TEST_F(SubjectTest, LocalCommandsArrivingThroughTheKernelAreAnsweredThroughTheKernel) {
  // A peer forging command 5 must not be left waiting for a local reply.
  EXPECT_EQ(Control(AddObserverLocal), fake::Words({13, 0, kSelf, 5, 4}));
  EXPECT_EQ(Control(RemoveObserverLocal), fake::Words({13, 0, kSelf, 5, 4}));
  // The answers went out as kernel replies, so no local call may be left waiting in the list.
  EXPECT_TRUE(pendingCalls.empty());
}

TEST_F(SubjectTest, ControlMessagesThroughTheLoopBackAreAnsweredLocally) {
  // The observer is an entry of this same module, which is what lets the call go through the
  // loop-back.
  const raw::Entry self{kSelf, kNotifySelector};
  uint8_t reply[20] = {};
  for (int32_t command : {AddObserverLocal, RemoveObserverLocal}) {
    const fake::Bytes message = raw::Control(command, self);
    ASSERT_EQ(LocalCall(kControlSelector, message.data(), 156, reply, sizeof reply), 0);
    // LocalCall fills the caller's buffer with the same five words, 20 bytes, that a peer would
    // get from the kernel.
    EXPECT_EQ(fake::Bytes(reply, reply + 20), fake::Words({13, 0, kSelf, 5, 4}));
    EXPECT_EQ(subject->ObserverCount(), command == AddObserverLocal ? 1u : 0u);
  }
  EXPECT_EQ(k.CountOf(fake::Slot::Reply), 0u);
  EXPECT_EQ(k.ExitEntryCount(), 0);  // the stub returned to the loop-back
}

TEST_F(SubjectTest, SettersAreRefusedWhileConnectedAndAcceptedAgainAfterwards) {
  // Accepted because no observer is connected yet; the next reply carries selector 11 in its
  // fourth word.
  ASSERT_EQ(subject->SetReadyEntry(ServiceEntry{kSelf, 11}), 0);
  EXPECT_EQ(Control(AddObserver), fake::Words({13, 0, kSelf, 11, 4}));
  (void)k.TakeConsoleOutput();

  EXPECT_EQ(subject->SetReadyEntry(ServiceEntry{kSelf, 12}), comm::kAlreadyConnected);
  EXPECT_EQ(subject->SetBufferSize(5), comm::kAlreadyConnected);
  EXPECT_EQ(subject->SetNotifyUnitSize(5), comm::kAlreadyConnected);
  // The refused call must not have stored 12. The console lines below print Sel:11 for the same
  // reason.
  EXPECT_EQ(subject->GetReadyEntry().selector, 11);
  EXPECT_EQ(k.TakeConsoleOutput(),
            "Error ! OSubject(OID:0x1234 ,Sel:11)::SetReadyEntry()\n"
            "\tCannot set entry after connection is established.\n"
            "Error ! OSubject(OID:0x1234 ,Sel:11)::SetBufferSize()\n"
            "\tCannot set entry after connection is established.\n"
            "Error ! OSubject(OID:0x1234 ,Sel:11)::SetNotifyUnitSize()\n"
            "\tCannot set entry after connection is established.\n");

  (void)Control(RemoveObserver);
  // Removing the one observer lifts the refusal; no other reset is needed.
  EXPECT_EQ(subject->SetReadyEntry(ServiceEntry{kSelf, 5}), 0);
  EXPECT_EQ(subject->SetBufferSize(5), 0);
}

TEST_F(SubjectTest, OwnerRefusalIsSentAsTheReplyStatus) {
  // The owner's nonzero answer becomes the status word unchanged, and no record is added.
  channelObject.controlConsent = 5;
  EXPECT_EQ(Control(AddObserver), fake::Words({13, 5, kSelf, 5, 4}));
  EXPECT_EQ(subject->ObserverCount(), 0u);
  channelObject.controlConsent = 0;
  (void)Control(AddObserver);
  // The owner can refuse a disconnection too: the peer gets status 6 and its record stays in
  // place.
  channelObject.controlConsent = 6;
  EXPECT_EQ(Control(RemoveObserver), fake::Words({13, 6, kSelf, 5, 4}));
  EXPECT_EQ(subject->ObserverCount(), 1u);
  EXPECT_EQ(k.ConsoleOutput(),
            "Warning ! OSubject(OID:0x1234 ,Sel:5)ControlHandler()\n"
            "\tUser Method failed. Refusing connection\n"
            "Warning ! OSubject(OID:0x1234 ,Sel:5)ControlHandler()\n"
            "\tUser Method failed. Refusing disconnection\n");
}

TEST_F(SubjectTest, FailedReplyAnswers16AndTheObserverStaysAdded) {
  // The record is added before the reply is sent and is not taken back when the reply fails. The
  // handler answers kReplyFailed, while the kernel's own 105 appears in the console text alone.
  k.Fail(fake::Slot::Reply, 105);
  (void)Control(AddObserver);
  EXPECT_EQ(channelObject.controlResults, std::vector<OStatus>{comm::kReplyFailed});
  EXPECT_EQ(subject->ObserverCount(), 1u);
  EXPECT_EQ(k.ConsoleOutput(),
            "Error ! OSubject(OID:0x1234 ,Sel:5)::ControlHandler()\n"
            "\tReply() failed. sError = 105\n");
}

TEST_F(SubjectTest, SecondAddOfTheSameObserverShadowsTheFirst) {
  (void)Control(AddObserver, 0, 1, 1);
  (void)Control(AddObserver, 0, 2, 2);
  // Adding does not look for an existing record, so the same entry is now registered twice. A
  // lookup finds the newer record, the one with sizes 2 and 2.
  EXPECT_EQ(subject->ObserverCount(), 2u);
  EXPECT_EQ(Record().minSize, 2u);
}

}  // namespace
