// Queues, notifications and ready handling of the subject, against a scripted
// observer speaking raw ready messages.

#include "comm/channel_status.h"
#include "shm/shm_ptr.h"
#include "tests/comm/subject_fixture.h"

namespace {

using fake::GetU32;

// Formats the peer as the subject prints it in its console lines. Selector 7 is fixed here and
// must match the one the fixture gives peerNotify.
std::string PeerText(OID peer) {
  char text[48];
  std::snprintf(text, sizeof text, "(OID:0x%x ,Sel:7)", peer);
  return text;
}

TEST_F(SubjectTest, ReadyObserverGetsOneUnitAndTheHandleReturnsItsReference) {
  (void)Control(AddObserver);
  Ready(ReadyOn);
  RCRegion* region = NewRegion(3, 100);
  ASSERT_EQ(subject->SetData(region), 0);
  // One reference is the test's own and the other was taken by the queue.
  EXPECT_EQ(region->GetReferenceCount(), 2);
  ASSERT_EQ(subject->NotifyAll(), 0);

  const auto sent = k.MessagesTo(peer, 7);
  ASSERT_EQ(sent.size(), 1u);
  // A 16-byte header (type, object id, selector, and two 16-bit counts) followed by one item of
  // four words, 16 bytes.
  EXPECT_EQ(sent[0].bytes.size(), 32u);
  const raw::NotifyView notify = raw::ReadNotify(sent[0].bytes);
  EXPECT_EQ(notify.type, 262u);
  EXPECT_EQ(notify.subject.oid, kSelf);
  EXPECT_EQ(notify.subject.selector, 5);
  EXPECT_EQ(notify.units, 1);
  ASSERT_EQ(notify.items.size(), 1u);
  EXPECT_NE(notify.items[0].handle, 0u);
  EXPECT_EQ(notify.items[0].region, 3u);
  // The fixture places region id at offset 16 * id, so region 3 is at 48.
  EXPECT_EQ(notify.items[0].offset, 48u);
  EXPECT_EQ(notify.items[0].size, 100u);
  // Sending uses up the readiness: the observer gets nothing more until it sends ReadyOn again.
  EXPECT_EQ(Record().ready, 0);
  EXPECT_EQ(region->GetReferenceCount(), 2);  // the queue's reference travels with the handle

  Ready(ReadyOn, HandlesOf(notify));
  EXPECT_EQ(region->GetReferenceCount(), 1);
  // The queue is empty, so this ReadyOn is kept for the next unit instead of being used at once.
  EXPECT_EQ(Record().ready, 1);
  EXPECT_EQ(k.ConsoleOutput(), "");
}

TEST_F(SubjectTest, ObserverNotReadyKeepsOnlyTheNewestUnitByDefault) {
  (void)Control(AddObserver);
  const auto first = Unit(1, 1);
  const auto second = Unit(2, 1);
  // The maximum is one unit, so closing the second pushes out the first. That is the normal case
  // and prints nothing, unlike the drops in the next two tests.
  EXPECT_EQ(first[0]->GetReferenceCount(), 1);  // silently replaced
  EXPECT_EQ(second[0]->GetReferenceCount(), 2);
  EXPECT_EQ(Record().units, 1u);
  EXPECT_EQ(k.ConsoleOutput(), "");

  Ready(ReadyOn);
  const auto notes = Notifications();
  ASSERT_EQ(notes.size(), 1u);
  ASSERT_EQ(notes[0].items.size(), 1u);
  EXPECT_EQ(notes[0].items[0].region, 2u);
}

TEST_F(SubjectTest, FullQueueWithoutAClosedUnitDropsTheOldestWith28) {
  (void)Control(AddObserver);
  std::vector<RCRegion*> regions;
  // The capacity is 14 and one entry is kept free for the separator that closes a unit, so 13
  // regions fill the queue while the unit is still open.
  for (RegionID id = 1; id <= 13; ++id) {
    regions.push_back(NewRegion(id));
    ASSERT_EQ(subject->SetData(regions.back()), 0) << id;
  }
  RCRegion* fourteenth = NewRegion(14);
  // The code reports the loss of region 1, not a refusal: the new region is queued all the same,
  // as its count of 2 shows, and the queue stays at 13.
  EXPECT_EQ(subject->SetData(fourteenth), comm::kDroppedBeforeMinimum);
  EXPECT_EQ(regions[0]->GetReferenceCount(), 1);
  EXPECT_EQ(fourteenth->GetReferenceCount(), 2);
  EXPECT_EQ(Record().count, 13u);
  EXPECT_EQ(k.ConsoleOutput(),
            "Fatal Error: Data thrown away before reaching minimum size.\n"
            "\tSetData(" +
                PeerText(peer) + ")\n");
}

TEST_F(SubjectTest, FullQueueBelowTheMaximumDropsTheOldestUnitWith25) {
  ASSERT_EQ(subject->SetBufferSize(5), 0);
  (void)Control(AddObserver, 0, 1, 2);
  // Two regions and their separator take three of the five entries.
  const auto unit = Unit(1, 2);  // count 3
  RCRegion* open = NewRegion(3);
  ASSERT_EQ(subject->SetData(open), 0);  // count 4: the last free entry is the separator's
  RCRegion* next = NewRegion(4);
  // The observer asked for up to two units but just one is closed, so the drop is reported. The
  // oldest unit goes as a whole, which gives back both of its regions.
  EXPECT_EQ(subject->SetData(next), comm::kDroppedBeforeMaximum);
  EXPECT_EQ(unit[0]->GetReferenceCount(), 1);
  EXPECT_EQ(unit[1]->GetReferenceCount(), 1);
  EXPECT_EQ(Record().units, 0u);
  // Four entries less the dropped unit's three, plus the new region, leaves regions 3 and 4 in a
  // unit that is still open.
  EXPECT_EQ(Record().count, 2u);
  EXPECT_EQ(k.ConsoleOutput(),
            "Error: Data is thrown away before reaching maximum size.\n"
            "\tSetData(" +
                PeerText(peer) + ")\n");
}

TEST_F(SubjectTest, MinimumOfTwoUnitsHoldsTheFirstBackAndSendsBothTogether) {
  (void)Control(AddObserver, 0, 2, 2);
  Ready(ReadyOn);
  (void)Unit(1, 1);
  // The observer is ready, but one closed unit is below its minimum of two, so nothing goes out
  // yet.
  EXPECT_TRUE(Notifications().empty());
  (void)Unit(2, 1);
  const auto notes = Notifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].count, 2);
  EXPECT_EQ(notes[0].units, 2);
  Ready(ReadyOn, HandlesOf(notes[0]));
}

TEST_F(SubjectTest, NotificationCarriesOnlyWholeUnitsThatFitThirteenItems) {
  ASSERT_EQ(subject->SetNotifyUnitSize(5), 0);
  (void)Control(AddObserver, 0, 1, 3);  // capacity 18
  // Three units of five regions and a separator each: 3 * (5 + 1) = 18.
  EXPECT_EQ(Record().capacity, 18u);
  Ready(ReadyOn);
  (void)Unit(1, 1);  // goes out at once: a notification is now outstanding
  (void)Unit(10, 5);
  (void)Unit(20, 5);
  (void)Unit(30, 5);
  // The three later units fill the queue exactly. None is sent, because the first notification
  // used up the readiness.
  EXPECT_EQ(Record().count, 18u);
  EXPECT_EQ(Notifications().size(), 1u);

  Ready(ReadyOn, HandlesOf(Notifications()[0]));
  auto notes = Notifications();
  ASSERT_EQ(notes.size(), 2u);
  // Two units make 10 items and a third would make 15, past the limit of 13. Units are not split,
  // so the third waits for the next ReadyOn.
  EXPECT_EQ(notes[1].count, 10);
  EXPECT_EQ(notes[1].units, 2);
  // The header is 16 bytes and each of the 10 items takes 16.
  EXPECT_EQ(k.MessagesTo(peer, 7)[1].bytes.size(), 16u + 160u);
  EXPECT_EQ(Record().units, 1u);

  Ready(ReadyOn, HandlesOf(notes[1]));
  notes = Notifications();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[2].count, 5);
  EXPECT_EQ(notes[2].items[0].region, 30u);
  Ready(ReadyOn, HandlesOf(notes[2]));
}

TEST_F(SubjectTest, UnitOfMoreThanThirteenRegionsIsNeverSentNorAnythingBehindIt) {
  // The computed capacity would be 14, too small for 14 regions and a separator. With 20 entries
  // both units fit, taking 15 + 2 = 17.
  ASSERT_EQ(subject->SetBufferSize(20), 0);
  (void)Control(AddObserver, 0, 1, 5);
  Ready(ReadyOn);
  const auto big = Unit(1, 14);
  (void)Unit(20, 1);
  Ready(ReadyOn);
  // Units leave in order, so the oversized one at the head blocks the small one behind it, and
  // another ReadyOn does not change that.
  EXPECT_TRUE(Notifications().empty());
  EXPECT_EQ(Record().units, 2u);
  // Dropping the pending units is what clears the blocked queue and gives the references back.
  ASSERT_EQ(subject->DropPending(), 0);
  EXPECT_EQ(Record().count, 0u);
  EXPECT_EQ(big[0]->GetReferenceCount(), 1);
}

TEST_F(SubjectTest, ReadyOffDiscardsTheQueueAndQueuesNothingUntilReadyOn) {
  (void)Control(AddObserver);
  const auto queued = Unit(1, 1);
  Ready(ReadyOff);
  EXPECT_EQ(queued[0]->GetReferenceCount(), 1);
  // ReadyOff is kept as -1, apart from the 0 of an observer that has not answered. In this state
  // SetData still returns 0 but takes no reference for the observer.
  EXPECT_EQ(subject->ReadyState(Observer()), -1);
  const auto ignored = Unit(2, 1);
  EXPECT_EQ(ignored[0]->GetReferenceCount(), 1);
  Ready(ReadyOn);
  // Both units are gone, the first discarded and the second never queued, so becoming ready again
  // sends nothing.
  EXPECT_TRUE(Notifications().empty());
  EXPECT_EQ(subject->ReadyState(Observer()), 1);
}

TEST_F(SubjectTest, ReturnedHandlesZeroAndForgedAreSkippedWithALine) {
  (void)Control(AddObserver);
  Ready(ReadyOn);
  RCRegion* region = Unit(1, 1)[0];
  const uint32_t h = Notifications()[0].items[0].handle;
  // A pointer-looking value, the handle's neighbours and 0: none was sent.
  Ready(ReadyOn, {0, h + 1, h - 1, 0x41414141u});
  EXPECT_EQ(region->GetReferenceCount(), 2);
  Ready(ReadyOn, {0, h});
  EXPECT_EQ(region->GetReferenceCount(), 1);
  Ready(ReadyOn, {h});  // repeated: already back
  const std::string line = "ReadyHandler::Recceived invalid returned data.\n";
  std::string expected;
  // Six lines: four bad values in the first message, the 0 in the second, and the repeated handle
  // in the third. The valid h beside the 0 is still honoured.
  for (int i = 0; i < 6; ++i) expected += line;
  EXPECT_EQ(k.ConsoleOutput(), expected);
}

TEST_F(SubjectTest, HandleSentToOneObserverIsRefusedFromAnother) {
  (void)Control(AddObserver);
  Ready(ReadyOn);
  const raw::Entry other{k.AddAnonymousObject(), 7};
  k.Deliver(kControlSelector, raw::Control(AddObserver, other), other.oid);
  RCRegion* region = Unit(1, 1)[0];
  // The three references are the test's, the first observer's unreturned one and the one in the
  // second observer's queue.
  EXPECT_EQ(region->GetReferenceCount(), 3);  // sent to one, queued for the other
  const uint32_t h = Notifications()[0].items[0].handle;
  // A ready value that changes nothing, carrying the first observer's handle.
  k.Deliver(kReadySelector, raw::Ready(0, other, {h}), other.oid);
  // Handles are looked up among those sent to the observer named in the message, so this one
  // returns nothing.
  EXPECT_EQ(region->GetReferenceCount(), 3);
  EXPECT_EQ(k.ConsoleOutput(), "ReadyHandler::Recceived invalid returned data.\n");
  Ready(ReadyOn, {h});
  // What remains is the test's reference and the one still queued for the second observer.
  EXPECT_EQ(region->GetReferenceCount(), 2);
}

TEST_F(SubjectTest, FailedSendAnswers2AndDropsTheReferencesItTook) {
  (void)Control(AddObserver);
  Ready(ReadyOn);
  k.Fail(fake::Slot::Send, 101);
  RCRegion* region = NewRegion(1);
  ASSERT_EQ(subject->SetData(region), 0);
  EXPECT_EQ(subject->NotifyAll(), comm::kSendNotifyFailed);
  EXPECT_EQ(region->GetReferenceCount(), 1);
  // The failed attempt uses up the readiness too, and the unit is dropped, not kept for another
  // try. The observer has to send ReadyOn again before it gets later data.
  EXPECT_EQ(Record().ready, 0);
  EXPECT_EQ(Record().count, 0u);
  EXPECT_EQ(Record().sent.Used(), 0u);
  EXPECT_EQ(k.ConsoleOutput(),
            "Error ! OSubject(OID:0x1234 ,Sel:5)::SendNotify()\n"
            "\tSend() failed.[101]\n");
}

TEST_F(SubjectTest, ReadyFromAnUnknownObserverOrOfTheWrongTypeIsRefused) {
  // No observer has been added in this test, so the sender is not found and the result is 6.
  Ready(ReadyOn);
  fake::Bytes v21 = raw::Ready(ReadyOn, peerNotify);
  // Type 258 draws the version 2.1 message and 300 the general one; both are refused with 12.
  fake::PutU32(v21, 0, 258);
  k.Deliver(kReadySelector, v21, peer);
  fake::Bytes other = raw::Ready(ReadyOn, peerNotify);
  fake::PutU32(other, 0, 300);
  k.Deliver(kReadySelector, other, peer);
  EXPECT_EQ(channelObject.readyResults, (std::vector<OStatus>{6, 12, 12}));
  const std::string p = PeerText(peer);
  EXPECT_EQ(k.ConsoleOutput(),
            "OSubject(OID:0x1234 ,Sel:5)::findObserver()\n"
            "\tNo such observer registered: " +
                p +
                "\n"
                "(OID:0x1234 ,Sel:5)Error:Cannot find Observer[" +
                p +
                "] !!\n"
                "OSubject(OID:0x1234 ,Sel:5)::ReadyHandler()\n"
                "\tObjectComm version mismatch ! OObserver" +
                p +
                " version 2.1 is connected to OSubject version 2.2.\n"
                "Error ! OSubject(OID:0x1234 ,Sel:5)::ReadyHandler()\n"
                "\tWrong Message Type [300]\n");
  // The ready stub still hands the event on.
  ASSERT_EQ(channelObject.readyEvents.size(), 3u);
  // The event is built from the message itself, so it names the peer and its ReadyOn even though
  // the subject refused it.
  EXPECT_TRUE(channelObject.readyEvents[0].IsReadyOn());
  EXPECT_EQ(channelObject.readyEvents[0].GetObserver().oid, peer);
}

TEST_F(SubjectTest, SkipTwoQueuesEveryThirdUnit) {
  (void)Control(AddObserver, 2, 1, 1);
  Ready(ReadyOn);
  std::vector<RegionID> sentRegions;
  // With a skip of 2, units 1 and 2 are passed over and 3 is queued, then 4 and 5 are passed over
  // and 6 is queued.
  for (RegionID id = 1; id <= 6; ++id) {
    (void)Unit(id, 1);
    for (const auto& note : Notifications()) {
      // Notifications() returns what was sent since the start, so the region id picks out the unit
      // just made. A skipped unit matches nothing.
      if (note.items.size() == 1 && note.items[0].region == id) {
        sentRegions.push_back(id);
        Ready(ReadyOn, HandlesOf(note));
      }
    }
  }
  EXPECT_EQ(sentRegions, (std::vector<RegionID>{3, 6}));
}

TEST_F(SubjectTest, SecondNotifyAllWithoutDataClosesNothing) {
  (void)Control(AddObserver, 0, 1, 3);
  (void)Unit(1, 1);
  // No region was added since the last close, so no empty unit is made. The count of 2 is one
  // region and its separator.
  EXPECT_EQ(subject->NotifyAll(), 0);
  EXPECT_EQ(Record().units, 1u);
  EXPECT_EQ(Record().count, 2u);
}

TEST_F(SubjectTest, ObserverHoldingTheTableLimitGetsNothingMoreUntilItReturns) {
  (void)Control(AddObserver);
  std::vector<uint32_t> kept;
  // How many full notifications of 13 regions fit in the table of sent regions. The remainder is
  // always less than 13, so one more full unit cannot fit.
  const uint32_t notifications = kSentRegionLimit / 13;
  for (uint32_t n = 0; n < notifications; ++n) {
    Ready(ReadyOn);  // ready again, returning nothing
    (void)Unit(100 + 13 * n, 13);
    const auto notes = Notifications();
    ASSERT_EQ(notes.size(), n + 1);
    for (uint32_t h : HandlesOf(notes.back())) kept.push_back(h);
  }
  EXPECT_EQ(Record().sent.FreeSlots(), kSentRegionLimit - 13 * notifications);
  Ready(ReadyOn);
  (void)Unit(1, 13);
  (void)k.TakeConsoleOutput();
  (void)Unit(2, 13);  // replaces the held unit; the line is not repeated
  // The observer is ready, but the free slots cannot take 13 regions, so the unit stays in the
  // queue.
  EXPECT_EQ(Notifications().size(), notifications);
  EXPECT_EQ(k.TakeConsoleOutput(), "");

  // Returning one notification's worth of handles frees enough slots, and the waiting unit goes
  // out in the same call.
  Ready(ReadyOn, std::vector<uint32_t>(kept.begin(), kept.begin() + 13));
  const auto notes = Notifications();
  ASSERT_EQ(notes.size(), notifications + 1);
  // It starts with region 2 because the second unit replaced the first while both were held back.
  EXPECT_EQ(notes.back().items[0].region, 2u);
  Ready(ReadyOn, std::vector<uint32_t>(kept.begin() + 13, kept.begin() + 26));
  Ready(ReadyOn, std::vector<uint32_t>(kept.begin() + 26, kept.begin() + 39));
  Ready(ReadyOn, std::vector<uint32_t>(kept.begin() + 39, kept.end()));
  Ready(ReadyOn, HandlesOf(notes.back()));
  EXPECT_EQ(Record().sent.Used(), 0u);
}

TEST_F(SubjectTest, HeldBackNotificationIsReportedOnce) {
  (void)Control(AddObserver);
  for (uint32_t n = 0; n < kSentRegionLimit / 13; ++n) {
    Ready(ReadyOn);
    (void)Unit(100 + 13 * n, 13);
  }
  Ready(ReadyOn);
  (void)k.TakeConsoleOutput();
  (void)Unit(1, 13);
  (void)Unit(2, 13);
  // Both units are held back but one line is printed. The 52 is four unreturned notifications of
  // 13 regions each.
  EXPECT_EQ(k.TakeConsoleOutput(),
            "Error ! OSubject(OID:0x1234 ,Sel:5)::SendNotify()\n"
            "\tObserver" +
                PeerText(peer) + " holds 52 regions not returned. Notification delayed.\n");
}

TEST_F(SubjectTest, RemovingAnObserverGivesBackQueuedAndUnreturnedReferences) {
  (void)Control(AddObserver, 0, 1, 3);
  Ready(ReadyOn);
  RCRegion* sent = Unit(1, 1)[0];
  // The first unit used up the readiness, so this one stays queued. The test thus has one
  // reference out with the observer and one in the queue.
  RCRegion* queued = Unit(2, 1)[0];
  EXPECT_EQ(sent->GetReferenceCount(), 2);
  EXPECT_EQ(queued->GetReferenceCount(), 2);
  (void)Control(RemoveObserver);
  // The observer never returned its handle; removing the record is enough to release the region.
  EXPECT_EQ(sent->GetReferenceCount(), 1);
  EXPECT_EQ(queued->GetReferenceCount(), 1);
}

TEST_F(SubjectTest, CopyingSetDataQueuesAUnitOnlyTheQueueHolds) {
  (void)Control(AddObserver);
  Ready(ReadyOn);
  const char text[] = "frame";
  // This form copies the bytes into shared memory, so the test holds no reference to the region
  // and may reuse its own buffer.
  ASSERT_EQ(subject->SetData(text, sizeof text), 0);
  ASSERT_EQ(subject->NotifyAll(), 0);
  const auto notes = Notifications();
  ASSERT_EQ(notes.size(), 1u);
  const raw::Item item = notes[0].items[0];
  // The size counts the terminating zero: "frame" takes 6 bytes.
  EXPECT_EQ(item.size, sizeof text);
  const uint8_t* seen = k.PeerAddress(item.region);
  ASSERT_NE(seen, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(seen + item.offset), "frame");
  Ready(ReadyOn, HandlesOf(notes[0]));  // the unit goes back to the allocator
  EXPECT_EQ(Record().sent.Used(), 0u);
}

TEST_F(SubjectTest, CopyingSetDataWithoutMemoryQueuesNothing) {
  (void)Control(AddObserver);
  k.Fail(fake::Slot::NewSharedMemoryRegion, 109, -1);
  // Large enough for the copy to need a new region, the call that was just made to fail.
  std::vector<char> large(1 << 20, 'x');
  EXPECT_EQ(subject->SetData(large.data(), static_cast<uint32_t>(large.size())), comm::kNoRegion);
  EXPECT_EQ(Record().count, 0u);
  k.ClearFailures();
}

TEST_F(SubjectTest, ObserverAskingForNoUnitsIsRefusedData) {
  (void)Control(AddObserver, 0, 0, 0);
  RCRegion* region = NewRegion(1);
  // A maximum of zero units leaves no place for data, so the region is refused before a reference
  // is taken.
  EXPECT_EQ(subject->SetData(region), comm::kNoQueueRoom);
  EXPECT_EQ(region->GetReferenceCount(), 1);
}

TEST_F(SubjectTest, OperationsNamingAnUnregisteredObserverAnswer4) {
  RCRegion* region = NewRegion(1);
  const ServiceEntry nobody{0x999, 7};
  EXPECT_EQ(subject->SetData(nobody, region), comm::kNoSuchObserver);
  EXPECT_EQ(subject->SetData(nobody, "x", 1), comm::kNoSuchObserver);
  EXPECT_EQ(subject->NotifyOne(nobody), comm::kNoSuchObserver);
  EXPECT_EQ(subject->DropPending(nobody), comm::kNoSuchObserver);
  // These queries have no error value: an unknown observer gives 0, the same as a full queue or an
  // observer that is not ready.
  EXPECT_EQ(subject->FreeBufferSlots(nobody), 0u);
  EXPECT_EQ(subject->ObserverIsReady(nobody), 0);
  EXPECT_EQ(subject->ReadyState(nobody), 0);
}

TEST_F(SubjectTest, ReadinessQueriesCountTheAnsweredObservers) {
  EXPECT_EQ(subject->FreeBufferSlots(), 0u);
  (void)Control(AddObserver);
  const raw::Entry other{k.AddAnonymousObject(), 7};
  k.Deliver(kControlSelector, raw::Control(AddObserver, other), other.oid);
  // An empty queue of 14 entries offers 13, since one is kept for the separator.
  EXPECT_EQ(subject->FreeBufferSlots(), 13u);
  Ready(ReadyOn);
  EXPECT_EQ(subject->ReadyObserverCount(), 1);
  // The second observer has not answered yet, so this form gives 0 although one observer is ready.
  EXPECT_EQ(subject->ReadyObserverCountIfAllAnswered(), 0);
  k.Deliver(kReadySelector, raw::Ready(ReadyOn, other), other.oid);
  EXPECT_EQ(subject->ReadyObserverCountIfAllAnswered(), 2);
  EXPECT_EQ(subject->ObserverIsReady(Observer()), 1);
  RCRegion* region = NewRegion(1);
  ASSERT_EQ(subject->SetData(Observer(), region), 0);
  EXPECT_EQ(subject->FreeBufferSlots(Observer()), 12u);
  // The form without an observer gives the smallest value: the second queue still has 13 free,
  // this one 12.
  EXPECT_EQ(subject->FreeBufferSlots(), 12u);
  ASSERT_EQ(subject->NotifyOne(Observer()), 0);
  EXPECT_EQ(Notifications().size(), 1u);
  // NotifyOne used up the first observer's readiness; the one counted now is the second.
  EXPECT_EQ(subject->ReadyObserverCount(), 1);
  Ready(ReadyOn, HandlesOf(Notifications()[0]));
}

// ---- the older protocol ----

class SubjectV10Test : public SubjectTest {
 protected:
  // Uses the same peer, registered with the older add command, so its notifications name regions
  // by pairs instead of handles.
  void SetUp() override {
    SubjectTest::SetUp();
    (void)Control(AddObserverV10);
  }
  void ReadyV10(int32_t value, const std::vector<raw::Pair>& pairs = {}) {
    k.Deliver(kReadySelector, raw::ReadyV10(value, peerNotify, pairs), peer);
  }
};

TEST_F(SubjectV10Test, NotificationNamesRegionsByIdAndOffsetAndUnlockReturnsThem) {
  ReadyV10(ReadyOn);
  RCRegion* a = NewRegion(5);
  RCRegion* b = NewRegion(6);
  ASSERT_EQ(subject->SetData(a), 0);
  ASSERT_EQ(subject->SetData(b), 0);
  ASSERT_EQ(subject->NotifyAll(), 0);
  const auto sent = k.MessagesTo(peer, 7);
  ASSERT_EQ(sent.size(), 1u);
  // The header is five words, 20 bytes, and each record is three words (kind, region, offset), so
  // two records take 24.
  EXPECT_EQ(sent[0].bytes.size(), 20u + 24u);
  const raw::ONotifyView notify = raw::ReadONotify(sent[0].bytes);
  EXPECT_EQ(notify.type, 15u);
  EXPECT_EQ(notify.records, 2u);
  EXPECT_EQ(notify.used, 24u);
  ASSERT_EQ(notify.pairs.size(), 2u);
  EXPECT_EQ(notify.pairs[0].region, 5u);
  EXPECT_EQ(notify.pairs[0].offset, 80u);
  EXPECT_EQ(a->GetReferenceCount(), 2);

  // The offsets are again 16 * id, and a pair must match both values to release a region.
  ReadyV10(ReadyOn, {{5, 80}, {6, 96}});
  EXPECT_EQ(a->GetReferenceCount(), 1);
  EXPECT_EQ(b->GetReferenceCount(), 1);
  EXPECT_EQ(k.ConsoleOutput(), "");
}

TEST_F(SubjectV10Test, InvalidAndUnknownUnlockPairsAreSkippedWithTheirLines) {
  ReadyV10(ReadyOn);
  RCRegion* a = Unit(5, 1)[0];
  // Three ways to miss: the all-ones pair is reported as invalid, the second has the right region
  // with an offset one too high, and the third names a region that was never sent.
  ReadyV10(ReadyOn, {{0xFFFFFFFFu, 0xFFFFFFFFu}, {5, 81}, {0xab, 0x10}});
  EXPECT_EQ(a->GetReferenceCount(), 2);
  EXPECT_EQ(k.ConsoleOutput(),
            "Error ! OSubject(OID:0x1234 ,Sel:5)::ReadyHandler()\n"
            "\tInvalid unlock information from observer\n"
            "Error ! OSubject(OID:0x1234 ,Sel:5)::ReadyHandlerV10()\n"
            "\tUnknow region(0x5, 0x51)\n"
            "Error ! OSubject(OID:0x1234 ,Sel:5)::ReadyHandlerV10()\n"
            "\tUnknow region(0xab, 0x10)\n");
  ReadyV10(ReadyOn, {{5, 80}});
  EXPECT_EQ(a->GetReferenceCount(), 1);
}

TEST_F(SubjectV10Test, FailedSendLeavesTheRegionsLent) {
  ReadyV10(ReadyOn);
  k.Fail(fake::Slot::Send, 101);
  RCRegion* a = NewRegion(5);
  ASSERT_EQ(subject->SetData(a), 0);
  EXPECT_EQ(subject->NotifyAll(), comm::kSendNotifyFailed);
  // Unlike the handle form, a failed send keeps the reference here, and the region stays lent
  // until the observer names it in an unlock pair.
  EXPECT_EQ(a->GetReferenceCount(), 2);
  ReadyV10(ReadyOn, {{5, 80}});
  EXPECT_EQ(a->GetReferenceCount(), 1);
}

// Each form returns only what it lent: an unlock pair naming a region sent
// with a handle is unknown and keeps its reference, and a handle guessed for
// a region lent by the older form returns nothing.
TEST_F(SubjectTest, AnUnlockPairDoesNotReturnARegionSentWithAHandle) {
  (void)Control(AddObserver);
  Ready(ReadyOn);
  RCRegion* a = Unit(5, 1)[0];
  const uint32_t handle = HandlesOf(Notifications().back())[0];
  // The observer is registered with the current protocol but sends the older ready message, whose
  // pair is the region's true id and offset.
  k.Deliver(kReadySelector, raw::ReadyV10(ReadyOn, peerNotify, {{5, 80}}), peer);
  EXPECT_EQ(a->GetReferenceCount(), 2);
  EXPECT_EQ(k.ConsoleOutput(),
            "Error ! OSubject(OID:0x1234 ,Sel:5)::ReadyHandlerV10()\n"
            "\tUnknow region(0x5, 0x50)\n");
  Ready(ReadyOn, {handle});
  EXPECT_EQ(a->GetReferenceCount(), 1);
}

TEST_F(SubjectV10Test, AHandleDoesNotReturnARegionLentByTheOlderForm) {
  ReadyV10(ReadyOn);
  RCRegion* a = Unit(5, 1)[0];
  // The first handle the table would have issued: serial 1, slot 0.
  Ready(ReadyOn, {1u << 6});
  // The guessed value has the right form, but a region lent by the older form has no handle, so
  // the reference stays.
  EXPECT_EQ(a->GetReferenceCount(), 2);
  ReadyV10(ReadyOn, {{5, 80}});
  EXPECT_EQ(a->GetReferenceCount(), 1);
}

// A handle returned again after its slot went to a newer region names the
// old serial: it must not release the newer region.
TEST_F(SubjectTest, AStaleHandleDoesNotReleaseTheRegionThatReusedItsSlot) {
  (void)Control(AddObserver);
  Ready(ReadyOn);
  (void)Unit(5, 1);
  const uint32_t stale = HandlesOf(Notifications().back())[0];
  Ready(ReadyOn, {stale});
  RCRegion* newer = Unit(6, 1)[0];
  const uint32_t current = HandlesOf(Notifications().back())[0];
  // The low six bits of a handle are the slot and the bits above them the serial, so 64 is serial
  // 1 in slot 0.
  ASSERT_EQ(current & 63u, stale & 63u);  // the same slot, another serial
  ASSERT_NE(current, stale);
  Ready(ReadyOn, {stale});
  // The slot matches but the serial does not, so the newer region keeps its reference until its
  // own handle comes back.
  EXPECT_EQ(newer->GetReferenceCount(), 2);
  Ready(ReadyOn, {current});
  EXPECT_EQ(newer->GetReferenceCount(), 1);
}

}  // namespace
