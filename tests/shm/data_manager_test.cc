/*
 * Exercises a record of received regions kept per subject: entries go in through Add and come out
 * through ResetCursor and repeated TakeNext calls, until an entry with a null region ends the
 * pass. An entry is handed out when its region's count is 1, so that the record's reference is the
 * last one, and that reference then belongs to the caller. Remove and ClearAll leave the counts
 * alone, so the fixture lists the handles it makes and releases them itself.
 */
#include "shm/data_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/testing/fake_kernel.h"

namespace {

using fake::FakeKernel;
using fake::Slot;

constexpr ServiceEntry kSubjectA{0x2000, 5};
constexpr ServiceEntry kSubjectB{0x3000, 5};
// Differs from kSubjectA in the second value alone, 6 against 5, so a lookup that compared just
// the first would mix the two subjects up.
constexpr ServiceEntry kSameObjectOtherEntry{0x2000, 6};

class DataManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel.Reset();
    sut.emplace();
  }
  void TearDown() override {
    // Emptying the record first leaves its destructor no entry of these subjects to detach, and
    // the record is gone before the handles are released below. The optional must hold a value
    // here, so a test that resets it has to emplace it again.
    sut->Remove(kSubjectA);
    sut->Remove(kSubjectB);
    sut->Remove(kSameObjectOtherEntry);
    sut.reset();
    for (RCRegion* region : made) {
      // The count is read once, before the loop, because the DecRef that reaches zero destroys the
      // handle and it may not be asked again. A handle with count 2 gets exactly two calls.
      const int32_t holders = region->GetReferenceCount();
      for (int32_t i = 0; i < holders; ++i) region->DecRef();
    }
  }

  // A handle over peer data, as the observer makes one per received unit.
  RCRegion* Received(RegionID id = 40, uint32_t offset = 0) {
    // The handle starts with count 1, which is the reference Add takes over. The base may be null
    // because these tests never touch the bytes.
    RCRegion* region = new RCRegion(id, offset, nullptr, 16);
    made.push_back(region);
    return region;
  }

  // Hands back what TakeNext yields until the empty entry.
  std::vector<RCRegion*> Pass(const ServiceEntry& subject) {
    std::vector<RCRegion*> taken;
    // Without the reset the cursor would still stand where an earlier pass ended, and the first
    // TakeNext would yield the empty entry.
    sut->ResetCursor();
    for (;;) {
      const DataManager::Entry entry = sut->TakeNext(subject);
      if (entry.region == nullptr) break;
      taken.push_back(entry.region);
    }
    return taken;
  }

  FakeKernel& kernel = FakeKernel::Get();
  std::optional<DataManager> sut;
  std::vector<RCRegion*> made;  // released by TearDown whatever the test did
};

TEST_F(DataManagerTest, PassYieldsTheNewestEntryFirstThenTheEmptyEntry) {
  RCRegion* h1 = Received();
  RCRegion* h2 = Received();
  RCRegion* h3 = Received();
  sut->Add(kSubjectA, h1, 11);
  sut->Add(kSubjectA, h2, 12);
  sut->Add(kSubjectA, h3, 13);

  sut->ResetCursor();
  const DataManager::Entry first = sut->TakeNext(kSubjectA);
  EXPECT_EQ(first.region, h3);
  EXPECT_EQ(first.regionHandle, 13u);
  EXPECT_EQ(first.subject.oid, kSubjectA.oid);
  EXPECT_EQ(first.subject.selector, kSubjectA.selector);
  EXPECT_EQ(sut->TakeNext(kSubjectA).region, h2);
  EXPECT_EQ(sut->TakeNext(kSubjectA).region, h1);
  const DataManager::Entry empty = sut->TakeNext(kSubjectA);
  EXPECT_EQ(empty.region, nullptr);
  EXPECT_EQ(empty.regionHandle, 0u);
  EXPECT_EQ(empty.subject.oid, kNoObject);
  EXPECT_EQ(empty.subject.selector, -1);
  EXPECT_EQ(sut->Count(), 0u);
  EXPECT_EQ(h1->GetReferenceCount(), 1);  // the reference went to the caller
}

TEST_F(DataManagerTest, HandleStillHeldElsewhereIsSkippedUntilItIsLetGo) {
  RCRegion* kept = Received();
  RCRegion* done = Received();
  sut->Add(kSubjectA, done, 0);
  sut->Add(kSubjectA, kept, 0);
  kept->IncRef();  // the application keeps it beyond its handler

  // At count 2 the newer entry is passed over but stays recorded, so the pass goes on to the older
  // one and Count drops from 2 to 1. Once the extra reference is gone, a new pass finds it.
  EXPECT_EQ(Pass(kSubjectA), (std::vector<RCRegion*>{done}));
  EXPECT_EQ(sut->Count(), 1u);
  kept->DecRef();
  EXPECT_EQ(Pass(kSubjectA), (std::vector<RCRegion*>{kept}));
}

TEST_F(DataManagerTest, PassForOneSubjectLeavesEveryOtherSubjectsEntries) {
  RCRegion* fromA = Received();
  RCRegion* fromB = Received();
  RCRegion* otherEntry = Received();
  sut->Add(kSubjectA, fromA, 0);
  sut->Add(kSubjectB, fromB, 0);
  sut->Add(kSameObjectOtherEntry, otherEntry, 0);

  EXPECT_EQ(Pass(kSubjectA), (std::vector<RCRegion*>{fromA}));
  EXPECT_EQ(sut->Count(), 2u);
  EXPECT_EQ(Pass(kSubjectB), (std::vector<RCRegion*>{fromB}));
  EXPECT_EQ(Pass(kSameObjectOtherEntry), (std::vector<RCRegion*>{otherEntry}));
}

TEST_F(DataManagerTest, PassAtItsEndYieldsNothingNewUntilTheCursorIsReset) {
  sut->Add(kSubjectA, Received(), 0);
  EXPECT_EQ(Pass(kSubjectA).size(), 1u);
  RCRegion* late = Received();
  sut->Add(kSubjectA, late, 0);
  // Newer entries come before older ones, so the late entry lies in the part the cursor has
  // already passed. It stays recorded until a reset moves the cursor back to the newest entry.
  EXPECT_EQ(sut->TakeNext(kSubjectA).region, nullptr);
  sut->ResetCursor();
  EXPECT_EQ(sut->TakeNext(kSubjectA).region, late);
}

TEST_F(DataManagerTest, CursorNeverGoesBackWithinAPass) {
  RCRegion* older = Received();
  RCRegion* newer = Received();
  sut->Add(kSubjectA, older, 0);
  sut->Add(kSubjectA, newer, 0);
  newer->IncRef();
  // Resetting the cursor does not judge the counts. The newer handle has count 2 here and 1 when
  // TakeNext looks at it, so it is handed out.
  sut->ResetCursor();
  newer->DecRef();  // freed behind the cursor: it waits for the next pass
  EXPECT_EQ(sut->TakeNext(kSubjectA).region, newer);
  older->IncRef();
  // The older handle has count 2 at this call, so the cursor moves past it to the end. Dropping to
  // 1 afterwards does not bring it back within this pass; the reset inside Pass does.
  EXPECT_EQ(sut->TakeNext(kSubjectA).region, nullptr);
  older->DecRef();
  EXPECT_EQ(sut->TakeNext(kSubjectA).region, nullptr);
  EXPECT_EQ(Pass(kSubjectA), (std::vector<RCRegion*>{older}));
}

TEST_F(DataManagerTest, RemoveForgetsOneSubjectWithoutTouchingAnyCount) {
  RCRegion* fromA = Received();
  RCRegion* fromB = Received();
  sut->Add(kSubjectA, fromA, 0);
  sut->Add(kSubjectB, fromB, 0);
  sut->Remove(kSubjectA);
  sut->Remove(kSubjectA);  // nothing left of it: nothing happens
  EXPECT_EQ(sut->Count(), 1u);
  EXPECT_EQ(fromA->GetReferenceCount(), 1);
  EXPECT_EQ(fromB->GetReferenceCount(), 1);
  EXPECT_TRUE(Pass(kSubjectA).empty());
  EXPECT_EQ(Pass(kSubjectB), (std::vector<RCRegion*>{fromB}));
  // Forgetting a subject does not detach its regions, unlike ClearAll and the destructor, which
  // make a kernel call per entry.
  EXPECT_TRUE(kernel.Calls().empty());
}

// The cursor may stand on an entry that Remove forgets; the pass goes on behind it.
TEST_F(DataManagerTest, RemoveDuringAPassKeepsThePassOnTheRemainingEntries) {
  RCRegion* fromA = Received();
  RCRegion* fromB = Received();
  sut->Add(kSubjectA, fromA, 0);
  sut->Add(kSubjectB, fromB, 0);
  sut->ResetCursor();  // on fromB's entry
  sut->Remove(kSubjectB);
  EXPECT_EQ(sut->TakeNext(kSubjectA).region, fromA);
  EXPECT_EQ(sut->TakeNext(kSubjectA).region, nullptr);
}

TEST_F(DataManagerTest, ClearAllDetachesOncePerEntryAndLeavesTheCounts) {
  RCRegion* first = Received(40, 0);
  RCRegion* second = Received(40, 64);
  RCRegion* other = Received(41, 0);
  sut->Add(kSubjectA, first, 0);
  sut->Add(kSubjectA, second, 0);
  sut->Add(kSubjectB, other, 0);

  sut->ClearAll();
  std::vector<RegionID> detached;
  for (const fake::CallRecord& call : kernel.CallsOf(Slot::DetachMemoryRegion)) {
    detached.push_back(call.region);
  }
  // Detaching runs from the newest entry to the oldest, so 41 comes first. Region 40 appears twice
  // because two entries name it: the calls follow entries, not distinct regions.
  EXPECT_EQ(detached, (std::vector<RegionID>{41, 40, 40}));
  EXPECT_EQ(sut->Count(), 0u);
  EXPECT_EQ(first->GetReferenceCount(), 1);
  EXPECT_EQ(sut->TakeNext(kSubjectA).region, nullptr);
}

TEST_F(DataManagerTest, FailedDetachIsPrintedAndTheEntryIsForgottenAllTheSame) {
  sut->Add(kSubjectA, Received(40), 0);
  sut->Add(kSubjectA, Received(41), 0);
  // Both detach calls fail, and each prints its own message, so one failure does not stop the walk
  // over the remaining entries.
  kernel.Fail(Slot::DetachMemoryRegion, kernel::kErrorNoRegion, 2);
  sut->ClearAll();
  EXPECT_EQ(kernel.TakeConsoleOutput(),
            "ERROR !! OSubject::DataManager::ClearAll()\n"
            "ERROR !! OSubject::DataManager::ClearAll()\n");
  EXPECT_EQ(sut->Count(), 0u);
}

TEST_F(DataManagerTest, DestroyingTheRecordDetachesWhatIsStillRecorded) {
  sut->Add(kSubjectA, Received(40), 0);
  sut.reset();
  ASSERT_EQ(kernel.CountOf(Slot::DetachMemoryRegion), 1u);
  EXPECT_EQ(kernel.CallsOf(Slot::DetachMemoryRegion)[0].region, 40u);
  sut.emplace();  // for TearDown
}

TEST_F(DataManagerTest, AbsentRegionIsNotRecorded) {
  // A null region is what marks the end of a pass, so a recorded one would cut a pass short before
  // the older entries.
  sut->Add(kSubjectA, nullptr, 7);
  EXPECT_EQ(sut->Count(), 0u);
  EXPECT_TRUE(Pass(kSubjectA).empty());
}

}  // namespace
