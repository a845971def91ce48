// The observer against a subject played by a scripted peer: connect requests
// from the service manager, raw control replies, notifications naming the
// peer's own regions, and the ready messages that come back.

#include "comm/observer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "comm/channel_status.h"
#include "comm/service_entry_text.h"
#include "host/testing/fake_kernel.h"
#include "shm/rc_region.h"
#include "tests/comm/channel_ends_fixture.h"
#include "tests/comm/channel_object.h"
#include "tests/comm/raw_messages.h"

namespace {

using fake::Bytes;

// Gives lower-case digits without a 0x prefix; the caller adds the prefix where the expected line
// has one.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// Plays the subject's side by script. Connect delivers a service manager request, the observer's
// control message goes to selector 4 of the peer and gets the prepared answer, and Notify then
// delivers items in the name of the peer's ready entry, selector 5. The ready messages the
// observer sends are read back from what the kernel recorded for that entry. The two entries must
// not be mixed up: requests go to control, while the subject is recorded and looked up by ready.
class ObserverTest : public ChannelEndsTest {
 protected:
  void SetUp() override {
    ChannelEndsTest::SetUp();
    ASSERT_EQ(MakeObserver(), 0);
    serviceManager = k.AddObject("OServiceManager");
    peer = k.AddAnonymousObject();
    control = raw::Entry{peer, 4};
    ready = raw::Entry{peer, 5};
    // The default answer accepts with status 0 and protocol word 4, which the observer records as
    // kProtocol22. Tests for the older protocol replace it before they connect.
    AnswerControlWith(raw::ControlReply(0, ready, 4));
  }

  void AnswerControlWith(const Bytes& reply) { k.ReplyWith(peer, 4, reply); }

  // A connect request from the service manager; returns the status reply.
  Bytes Connect(int32_t action, const std::string& text = "LimbTrainer") {
    // Counting the replies first tells a new one from an old one; with no new reply the result is
    // empty and matches no expected status words.
    const size_t before = k.Replies().size();
    k.Deliver(kConnectSelector, raw::Connect(action, control, text), serviceManager);
    return k.Replies().size() > before ? k.Replies().back() : Bytes{};
  }

  std::vector<raw::ControlView> ControlMessages() const {
    std::vector<raw::ControlView> out;
    for (const auto& m : k.MessagesTo(peer, 4)) out.push_back(raw::ReadControl(m.bytes));
    return out;
  }

  std::vector<fake::Message> ReadyMessages() const { return k.MessagesTo(peer, 5); }

  // A peer region with `text` written at `offset`.
  RegionID PeerRegion(const std::string& text = "", uint32_t offset = 0, bool allow = true) {
    const RegionID id = k.CreatePeerRegion(peer, 4096, allow);
    // Copies the terminator too, so offset plus text length plus one must stay within the 4096
    // bytes of the region.
    std::memcpy(k.PeerAddress(id) + offset, text.c_str(), text.size() + 1);
    return id;
  }

  void Notify(const std::vector<raw::Item>& items, int16_t units = 1) {
    // The message names the subject by its ready entry, the key under which the observer recorded
    // it; the control entry would not be found.
    k.Deliver(kNotifySelector, raw::Notify(ready, items, units), peer);
  }

  // Refers into a vector that grows with each notification, so use the result before the next
  // Notify, and call this only after at least one has been delivered.
  const NotifyInfo& LastEvent() const { return channelObject.notifyEvents.back(); }

  OID serviceManager = 0;
  OID peer = 0;
  raw::Entry control{};
  raw::Entry ready{};
};

TEST_F(ObserverTest, ConnectSendsCommand7AndRecordsTheSubjectByItsReadyEntry) {
  EXPECT_EQ(Connect(0, "LimbTrainer.Sensor"), fake::Words({2, 0}));
  const auto sent = ControlMessages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(k.MessagesTo(peer, 4)[0].bytes.size(), 156u);
  EXPECT_EQ(sent[0].type, 12u);
  EXPECT_EQ(sent[0].command, AddObserver);
  EXPECT_EQ(sent[0].observer.oid, kSelf);
  EXPECT_EQ(sent[0].observer.selector, 7);
  EXPECT_EQ(sent[0].skip, 0u);
  EXPECT_EQ(sent[0].minSize, 1u);
  EXPECT_EQ(sent[0].maxSize, 1u);
  EXPECT_EQ(sent[0].text, "LimbTrainer.Sensor");
  ASSERT_EQ(observer->SubjectCount(), 1u);
  const SubjectRecord* record = observer->FindSubject(ServiceEntry{peer, 5});
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->protocol, kProtocol22);
  // The reply was awaited with ReceiveReply on the handle SendForReply gave.
  const auto received = k.CallsOf(fake::Slot::ReceiveReply);
  ASSERT_EQ(received.size(), 1u);
  // The ids must match, since the handle is what ties the awaited answer to the request that was
  // sent.
  EXPECT_EQ(received[0].handle.id, k.CallsOf(fake::Slot::SendForReply)[0].handle.id);
  EXPECT_EQ(received[0].size, 20u);
}

TEST_F(ObserverTest, SubjectAnsweringProtocolMinusOneIsAskedAgainWithCommand1) {
  // Protocol word -1 marks a subject that speaks only the older form: the first request was
  // accepted with status 0, yet the observer must ask again with the older command and record
  // kProtocolV10.
  AnswerControlWith(raw::ControlReply(0, ready, -1));
  EXPECT_EQ(Connect(0), fake::Words({2, 0}));
  const auto sent = ControlMessages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].command, AddObserver);
  EXPECT_EQ(sent[1].command, AddObserverV10);
  ASSERT_NE(observer->FindSubject(ServiceEntry{peer, 5}), nullptr);
  EXPECT_EQ(observer->FindSubject(ServiceEntry{peer, 5})->protocol, kProtocolV10);
}

// The reply buffer is prepared once for both requests: an older subject whose
// second answer holds only its type and status leaves the first answer's ready
// entry in place, so the record names the subject, not "none".
TEST_F(ObserverTest, ShortSecondAnswerKeepsTheFirstAnswersReadyEntry) {
  int answers = 0;
  k.OnCall(peer, 4, [&](const fake::Message&) {
    ++answers;
    // The first answer is complete and carries the ready entry; the second is just two words long,
    // type and status.
    return std::optional<Bytes>(answers == 1 ? raw::ControlReply(0, ready, -1)
                                             : fake::Words({13, 0}));
  });
  EXPECT_EQ(Connect(0), fake::Words({2, 0}));
  ASSERT_EQ(answers, 2);
  const SubjectRecord* record = observer->FindSubject(ServiceEntry{peer, 5});
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->protocol, kProtocolV10);
}

TEST_F(ObserverTest, ConsentOtherThanZeroSendsNoControlMessage) {
  // A nonzero consent is passed on as the status word of the reply and ends the connect before the
  // peer hears of it.
  channelObject.connectConsent = 5;
  EXPECT_EQ(Connect(0), fake::Words({2, 5}));
  EXPECT_TRUE(ControlMessages().empty());
  EXPECT_EQ(observer->SubjectCount(), 0u);
}

TEST_F(ObserverTest, ActionOtherThanConnectOrDisconnectOnlyGetsItsReply) {
  EXPECT_EQ(Connect(2), fake::Words({2, 0}));
  EXPECT_TRUE(ControlMessages().empty());
  EXPECT_EQ(observer->SubjectCount(), 0u);
}

TEST_F(ObserverTest, RefusingSubjectIsNotRecordedButTheServiceManagerIsAnswered) {
  // Status 9 comes from the subject, not from the observer, so the service manager still gets 0
  // and the refusal shows only on the console.
  AnswerControlWith(raw::ControlReply(9, ready, 4));
  EXPECT_EQ(Connect(0), fake::Words({2, 0}));
  EXPECT_EQ(observer->SubjectCount(), 0u);
  EXPECT_EQ(k.ConsoleOutput(),
            "Error ! OObserver(OID:0x1234 ,Sel:7)::ConnectHandler\n"
            "\tAddObserver refused by Subject. OStatus = 9\n");
}

TEST_F(ObserverTest, WrongTypeOrUnsetNotifyEntryGetsNoReply) {
  Bytes wrong = raw::Connect(0, control);
  // Overwrites the first word, the message type, and leaves the rest a valid connect request, so
  // nothing but the type can cause the refusal.
  fake::PutU32(wrong, 0, 7);
  k.Deliver(kConnectSelector, wrong, serviceManager);
  OObserver unset;
  // ConnectStub goes through this pointer, so the test can put in an observer whose notify entry
  // was never set. The pointer must be set back, because unset is a local that ends with the test.
  channelObject.observer = &unset;
  k.Deliver(kConnectSelector, raw::Connect(0, control), serviceManager);
  channelObject.observer = observer.get();
  EXPECT_TRUE(k.Replies().empty());
  EXPECT_TRUE(ControlMessages().empty());
  EXPECT_EQ(channelObject.connectResults, (std::vector<OStatus>{12, 18}));
  EXPECT_EQ(k.ConsoleOutput(),
            "Fatal Error ! OObserver(OID:0x1234 ,Sel:7)::ConnectHandler()\n"
            "\tWrong type of message\n"
            "Error ! OObserver(OID:0xffffffff ,Sel:4294967295)::ConnectHandler()\n"
            "\tNotifyEntry is not set yet.\n");
}

TEST_F(ObserverTest, FailedSendOrReceiveOfTheControlMessageIsReportedAndStillAnswered) {
  // The scripted failure hits the first connect only: the second gets past the send and fails
  // while waiting for the reply, which gives the two different console texts.
  k.Fail(fake::Slot::SendForReply, 101);
  EXPECT_EQ(Connect(0), fake::Words({2, 0}));
  // An empty optional means the peer gives no answer, which the observer sees as a failed receive.
  k.OnCall(peer, 4, [](const fake::Message&) { return std::optional<Bytes>(); });
  EXPECT_EQ(Connect(0), fake::Words({2, 0}));
  EXPECT_EQ(observer->SubjectCount(), 0u);
  EXPECT_EQ(k.ConsoleOutput(),
            "Error ! OObsever(OID:0x1234 ,Sel:7)::ConnectHandler()\n"
            "\tSending ControlMessage failed. sError = 101\n"
            "Error ! OObsever(OID:0x1234 ,Sel:7)::ConnectHandler()\n"
            "\tReceive ControlReplyMessage failed. sError = 103\n");
}

TEST_F(ObserverTest, FailedReplyToTheServiceManagerAnswers16) {
  // The service manager's reply is the one failure here that becomes the handler's own result;
  // trouble with the control message in the test above still ended in a normal reply.
  k.Fail(fake::Slot::Reply, 105);
  (void)Connect(0);
  EXPECT_EQ(channelObject.connectResults, std::vector<OStatus>{comm::kReplyFailed});
  EXPECT_EQ(k.ConsoleOutput(),
            "Fatal Error ! OObserver(OID:0x1234 ,Sel:7)::ConnectHandler()\n"
            "\tReply for ServiceManager failed.\n");
}

TEST_F(ObserverTest, ConnectTextIsCutToFitTheControlMessageWithItsTerminator) {
  // The text area takes 127 characters and a terminator. It starts at byte 28, so the terminator
  // is byte 155, the last of the 156.
  const std::string longText(300, 'n');
  (void)Connect(0, longText);
  const auto sent = k.MessagesTo(peer, 4);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(raw::ReadControl(sent[0].bytes).text, std::string(127, 'n'));
  EXPECT_EQ(sent[0].bytes[28 + 127], 0);
}

TEST_F(ObserverTest, NotifyEntryIsFixedOnceASubjectIsAttached) {
  (void)Connect(0);
  // The subject knows this observer by its notify entry, so a change after connecting would make
  // later ready messages name an observer the subject has no record of.
  EXPECT_EQ(observer->SetNotify(ServiceEntry{kSelf, 9}), comm::kAlreadyConnected);
  EXPECT_EQ(observer->GetNotifyEntry().selector, 7);
  EXPECT_EQ(k.ConsoleOutput(),
            "Error ! OObserver(OID:0x1234 ,Sel:7)::SetNotify()\n"
            "\tCannot set entry after connection is established.\n");
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  EXPECT_EQ(raw::ReadReady(ReadyMessages()[0].bytes, 1).observer.selector, 7);
}

TEST_F(ObserverTest, NotifiedRegionsAreMappedAndAllReturnedInOneReady) {
  (void)Connect(0);
  const RegionID a = PeerRegion("alpha", 64);
  const RegionID b = PeerRegion("beta", 0);
  // Three items in two regions: the first and third share region a, which must be attached once
  // and not twice.
  Notify({{0x11, a, 64, 6}, {0x22, b, 0, 5}, {0x33, a, 128, 8}});
  ASSERT_EQ(channelObject.notifyResults, std::vector<OStatus>{0});
  const NotifyInfo& info = LastEvent();
  EXPECT_EQ(info.itemCount, 3);
  EXPECT_EQ(info.numOfUnits, 1);
  EXPECT_EQ(info.protocol, kProtocol22);
  EXPECT_EQ(info.subject.oid, peer);
  EXPECT_EQ(info.subject.selector, 5);
  // A count of 1 means that only the observer's own record holds the item, which is what makes it
  // ready to go back with the next SendReady.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(info.regions[i]->GetReferenceCount(), 1) << i;
  EXPECT_STREQ(static_cast<const char*>(info.Data(0)), "alpha");
  EXPECT_STREQ(static_cast<const char*>(info.Data(1)), "beta");
  // An index at or past itemCount gives null, so callers may probe without checking the count
  // first.
  EXPECT_EQ(info.Data(3), nullptr);
  EXPECT_EQ(info.Data()[2], info.Data(2));
  EXPECT_EQ(k.CountOf(fake::Slot::AttachMemoryRegion), 2u);  // each region once

  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  const auto sent = ReadyMessages();
  ASSERT_EQ(sent.size(), 1u);
  // A header of 20 bytes and three handles of 4.
  EXPECT_EQ(sent[0].bytes.size(), 32u);
  const raw::ReadyView view = raw::ReadReady(sent[0].bytes, 1);
  EXPECT_EQ(view.type, 261u);
  EXPECT_EQ(view.value, ReadyOn);
  EXPECT_EQ(view.count, 3);
  EXPECT_EQ(view.words, (std::vector<uint32_t>{0x33, 0x22, 0x11}));  // newest first
}

TEST_F(ObserverTest, RegionKeptByTheApplicationIsReturnedAtALaterReady) {
  (void)Connect(0);
  const RegionID a = PeerRegion();
  static RCRegion* kept = nullptr;
  channelObject.onNotify = [](ChannelObject&, NotifyInfo& info) {
    kept = info.Region(1);
    // Raises the count to 2, so SendReady has to pass over this item and return its neighbours,
    // 0x33 and 0x11. After the DecRef below the record is the sole holder again and 0x22 follows
    // with the next ready.
    kept->IncRef();
  };
  Notify({{0x11, a, 0, 4}, {0x22, a, 16, 4}, {0x33, a, 32, 4}});
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  EXPECT_EQ(raw::ReadReady(ReadyMessages()[0].bytes, 1).words, (std::vector<uint32_t>{0x33, 0x11}));
  kept->DecRef();
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  EXPECT_EQ(raw::ReadReady(ReadyMessages()[1].bytes, 1).words, std::vector<uint32_t>{0x22});
}

TEST_F(ObserverTest, ReadyReturnsAtMostThirteenHandlesAndTheRestNextTime) {
  (void)Connect(0);
  const RegionID a = PeerRegion();
  for (uint32_t batch = 0; batch < 2; ++batch) {
    std::vector<raw::Item> items;
    // The handles are 1 to 8 and then 101 to 108, 16 in all. Going newest first, the first ready
    // takes 108 down to 101 and 8 down to 4, which makes 13; 3, 2 and 1 remain for the second.
    for (uint32_t i = 0; i < 8; ++i) items.push_back({100 * batch + i + 1, a, 16 * i, 4});
    Notify(items);
  }
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  const auto sent = ReadyMessages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bytes.size(), 72u);
  EXPECT_EQ(raw::ReadReady(sent[0].bytes, 1).count, 13);
  EXPECT_EQ(raw::ReadReady(sent[1].bytes, 1).words, (std::vector<uint32_t>{3, 2, 1}));
}

TEST_F(ObserverTest, OlderNotifyRecordsAreWalkedWithinTheUsedBytesOnly) {
  AnswerControlWith(raw::ControlReply(0, ready, -1));
  (void)Connect(0);
  const RegionID a = PeerRegion("one", 8);
  const Bytes records =
      raw::Concat({raw::RegionRecord(a, 8), raw::KindOnly(7), raw::RegionRecord(a, 16)});
  k.Deliver(kNotifySelector, raw::ONotify(ready, 3, records), peer);
  const NotifyInfo& info = LastEvent();
  EXPECT_EQ(info.protocol, kProtocolV10);
  EXPECT_EQ(info.numOfUnits, 1);
  EXPECT_EQ(info.itemCount, 3);
  ASSERT_NE(info.regions[0], nullptr);
  EXPECT_STREQ(static_cast<const char*>(info.Data(0)), "one");
  EXPECT_EQ(info.regions[1], nullptr);
  EXPECT_EQ(info.regions[2], nullptr);

  // A record claiming more bytes than the area holds ends the walk too.
  Bytes inlineThenOverrun =
      raw::Concat({raw::InlineRecord("hey"), fake::Words({1, 200}), raw::RegionRecord(a, 8)});
  k.Deliver(kNotifySelector, raw::ONotify(ready, 3, inlineThenOverrun), peer);
  const NotifyInfo& second = LastEvent();
  ASSERT_NE(second.regions[0], nullptr);
  // Inline bytes are copied into a unit of the observer's own memory, because the message they
  // arrived in does not outlive the handler.
  EXPECT_EQ(second.regions[0]->GetOrigin(), RCRegion::kOriginAllocatedUnit);
  EXPECT_EQ(std::memcmp(second.Data(0), "hey", 3), 0);
  EXPECT_EQ(second.regions[1], nullptr);
  EXPECT_EQ(second.regions[2], nullptr);

  // The ready names the mapped region by its pair; the inline copy is just released.
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  const auto sent = ReadyMessages();
  ASSERT_EQ(sent.size(), 1u);
  // One pair of 8 bytes after the 20-byte header, although two regions were handed to the
  // application.
  EXPECT_EQ(sent[0].bytes.size(), 28u);
  const raw::ReadyView view = raw::ReadReady(sent[0].bytes, 2);
  EXPECT_EQ(view.type, 14u);
  EXPECT_EQ(view.words, (std::vector<uint32_t>{a, 8}));
}

TEST_F(ObserverTest, OlderReadyStopsAtThirteenPairsAndInlineCopiesDoNotCount) {
  AnswerControlWith(raw::ControlReply(0, ready, -1));
  (void)Connect(0);
  const RegionID a = PeerRegion();
  for (uint32_t batch = 0; batch < 2; ++batch) {
    // Each batch has one inline record and eight region records, so 18 items are held but just 16
    // of them need a pair in a ready message.
    fake::Bytes records = raw::InlineRecord("ab");
    for (uint32_t i = 0; i < 8; ++i) {
      // The offsets run from 0 to 56 and from 64 to 120 in steps of 8, so each pair is distinct.
      // The first ready takes 120 down to 24, which is 13 pairs, and leaves 16, 8 and 0.
      records = raw::Concat({records, raw::RegionRecord(a, 64 * batch + 8 * i)});
    }
    k.Deliver(kNotifySelector, raw::ONotify(ready, 9, records), peer);
  }
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  const auto sent = ReadyMessages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bytes.size(), 124u);
  EXPECT_EQ(raw::ReadReady(sent[0].bytes, 2).count, 13);
  EXPECT_EQ(raw::ReadReady(sent[1].bytes, 2).words, (std::vector<uint32_t>{a, 16, a, 8, a, 0}));
}

TEST_F(ObserverTest, MoreThanThirteenAnnouncedItemsAreCutToThirteenWithALine) {
  (void)Connect(0);
  const RegionID a = PeerRegion();
  Bytes message = raw::Notify(ready, {{1, a, 0, 4}});
  // The 16-bit item count lies at byte 12. It now announces 40 while the message holds one item,
  // so the handler must limit the count before it walks the items.
  fake::PutU16(message, 12, 40);
  k.Deliver(kNotifySelector, message, peer);
  // The application sees the limited count, so loops over itemCount stay within the 13 places.
  EXPECT_EQ(LastEvent().itemCount, 13);
  // The items past the one written lie in zeros: region 0 cannot be attached.
  EXPECT_EQ(k.ConsoleOutput().rfind("Error ! OObserver(OID:0x1234 ,Sel:7)::NotifyHandler()\n"
                                    "\tToo many data items [40]. Only 13 are taken.\n",
                                    0),
            0u);
  EXPECT_NE(LastEvent().regions[0], nullptr);
  EXPECT_EQ(LastEvent().regions[12], nullptr);
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
}

// A subject that notifies without waiting for ready messages cannot grow the
// record past what one that waits ever lends (52 units): the notification
// that would pass it takes nothing, with one line, until units are returned.
TEST_F(ObserverTest, SubjectThatFloodsWithoutReadyIsStoppedAtTheUnreturnedBound) {
  (void)Connect(0);
  const RegionID a = PeerRegion();
  auto itemsFrom = [&](uint32_t first, uint32_t n) {
    std::vector<raw::Item> items;
    // Offsets follow the handles, at most 8 * 212 = 1696 here, so each item lies inside the
    // 4096-byte region and only the bound can refuse it.
    for (uint32_t i = 0; i < n; ++i) items.push_back({first + i, a, 8 * (first + i), 4});
    return items;
  };
  for (uint32_t unit = 0; unit < 4; ++unit) Notify(itemsFrom(13 * unit, 13));
  EXPECT_EQ(LastEvent().itemCount, 13);  // 52: at the bound
  EXPECT_EQ(k.ConsoleOutput(), "");
  // Three notifications are dropped but a single line is expected, so a flooding subject cannot
  // flood the console as well.
  for (int flood = 0; flood < 3; ++flood) Notify(itemsFrom(100, 1));
  EXPECT_EQ(LastEvent().itemCount, 0);  // 53 would pass it
  EXPECT_EQ(LastEvent().regions[0], nullptr);
  EXPECT_EQ(k.ConsoleOutput(),
            "Error ! OObserver(OID:0x1234 ,Sel:7)::NotifyHandler()\n"
            "\tSubject " +
                std::string(EntryText(ServiceEntry{peer, 5}).c_str()) +
                " sends without ready: 52 units unreturned, notify dropped\n");
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);  // returns 13
  // 52 less the 13 returned leaves 39, and 39 + 13 reaches exactly 52, which is still allowed.
  Notify(itemsFrom(200, 13));
  EXPECT_EQ(LastEvent().itemCount, 13);
  // Four rounds of 13 return all 52 units still held.
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
}

// An older-form inline record is taken only when its bytes lie within the
// used data: a size up to 8 bytes beyond what follows its header (the header's
// own length) must give no item, the size that fits exactly one.
TEST_F(ObserverTest, InlineRecordLongerThanTheBytesAfterItsHeaderGivesNoItem) {
  AnswerControlWith(raw::ControlReply(0, ready, -1));
  (void)Connect(0);
  const std::string payload = "0123456789abcdef";
  for (const uint32_t extra : {0u, 1u, 7u, 8u}) {
    SCOPED_TRACE(extra);
    Bytes record = raw::InlineRecord(payload);
    // Rewrites the length word behind the kind and leaves the payload at 16 bytes. With extra = 8
    // the claim is 24, which equals header and payload together, so a check that forgets to
    // subtract the header would let it through.
    fake::PutU32(record, 4, static_cast<uint32_t>(payload.size()) + extra);
    k.Deliver(kNotifySelector, raw::ONotify(ready, 1, record), peer);
    // The announced count stays 1 even when the record is refused; the null region is the sign
    // that there is no data.
    ASSERT_EQ(LastEvent().itemCount, 1);
    if (extra == 0) {
      ASSERT_NE(LastEvent().regions[0], nullptr);
      EXPECT_EQ(
          std::string(static_cast<const char*>(LastEvent().regions[0]->GetBase()), payload.size()),
          payload);
    } else {
      EXPECT_EQ(LastEvent().regions[0], nullptr);
    }
    // Releases the copy before the next round, so no round starts with units left from the one
    // before.
    ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  }
}

// An item is checked against the size of the region it names: one that
// reaches a byte past the end gives no data and a line, one that ends at the
// last byte is taken. The peer's regions are 4096 bytes.
TEST_F(ObserverTest, ItemReachingPastTheEndOfItsRegionGivesNoData) {
  (void)Connect(0);
  const RegionID a = PeerRegion();
  // 4088 + 8 ends exactly at 4096 and is taken, while 4089 + 8 reaches 4097. An item of size 0 at
  // offset 4096 is refused too, because it starts past the last byte.
  Notify({{1, a, 4088, 8}, {2, a, 4089, 8}, {3, a, 4096, 0}, {4, a, 0, 4096}, {5, a, 0, 4097}});
  const NotifyInfo& event = LastEvent();
  ASSERT_EQ(event.itemCount, 5);
  EXPECT_NE(event.regions[0], nullptr);
  EXPECT_EQ(event.regions[1], nullptr);
  EXPECT_EQ(event.regions[2], nullptr);
  EXPECT_NE(event.regions[3], nullptr);
  EXPECT_EQ(event.regions[4], nullptr);
  // The second item is the one looked for: its offset 4089 is printed as 0xff9.
  const std::string line = "\tData item (0x" + std::string(Hex(a)) +
                           ", 0xff9, 8) lies outside its region of 4096 bytes\n";
  EXPECT_NE(k.ConsoleOutput().find(line), std::string::npos) << k.ConsoleOutput();
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
}

TEST_F(ObserverTest, ItemWhoseRegionCannotBeAttachedIsNullAndTheOthersStayUsable) {
  (void)Connect(0);
  // The last argument makes the peer refuse the attach, so the observer never maps this region.
  const RegionID denied = PeerRegion("", 0, false);
  const RegionID a = PeerRegion("ok");
  Notify({{1, denied, 0, 4}, {2, a, 0, 4}});
  EXPECT_EQ(LastEvent().regions[0], nullptr);
  EXPECT_STREQ(static_cast<const char*>(LastEvent().Data(1)), "ok");
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  // Handle 1 is missing from the ready message, since an item that was never mapped is not held
  // and so is not given back.
  EXPECT_EQ(raw::ReadReady(ReadyMessages()[0].bytes, 1).words, std::vector<uint32_t>{2});
}

TEST_F(ObserverTest, NotifyFromASubjectNotConnectedIsRefused) {
  const RegionID a = PeerRegion();
  Notify({{1, a, 0, 4}});  // before any connection
  (void)Connect(0);
  // Selector 6 belongs to the connected peer but is not its ready entry; the object alone is not
  // enough to match a record.
  k.Deliver(kNotifySelector, raw::Notify({peer, 6}, {{1, a, 0, 4}}), peer);
  EXPECT_EQ(channelObject.notifyResults, (std::vector<OStatus>{2, 2}));
  EXPECT_EQ(LastEvent().itemCount, 0);
  // The subject is looked up before any item is touched, so a stranger cannot make the observer
  // map memory.
  EXPECT_EQ(k.CountOf(fake::Slot::AttachMemoryRegion), 0u);
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "Error ! OObserver(OID:0x1234 ,Sel:7)::NotifyHandler()\n"
                "\tNotify from a subject not connected (OID:0x%x ,Sel:5)\n"
                "Error ! OObserver(OID:0x1234 ,Sel:7)::NotifyHandler()\n"
                "\tNotify from a subject not connected (OID:0x%x ,Sel:6)\n",
                peer, peer);
  EXPECT_EQ(k.ConsoleOutput(), expected);
}

TEST_F(ObserverTest, NotifyOfAnotherTypeIsRefused) {
  // No subject is connected, yet the answer is 12 and not 2, so the type is checked before the
  // sender is looked up.
  k.Deliver(kNotifySelector, fake::Words({99, peer, 5, 0}), peer);
  EXPECT_EQ(channelObject.notifyResults, std::vector<OStatus>{12});
  // The info keeps its unset protocol of -1, which lets the application tell a refused message
  // from a notification without items.
  EXPECT_EQ(LastEvent().protocol, -1);
  EXPECT_EQ(k.ConsoleOutput(),
            "Error ! OObserver(OID:0x1234 ,Sel:7)::NotifyHandler()\n"
            "\tWrong type of message[99]\n");
}

TEST_F(ObserverTest, ReadyWithoutASubjectOrToAnUnknownOneAnswers2) {
  // Without an entry the call addresses the recorded subjects; having none is an error and not an
  // empty success.
  EXPECT_EQ(observer->SendReady(ReadyOn), comm::kPeerNotFound);
  (void)Connect(0);
  EXPECT_EQ(observer->SendReady(ReadyOn, ServiceEntry{peer, 6}), comm::kPeerNotFound);
  EXPECT_EQ(observer->SendReady(ReadyOff, ServiceEntry{peer, 5}), 0);
  ASSERT_EQ(ReadyMessages().size(), 1u);
  // With nothing to return the message is the bare header, still naming the observer by its notify
  // entry.
  EXPECT_EQ(ReadyMessages()[0].bytes, raw::Ready(ReadyOff, {kSelf, 7}));
}

TEST_F(ObserverTest, FailedReadySendAnswers13) {
  (void)Connect(0);
  // The connect must come first: the failure is meant for the ready message, and without a
  // recorded subject SendReady would answer 2 before sending.
  k.Fail(fake::Slot::Send, 101);
  EXPECT_EQ(observer->SendReady(ReadyOn, ServiceEntry{peer, 5}), comm::kSendReadyFailed);
  EXPECT_EQ(k.ConsoleOutput(),
            "Error ! OObserver(OID:0x1234 ,Sel:7)::SendReady()\n"
            "\tSending Ready failed. sError = 101\n");
}

TEST_F(ObserverTest, DisconnectNamingTheControlEntrySendsTheRemoveOfItsProtocol) {
  struct Case {
    int32_t protocolWord;
    int32_t remove;
  };
  // The remove command must match the protocol settled at connect time, 4 for the newer form and
  // -1 for the older. The second pass also relies on the first having removed the record.
  for (const Case c : {Case{4, RemoveObserver}, Case{-1, RemoveObserverV10}}) {
    AnswerControlWith(raw::ControlReply(0, ready, c.protocolWord));
    (void)Connect(0);
    ASSERT_EQ(observer->SubjectCount(), 1u);
    // Drops the calls made while connecting, so that the one request counted below is the remove.
    k.ClearCalls();
    EXPECT_EQ(Connect(1), fake::Words({2, 0}));
    const auto sent = k.CallsOf(fake::Slot::SendForReply);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(raw::ReadControl(sent[0].bytes).command, c.remove);
    // The request goes to the control entry, selector 4, although the record is keyed by the ready
    // entry, so the record has to remember both.
    EXPECT_EQ(sent[0].selector, 4);
    EXPECT_EQ(observer->SubjectCount(), 0u);
  }
}

TEST_F(ObserverTest, DisconnectGivesBackWhatOnlyTheRecordHeldAndForgetsTheSubject) {
  (void)Connect(0);
  const RegionID a = PeerRegion();
  Notify({{1, a, 0, 4}});
  // Replaces the answer after the connect, so only the remove request meets status 3 and an entry
  // that names no object.
  AnswerControlWith(raw::ControlReply(3, raw::Entry{kNoObject, -1}, 0));
  k.ClearCalls();
  EXPECT_EQ(Connect(1), fake::Words({2, 0}));
  EXPECT_EQ(observer->SubjectCount(), 0u);  // removed despite the odd answer
  // Nothing but the record held the item, so dropping the record releases the region's last use
  // and the region is detached without any ready message.
  EXPECT_EQ(k.CountOf(fake::Slot::DetachMemoryRegion), 1u);
  EXPECT_EQ(k.ConsoleOutput(),
            "Error! OObserver(OID:0x1234 ,Sel:7)::ConnectHandler()\n"
            "\tRemoveObserver subject status abnormal.\n"
            "\tstatus = 3\n");
  EXPECT_EQ(observer->SendReady(ReadyOn), comm::kPeerNotFound);
}

TEST_F(ObserverTest, DisconnectForAnUnknownSubjectOnlyGetsItsReply) {
  (void)Connect(0);
  k.ClearCalls();
  // Changes the entry that Connect names, so the request points to an object that was never
  // connected. The observer must answer without sending anything and leave the real subject's
  // record in place.
  control = raw::Entry{peer + 100, 4};
  EXPECT_EQ(Connect(1), fake::Words({2, 0}));
  EXPECT_EQ(k.CountOf(fake::Slot::SendForReply), 0u);
  EXPECT_EQ(observer->SubjectCount(), 1u);
}

}  // namespace
