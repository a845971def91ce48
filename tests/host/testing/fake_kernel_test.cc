// The fake kernel carries every other unit test, so its own promises are checked here.
#include "host/testing/fake_kernel.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/console_output.h"

namespace {

using fake::Bytes;
using fake::FakeKernel;
using fake::Slot;

// Drives the fake kernel from both sides: calls through the kernel namespace stand for the module,
// while calls on fk script the peers, inject failures and read back what happened. Messages take a
// longer path, from Deliver through the installed entry table to one of the two entries, which
// append what they receive to this shared vector. The fake is a single object that outlives each
// test, so SetUp resets it, empties the vector and installs the table before a test body runs.
std::vector<Bytes> delivered;
void RecordingEntry(void* message) {
  const auto* bytes = static_cast<const uint8_t*>(message);
  // Copies 16 bytes whatever the length of the message, so the kernel must hand over a buffer at
  // least that long; the 8-byte message delivered below relies on it.
  delivered.emplace_back(bytes, bytes + 16);
  (void)kernel::ExitEntry();
}
void SelfSendingEntry(void* message) {
  RecordingEntry(message);
  // The row for selector 4 leads back here, so the message sent to itself arrives in this same
  // function. By then two records are held and the condition is false, which ends the chain after
  // one extra delivery.
  if (delivered.size() == 1) {
    const uint32_t word = 7;
    (void)kernel::Send(FakeKernel::Get().ModuleOid(), 4, &word, sizeof word);
  }
}
EntryRow table[] = {{4, SelfSendingEntry}, {5, RecordingEntry}, {-1, nullptr}};

class FakeKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fk.Reset();
    delivered.clear();
    fk.UseEntryTable(table);
  }
  FakeKernel& fk = FakeKernel::Get();
};

TEST_F(FakeKernelTest, CallIsAnsweredByTheScriptedResponderAndKeepsUnwrittenPresets) {
  const OID peer = fk.AddObject("OPeer");
  fk.ReplyWith(peer, 4, fake::Words({2}));
  // The responder writes one word of the two, so the 1 preset in the second must survive the call.
  uint32_t reply[2] = {0, 1};
  const uint32_t request = 9;
  ASSERT_EQ(kernel::Call(peer, 4, &request, 4, reply, sizeof reply), 0);
  EXPECT_EQ(reply[0], 2u);
  EXPECT_EQ(reply[1], 1u);
  ASSERT_EQ(fk.MessagesTo(peer, 4).size(), 1u);
  EXPECT_EQ(fake::GetU32(fk.MessagesTo(peer, 4)[0].bytes, 0), 9u);
}

TEST_F(FakeKernelTest, CallToAnEntryWithoutResponderOrToAnUnknownObjectFails) {
  const OID peer = fk.AddObject("OPeer");
  uint32_t reply = 0;
  EXPECT_EQ(kernel::Call(peer, 4, nullptr, 0, &reply, 4), kernel::kErrorNoReply);
  EXPECT_EQ(kernel::Call(0x9999, 4, nullptr, 0, &reply, 4), kernel::kErrorNoSuchObject);
}

TEST_F(FakeKernelTest, InjectedFailuresApplyTheChosenNumberOfTimes) {
  OID id = 0;
  fk.Fail(Slot::GetMyObjectID, 42, 2);
  EXPECT_EQ(kernel::GetMyObjectID(&id), 42);
  EXPECT_EQ(kernel::GetMyObjectID(&id), 42);
  EXPECT_EQ(kernel::GetMyObjectID(&id), 0);
  EXPECT_EQ(id, 0x1234u);
  // Refused calls are counted too: two that fail with 42 and one that succeeds make 3.
  EXPECT_EQ(fk.CountOf(Slot::GetMyObjectID), 3u);
}

TEST_F(FakeKernelTest, MessagesPostedDuringAnEntryRunAfterItOneAtATime) {
  ASSERT_TRUE(fk.Deliver(4, fake::Words({1, 2}), 0x2000));
  // Deliver has run the posted message as well by the time it returns, hence two records after one
  // delivery.
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(fake::GetU32(delivered[1], 0), 7u);
  EXPECT_EQ(fake::GetU32(delivered[1], 4), 0u);  // zero past the bytes received
  // No row has selector 8, so no entry runs and the exit count stays at one for each of the two
  // messages before.
  EXPECT_FALSE(fk.Deliver(8, {}, 0x2000));
  EXPECT_EQ(fk.ExitEntryCount(), 2);
}

TEST_F(FakeKernelTest, PeerRegionIsSeenByTheModuleAtAnAddressOfItsOwn) {
  const OID peer = fk.AddObject("OPeer");
  const RegionID id = fk.CreatePeerRegion(peer, 100);
  std::memcpy(fk.PeerAddress(id), "hello", 6);
  void* base = nullptr;
  ASSERT_EQ(kernel::AttachMemoryRegion(id, 1, &base), 0);
  EXPECT_NE(base, fk.PeerAddress(id));
  EXPECT_STREQ(static_cast<char*>(base), "hello");
  void* again = nullptr;
  ASSERT_EQ(kernel::AttachMemoryRegion(id, 1, &again), 0);
  EXPECT_EQ(again, base);

  const RegionID refused = fk.CreatePeerRegion(peer, 100, /*allowAttach=*/false);
  EXPECT_EQ(kernel::AttachMemoryRegion(refused, 1, &base), kernel::kErrorNotAllowed);
}

TEST_F(FakeKernelTest, ModuleRegionIsVisibleToPeersThroughASecondMapping) {
  RegionID id = 0;
  void* base = nullptr;
  ASSERT_EQ(kernel::NewSharedMemoryRegion(5000, 2, &id, &base), 0);
  static_cast<char*>(base)[4999] = 'x';
  EXPECT_EQ(fk.PeerAddress(id)[4999], 'x');
  EXPECT_EQ(fk.LiveModuleRegions().size(), 1u);
  ASSERT_EQ(kernel::DeleteSharedMemoryRegion(id), 0);
  EXPECT_TRUE(fk.LiveModuleRegions().empty());
  EXPECT_EQ(kernel::DeleteSharedMemoryRegion(id), kernel::kErrorNoRegion);
}

TEST_F(FakeKernelTest, SplitCallGetsItsReplyThroughReceiveReply) {
  const OID peer = fk.AddObject("OPeer");
  fk.ReplyWith(peer, 4, fake::Words({13, 0, 5}));
  ReplyHandle handle{-1, 0};
  ASSERT_EQ(kernel::SendForReply(peer, 4, "abc", 3, &handle), 0);
  uint32_t reply[5] = {};
  size_t received = 0;
  trap::ReplyDescriptor info{trap::kReceiveReplyCode, 0, handle};
  trap::ReceiveReplyRecord record{handle, reply, sizeof reply, &received, &info, 1, {-1, 0}};
  ASSERT_EQ(kernel::Trap(trap::kGroupKernel, trap::kReceiveReply, &record), 0);
  EXPECT_EQ(record.status, 0);
  // Three words of 4 bytes came back; the count tells what was received, not the 20 bytes of room
  // offered.
  EXPECT_EQ(received, 12u);
  EXPECT_EQ(reply[2], 5u);
  record.status = 1;
  EXPECT_NE(kernel::Trap(trap::kGroupKernel, trap::kReceiveReply, &record), 0);
}

TEST_F(FakeKernelTest, ConsoleReadsQueuedInputAndReportsEndOfInput) {
  fk.PushConsoleInput("ab");
  char c = 0;
  trap::ConsoleRecord record{0, &c, 1, 1};
  ASSERT_EQ(kernel::Trap(trap::kGroupConsole, trap::kConsoleRead, &record), 0);
  EXPECT_EQ(c, 'a');
  // The trap writes to the record, as the zero length after the last read shows, so it is filled
  // in afresh before each read.
  record = {0, &c, 1, 1};
  ASSERT_EQ(kernel::Trap(trap::kGroupConsole, trap::kConsoleRead, &record), 0);
  record = {0, &c, 1, 1};
  EXPECT_EQ(kernel::Trap(trap::kGroupConsole, trap::kConsoleRead, &record),
            trap::kConsoleEndOfInput);
  EXPECT_EQ(record.length, 0u);

  kernel::ConsolePrintf("x=%d\n", 5);
  EXPECT_EQ(fk.TakeConsoleOutput(), "x=5\n");
}

}  // namespace
