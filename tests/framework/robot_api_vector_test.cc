// Command vectors in shared memory, the request ID pool and the asynchronous
// requests of the virtual robot proxy.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/robot_api.h"
#include "framework/status.h"
#include "tests/framework/robot_api_fixture.h"
#include "tests/support/case_names.h"

namespace {

using fake::Bytes;
using fake::GetI32;
using fake::GetU32;
using fake::Slot;

// Copies the word out instead of casting the pointer, so the offset needs no particular alignment.
uint32_t WordAt(const uint8_t* bytes, size_t offset) {
  uint32_t word = 0;
  std::memcpy(&word, bytes + offset, sizeof word);
  return word;
}

// ---- NewCommandVectorData ----

struct VectorSize {
  const char* name;
  uint32_t capacity;
  // Page size the fake kernel reports. The failing case sets it to 65536, so a result of 4096 can
  // come only from the fallback.
  size_t pageSize;
  bool pageSizeFails;
  size_t expectedRegion;
};

void PrintTo(const VectorSize& c, std::ostream* os) {
  *os << c.name;
}

class CommandVectorSizeTest : public RobotApiTest,
                              public ::testing::WithParamInterface<VectorSize> {};

// Compares the size asked of the kernel with the size recorded in the vector; both must be the
// rounded one, not the bytes actually needed.
TEST_P(CommandVectorSizeTest, RoundsTheRegionUpToWholePages) {
  const VectorSize& c = GetParam();
  fk.pageSize = c.pageSize;
  if (c.pageSizeFails) fk.Fail(Slot::GetPageSize, kernel::kErrorBadArgument);
  RegionID id = 0;
  OCommandVectorData* vector = nullptr;

  ASSERT_EQ(KINETA::NewCommandVectorData(c.capacity, &id, &vector), 0);

  const auto created = fk.CallsOf(Slot::NewSharedMemoryRegion);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].size, c.expectedRegion);
  EXPECT_EQ(created[0].mode, 2);
  EXPECT_EQ(vector->vectorInfo.totalSize, c.expectedRegion);
}

// A vector needs 192 bytes, plus 32 for each slot's info and 128 for its frames. 17 slots need 192
// + 17 * 160 = 2912, which rounds up to 4096; 25 need 4192 and spill into a second page. 24 need
// exactly 4032, so with pages of that size no extra page may be added.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CommandVectorSizeTest,
    ::testing::Values(VectorSize{"SeventeenSlotsFitOnePage", 17, 4096, false, 4096},
                      VectorSize{"NoSlotsStillTakeOnePage", 0, 4096, false, 4096},
                      VectorSize{"FailingPageSizeMeans4096", 17, 65536, true, 4096},
                      VectorSize{"TwentyFiveSlotsNeedTwoPages", 25, 4096, false, 8192},
                      VectorSize{"ALargePageHoldsThemAll", 17, 16384, false, 16384},
                      VectorSize{"ExactlyOnePage", 24, 4032, false, 4032}),
    case_names::OwnName<VectorSize>);

TEST_F(RobotApiTest, NewCommandVectorDataWritesTheCreationValuesOtherObjectsSee) {
  RegionID id = 0;
  OCommandVectorData* vector = nullptr;

  ASSERT_EQ(KINETA::NewCommandVectorData(17, &id, &vector), 0);

  // The caller gets the address at which this module sees the region, while the checks below read
  // it through the peer's address.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(vector), fk.ModuleAddress(id));
  const auto allowed = fk.CallsOf(Slot::AllowToAttachMemoryRegion);
  ASSERT_EQ(allowed.size(), 1u);
  EXPECT_EQ(allowed[0].region, id);
  EXPECT_EQ(allowed[0].mode, 2);
  const uint8_t* peer = fk.PeerAddress(id);  // what the virtual robot sees
  // The first 13 words of the vector in order. Word 3 is the rounded region size, and words 5 and
  // 6 are the start and the stride of the slot infos read in the loop below.
  const uint32_t info[] = {id, 0, 0, 4096, 0x400, 192, 32, 17, 0, 0xffffffff, 0, 0, 0};
  for (size_t i = 0; i < std::size(info); ++i) EXPECT_EQ(WordAt(peer, 4 * i), info[i]) << i;
  for (uint32_t j = 0; j < 17; ++j) {
    SCOPED_TRACE(j);
    const uint8_t* slot = peer + 192 + size_t{32} * j;
    EXPECT_EQ(WordAt(slot, 0), 0u);
    EXPECT_EQ(WordAt(slot, 4), 0xffffffffu);
    EXPECT_EQ(WordAt(slot, 8), 0xffffffffu);
    EXPECT_EQ(WordAt(slot, 12), 0u);
    EXPECT_EQ(WordAt(slot, 16), 8u);
    // Frame data starts behind all slot infos, at 192 + 17 * 32 = 736, and each slot owns 128
    // bytes. Slot 16 therefore starts at 736 + 16 * 128 = 2784.
    EXPECT_EQ(WordAt(slot, 20), 736u + 128u * j);
    EXPECT_EQ(WordAt(slot, 24), 128u);
  }
  EXPECT_EQ(WordAt(peer, 192 + 32 * 16 + 20), 2784u);
  // A frame is 8 bytes, so frame 15 lies 120 bytes into its slot. It is the last frame of the last
  // slot and ends at 2912, the size the vector needs.
  EXPECT_EQ(vector->GetFrame(16, 15),
            reinterpret_cast<CommandFrame*>(reinterpret_cast<uint8_t*>(vector) + 2784 + 120));
}

TEST_F(RobotApiTest, NewCommandVectorDataRefusedByTheKernelLogsAndReturns5) {
  fk.Fail(Slot::NewSharedMemoryRegion, kernel::kErrorNoMemory);
  RegionID id = 99;

  // The vector output is null, so this path must return without storing through it.
  EXPECT_EQ(KINETA::NewCommandVectorData(17, &id, nullptr), framework::kRegionRefused);

  EXPECT_EQ(id, 99u);
  // No logger object exists in this test, so the log line falls back to the console, with its
  // prefix. 109 is the kernel's own error code, which the returned status does not carry.
  EXPECT_EQ(fk.TakeConsoleOutput(),
            "[oid:00001234,prio:1] KINETA::NewCommandVectorData() : NewSharedMemoryRegion() "
            "error 109\n");
}

TEST_F(RobotApiTest, NewCommandVectorDataThatCannotShareLeavesTheRegionUninitialised) {
  fk.Fail(Slot::AllowToAttachMemoryRegion, kernel::kErrorNotAllowed);
  RegionID id = 0;
  OCommandVectorData* vector = nullptr;

  EXPECT_EQ(KINETA::NewCommandVectorData(17, &id, &vector), framework::kRegionRefused);

  // The region already exists when sharing it fails. It stays alive and its ID has been stored, so
  // the caller can still name it.
  EXPECT_EQ(fk.LiveModuleRegions(), std::vector<RegionID>{id});
  // Offset 16 holds 0x400 in a finished vector. A zero here shows that the contents are written
  // only after sharing has succeeded.
  EXPECT_EQ(WordAt(fk.PeerAddress(id), 16), 0u);  // no type code written
  EXPECT_EQ(fk.TakeConsoleOutput(),
            "[oid:00001234,prio:1] KINETA::NewCommandVectorData() : "
            "AllowToAttachMemoryRegion() error 106\n");
}

// ---- sensor vectors from another object ----

// A sensor vector of `slots` slots with 4 readings each, laid out as the
// virtual robot lays it out.
struct SensorVectorBytes {
  // For 17 slots this is 192 + 544 + 1088 = 1824 bytes, with no spare room at the end, so reading
  // one frame too many leaves the buffer.
  explicit SensorVectorBytes(uint32_t slots) : bytes(192 + 32 * slots + 64 * slots, 0) {
    auto* info = reinterpret_cast<VectorInfo*>(bytes.data());
    info->dataCount = slots;
    for (uint32_t j = 0; j < slots; ++j) {
      auto* slot = reinterpret_cast<SlotInfo*>(bytes.data() + 192 + size_t{32} * j);
      slot->primitive = static_cast<PrimitiveRef>(100 + j);
      // Offsets count from the start of the vector, not from the slot. Slot 16 gets 736 + 16 * 64
      // = 1760, and its 64 bytes end exactly at 1824.
      slot->dataOffset = 192 + 32 * slots + 64 * j;
    }
  }
  // A view into bytes, valid only as long as this object lives.
  const OSensorFrameVectorData* Vector() const {
    return reinterpret_cast<const OSensorFrameVectorData*>(bytes.data());
  }
  // Gives write access to one slot info, so a test can spoil a single field of an otherwise good
  // vector.
  SlotInfo* Slot(uint32_t j) {
    return reinterpret_cast<SlotInfo*>(bytes.data() + 192 + size_t{32} * j);
  }

  std::vector<uint8_t> bytes;
};

// Uses the last slot and all 4 of its readings, the furthest access that must still succeed.
TEST(SensorVector, SlotsAndFramesWithinTheVisibleBytesAreFound) {
  SensorVectorBytes v(17);
  const size_t size = v.bytes.size();

  ASSERT_NE(v.Vector()->GetInfo(16, size), nullptr);
  EXPECT_EQ(v.Vector()->GetInfo(16, size)->primitive, 116);
  const JointReading* frames = v.Vector()->GetFrames(16, 4, size);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(frames), v.bytes.data() + size - 64);
}

// Each check spoils a different slot, so no refusal can be the effect of an earlier change. The
// size argument is what bounds every access; the counts and offsets stored in the vector are only
// claims about it.
TEST(SensorVector, UntrustedCountsAndOffsetsAreRefused) {
  SensorVectorBytes v(17);
  const size_t size = v.bytes.size();
  const OSensorFrameVectorData* vector = v.Vector();

  EXPECT_EQ(vector->GetInfo(17, size), nullptr);           // beyond the data count
  // 192 + 32 * 16 = 704 is where the info of slot 16 begins, so none of it is visible although the
  // data count allows the slot.
  EXPECT_EQ(vector->GetInfo(16, 192 + 32 * 16), nullptr);  // info cut off
  // Five readings of 16 bytes need 80, and only 64 are left behind offset 1760.
  EXPECT_EQ(vector->GetFrames(16, 5, size), nullptr);      // a fifth frame beyond the end
  // In 32-bit arithmetic this offset plus 64 wraps around to 48, which would look as if it were in
  // range.
  v.Slot(3)->dataOffset = 0xfffffff0u;
  EXPECT_EQ(vector->GetFrames(3, 4, size), nullptr);  // offset far out
  v.Slot(4)->dataOffset = 100;
  EXPECT_EQ(vector->GetFrames(4, 1, size), nullptr);  // inside the vector info
  // The offset of slot 5 goes from 1056 to 1058, which is inside the buffer but not a multiple of
  // 4.
  v.Slot(5)->dataOffset += 2;
  EXPECT_EQ(vector->GetFrames(5, 1, size), nullptr);  // misaligned
  // Now the count allows any index, and only the byte size can refuse: the info of slot 1000 would
  // start at 32192, far beyond 1824.
  reinterpret_cast<VectorInfo*>(v.bytes.data())->dataCount = 0xffffffffu;
  EXPECT_EQ(vector->GetInfo(1000, size), nullptr);  // a count larger than the bytes
}

// ---- request IDs ----

TEST(RequestIDPool, HandsOutThe32IDsFrom0InOrderThenNone) {
  RequestIDPool pool;
  for (int32_t id = 0; id < 32; ++id) EXPECT_EQ(pool.Take(), id);
  EXPECT_EQ(pool.Take(), RequestIDPool::kNoID);
}

TEST(RequestIDPool, AReleasedIDIsReusedAfterTheOthersAndReleasingItTwiceFails) {
  RequestIDPool pool;
  for (int32_t i = 0; i < 3; ++i) (void)pool.Take();  // 0, 1, 2 in use

  // The free list now runs 3 to 31 and then 1, because a released ID joins at the back. An ID thus
  // rests as long as possible before it names a new request.
  EXPECT_EQ(pool.Release(1), 0);
  EXPECT_EQ(pool.Release(1), framework::kRequestIDNotFound);
  EXPECT_EQ(pool.Release(7), framework::kRequestIDNotFound);  // never taken

  for (int32_t id = 3; id < 32; ++id) EXPECT_EQ(pool.Take(), id);
  EXPECT_EQ(pool.Take(), 1);
  // IDs 0 and 2 were never released, so the pool is empty again.
  EXPECT_EQ(pool.Take(), RequestIDPool::kNoID);
}

// ---- requests without an answer ----

TEST_F(RobotApiTest, RecordListRequestCarriesTheRecordsAndPresetsTheRest) {
  AddVirtualRobot();
  const ListRecord records[2] = {{{9, 8, 7, 6}}, {{5, 4, 3, 2}}};
  const ServiceEntry reply{0x1234, 12};
  const struct {
    OVirtualRobotProxy::RecordList list;
    Selector selector;
  } lists[] = {{OVirtualRobotProxy::RecordList::kFirst, 6},
               {OVirtualRobotProxy::RecordList::kSecond, 7},
               {OVirtualRobotProxy::RecordList::kThird, 8}};
  for (int32_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    // A value no request can get, so the check below proves that the ID was stored.
    int32_t id = -5;

    EXPECT_EQ(virtualRobotProxy.SendRecordList(lists[n].list, records, 2, reply, &id), 0);

    // IDs stay taken until they are released, so the three requests get 0, 1 and 2.
    EXPECT_EQ(id, n);
    const Bytes m = fk.MessagesTo(robot, lists[n].selector).at(0).bytes;
    // A 20-byte header and room for 8 records of 16 bytes, sent in full whatever the count at
    // offset 16 says.
    ASSERT_EQ(m.size(), 148u);
    EXPECT_EQ(GetU32(m, 0), 0x402u);
    EXPECT_EQ(GetU32(m, 4), 0x1234u);
    EXPECT_EQ(GetI32(m, 8), 12);
    EXPECT_EQ(GetI32(m, 12), n);
    EXPECT_EQ(GetU32(m, 16), 2u);
    EXPECT_EQ(GetU32(m, 20), 9u);
    // Last word of the second record: 20 + 16 + 12 = 48.
    EXPECT_EQ(GetU32(m, 48), 2u);
    // Records beyond the count keep their presets, a first word of 1 and a second of 0, and not
    // leftovers from the caller's memory.
    for (size_t r = 2; r < 8; ++r) {
      EXPECT_EQ(GetU32(m, 20 + 16 * r), 1u);
      EXPECT_EQ(GetU32(m, 24 + 16 * r), 0u);
    }
  }
}

TEST_F(RobotApiTest, The33rdPendingRequestFindsNoIDAndSendsNothing) {
  AddVirtualRobot();
  int32_t id = 0;
  for (int32_t n = 0; n < 32; ++n) {
    // Nothing gives these IDs back, so each round uses up one of the 32.
    ASSERT_EQ(virtualRobotProxy.ExecuteCommandAsync(14, &n, 4, kNoServiceEntry, &id), 0);
  }

  EXPECT_EQ(virtualRobotProxy.ExecuteCommandAsync(14, &id, 4, kNoServiceEntry, &id),
            framework::kNoRequestID);

  // Running out overwrites the caller's ID with kNoID, unlike a refusal made before the pool is
  // asked.
  EXPECT_EQ(id, RequestIDPool::kNoID);
  EXPECT_EQ(fk.MessagesTo(robot, 10).size(), 32u);
  EXPECT_EQ(virtualRobotProxy.ReleaseRequestID(31), 0);
  EXPECT_EQ(virtualRobotProxy.ReleaseRequestID(31), framework::kRequestIDNotFound);
}

TEST_F(RobotApiTest, AsyncCommandNamesTheReplyEntryAndTheID) {
  AddVirtualRobot();
  const PrimitiveRef primitive = 21;
  int32_t id = -5;

  EXPECT_EQ(virtualRobotProxy.ExecuteCommandAsync(14, &primitive, 4, {0x1234, 9}, &id), 0);

  EXPECT_EQ(id, 0);
  const Bytes m = fk.MessagesTo(robot, 10).at(0).bytes;
  ASSERT_EQ(m.size(), 224u);
  EXPECT_EQ(GetU32(m, 0), 0x403u);
  EXPECT_EQ(GetI32(m, 4), 1);
  EXPECT_EQ(GetI32(m, 8), 14);
  // Offsets 12 and 16 name the entry that is to get the answer, and offset 20 holds the request ID
  // by which it can be matched.
  EXPECT_EQ(GetU32(m, 12), 0x1234u);
  EXPECT_EQ(GetI32(m, 16), 9);
  EXPECT_EQ(GetI32(m, 20), 0);
  EXPECT_EQ(GetU32(m, 24), 4u);
  EXPECT_EQ(GetI32(m, 32), 21);
}

TEST_F(RobotApiTest, AFailedSendGivesItsIDBackAndStoresNoID) {
  AddVirtualRobot();
  // The ID is taken before the send, since the record has to contain it, so a failing send must
  // put it back.
  fk.Fail(Slot::Send, kernel::kErrorNoSuchObject);
  int32_t id = 5;

  EXPECT_EQ(virtualRobotProxy.ExecuteCommandAsync(14, &id, 4, kNoServiceEntry, &id),
            framework::kCallFailed);

  EXPECT_EQ(id, RequestIDPool::kNoID);
  EXPECT_EQ(requestIDPool.FreeCount(), 32);
  EXPECT_EQ(requestIDPool.Take(), 1);  // 0 went to the back of the free list
}

TEST_F(RobotApiTest, OversizedAsyncRequestsAreRefusedWithoutTakingAnID) {
  AddVirtualRobot();
  // One more than the 8 records the request has room for.
  const ListRecord records[9] = {};
  uint8_t data[193] = {};
  int32_t id = 5;

  EXPECT_EQ(virtualRobotProxy.SendRecordList(OVirtualRobotProxy::RecordList::kFirst, records, 9,
                                             kNoServiceEntry, &id),
            framework::kRequestTooLong);
  EXPECT_EQ(virtualRobotProxy.ExecuteCommandAsync(14, data, 193, kNoServiceEntry, &id),
            framework::kRequestTooLong);

  // The size is checked before an ID is taken, so the output keeps its 5; a failed send would have
  // left kNoID.
  EXPECT_EQ(id, 5);
  EXPECT_TRUE(fk.MessagesTo(robot).empty());
  EXPECT_EQ(requestIDPool.FreeCount(), 32);
}

TEST_F(RobotApiTest, AsyncRequestsWithoutVirtualRobotReturn6AndTakeNoID) {
  int32_t id = 5;
  EXPECT_EQ(virtualRobotProxy.ExecuteCommandAsync(14, &id, 4, kNoServiceEntry, &id),
            framework::kRobotObjectNotFound);
  // The lookup, too, comes before the pool, so a missing robot costs no ID and leaves the output
  // alone.
  EXPECT_EQ(id, 5);
  EXPECT_EQ(requestIDPool.FreeCount(), 32);
}

}  // namespace
