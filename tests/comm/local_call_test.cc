// The loop-back: entries of this object run directly, replies collected from
// the pending-call list.

#include "comm/local_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "comm/channel_status.h"
#include "host/testing/fake_kernel.h"
#include "tests/comm/channel_object.h"

namespace {

// Drives the loop-back one call at a time and checks the status, the copied bytes and the
// pendingCalls list. The scripted entry runs before LocalSend returns, so what it received and
// what LocalReply answered are left in these variables for the test body to read. A record
// outlives a successful send and stays on the list until LocalReceive or LocalDiscard takes it
// off, which is why the tests look at the list last.
std::vector<uint8_t> replyBytes;       // what the scripted entry answers with
std::vector<uint8_t> receivedMessage;  // the first bytes it was given
OStatus replyResult = -1;

void ReplyingEntry(void* message) {
  // Reads eight bytes whatever size was sent, so a test using this entry should send at least
  // eight, as message_ does.
  receivedMessage.assign(static_cast<uint8_t*>(message), static_cast<uint8_t*>(message) + 8);
  replyResult = LocalReply(replyBytes.data(), static_cast<uint32_t>(replyBytes.size()));
}

void SilentEntry(void*) {}

class LocalCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::FakeKernel::Get().Reset();
    fake::FakeKernel::Get().UseEntryTable(entryTable);
    scriptedEntry = ReplyingEntry;
    replyBytes.assign(20, 0);
    // The bytes run from 1 to 20 with no zero among them, so a short or shifted copy shows up
    // against a zeroed buffer.
    for (size_t i = 0; i < replyBytes.size(); ++i) replyBytes[i] = static_cast<uint8_t>(i + 1);
    replyResult = -1;
  }
  void TearDown() override {
    // The list is a module global of raw pointers; a test stopped by an ASSERT would otherwise
    // pass its leftover records on to the next test.
    for (PendingCall* call : pendingCalls) delete call;
    pendingCalls.clear();
    scriptedEntry = nullptr;
  }

  const uint8_t message_[8] = {1, 2, 3, 4, 5, 6, 7, 8};
};

TEST_F(LocalCallTest, SendRunsTheEntryAndReceiveCopiesTheReply) {
  PendingCall* call = nullptr;
  ASSERT_EQ(LocalSend(kScriptedSelector, message_, sizeof message_, &call), comm::kOK);
  EXPECT_EQ(replyResult, comm::kOK);
  EXPECT_EQ(receivedMessage, std::vector<uint8_t>(message_, message_ + 8));
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->state, PendingCall::kReplied);

  uint8_t buffer[32] = {};
  uint32_t size = 0;
  EXPECT_EQ(LocalReceive(call, buffer, sizeof buffer, &size), comm::kOK);
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 20), replyBytes);
  EXPECT_TRUE(pendingCalls.empty());
  EXPECT_EQ(fake::FakeKernel::Get().CountOf(fake::Slot::Reply), 0u);
}

TEST_F(LocalCallTest, SelectorWithoutEntryAnswers16AndLeavesTheHandleNull) {
  // Starts as a non-null address that is not dereferenced, so the null checked below must have
  // been written by LocalSend.
  PendingCall* call = reinterpret_cast<PendingCall*>(&call);
  // entryTable has rows for 7 and 9 but none for 8.
  EXPECT_EQ(LocalSend(8, message_, sizeof message_, &call), comm::kNoLocalEntry);
  EXPECT_EQ(call, nullptr);
  EXPECT_TRUE(pendingCalls.empty());
  EXPECT_EQ(LocalSend(kScriptedSelector, message_, sizeof message_, nullptr), comm::kNoHandlePlace);
}

TEST_F(LocalCallTest, EntryReturningWithoutReplyAnswers19AndLeavesTheListAsItWas) {
  scriptedEntry = SilentEntry;
  PendingCall* call = nullptr;
  // No handle comes back here, so LocalSend itself must take its waiting record off the list when
  // the entry returns without a reply.
  EXPECT_EQ(LocalSend(kScriptedSelector, message_, sizeof message_, &call), comm::kNoLocalReply);
  EXPECT_EQ(call, nullptr);
  EXPECT_TRUE(pendingCalls.empty());
}

TEST_F(LocalCallTest, ReplyWithNoCallWaitingAnswers19) {
  EXPECT_EQ(LocalReply(replyBytes.data(), 20), comm::kNoLocalCaller);
}

TEST_F(LocalCallTest, TooSmallBufferAnswers24KeepsTheReplyAndDiscardEmptiesTheList) {
  PendingCall* call = nullptr;
  ASSERT_EQ(LocalSend(kScriptedSelector, message_, sizeof message_, &call), comm::kOK);
  uint8_t small[10] = {};
  // Twenty bytes do not fit in ten: not even a part is copied, and the record stays so the caller
  // can still discard it.
  EXPECT_EQ(LocalReceive(call, small, sizeof small), comm::kLocalBufferTooSmall);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(pendingCalls.size(), 1u);
  EXPECT_EQ(LocalDiscard(call), comm::kOK);
  EXPECT_TRUE(pendingCalls.empty());
  EXPECT_EQ(LocalDiscard(call), comm::kLocalCallGone);
}

TEST_F(LocalCallTest, ZeroSizeBufferStoresTheSizeAndCopiesNothing) {
  PendingCall* call = nullptr;
  ASSERT_EQ(LocalSend(kScriptedSelector, message_, sizeof message_, &call), comm::kOK);
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  uint32_t size = 0;
  // Size 0 is not the too-small case: the call succeeds, reports 20 and uses up the record, so the
  // bytes cannot be fetched afterwards.
  EXPECT_EQ(LocalReceive(call, buffer, 0, &size), comm::kOK);
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_TRUE(pendingCalls.empty());
}

TEST_F(LocalCallTest, EmptyReplyIsReceivedAsSuccess) {
  replyBytes.clear();
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(LocalCall(kScriptedSelector, message_, sizeof message_, buffer, sizeof buffer),
            comm::kOK);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_TRUE(pendingCalls.empty());
}

TEST_F(LocalCallTest, LocalCallGivesUpWhenTheBufferIsTooSmall) {
  uint8_t small[10] = {};
  // LocalCall gives out no handle, so unlike LocalReceive it has to drop the unread reply itself.
  EXPECT_EQ(LocalCall(kScriptedSelector, message_, sizeof message_, small, sizeof small),
            comm::kLocalBufferTooSmall);
  EXPECT_TRUE(pendingCalls.empty());
}

TEST_F(LocalCallTest, ReceiveBeforeTheReplyAnswers28AndAGivenUpCallRefusesItsReply) {
  // These are static because scriptedEntry is a plain function pointer, and only a lambda without
  // captures converts to one.
  static PendingCall* inner = nullptr;
  static OStatus whileWaiting = -1;
  static OStatus discard = -1;
  scriptedEntry = [](void*) {
    // The caller's record waits at the back while its entry runs.
    inner = pendingCalls.back();
    whileWaiting = LocalReceive(inner, nullptr, 0);
    // Discarding succeeds although the entry is still running; after it both LocalReply and the
    // outer LocalSend must notice that the record is gone.
    discard = LocalDiscard(inner);
    replyResult = LocalReply("x", 1);
  };
  PendingCall* call = nullptr;
  EXPECT_EQ(LocalSend(kScriptedSelector, message_, sizeof message_, &call), comm::kLocalCallGone);
  EXPECT_EQ(whileWaiting, comm::kLocalReplyPending);
  EXPECT_EQ(discard, comm::kOK);
  EXPECT_EQ(replyResult, comm::kLocalCallGone);
  EXPECT_EQ(call, nullptr);
  EXPECT_TRUE(pendingCalls.empty());
}

TEST_F(LocalCallTest, NestedCallsAreAnsweredInnermostFirst) {
  static uint8_t outerReply[4] = {};
  static OStatus outerStatus = -1;
  static int depth = 0;
  scriptedEntry = [](void*) {
    // The first run sees depth 0 and sends to the same selector again; the nested run sees 1 and
    // answers "in!". Each reply must reach the newest waiting record, or the two texts would be
    // swapped.
    if (depth++ == 0) {
      uint8_t inner = 0;
      PendingCall* call = nullptr;
      outerStatus = LocalSend(kScriptedSelector, &inner, 1, &call);
      uint8_t got[4] = {};
      if (outerStatus == comm::kOK) outerStatus = LocalReceive(call, got, sizeof got);
      std::memcpy(outerReply, got, sizeof got);
      (void)LocalReply("out", 4);
    } else {
      (void)LocalReply("in!", 4);
    }
  };
  uint8_t got[4] = {};
  EXPECT_EQ(LocalCall(kScriptedSelector, message_, sizeof message_, got, sizeof got), comm::kOK);
  EXPECT_EQ(outerStatus, comm::kOK);
  EXPECT_STREQ(reinterpret_cast<char*>(outerReply), "in!");
  EXPECT_STREQ(reinterpret_cast<char*>(got), "out");
  EXPECT_TRUE(pendingCalls.empty());
  // The counter is static, so a repeated run in the same process needs it back at 0.
  depth = 0;
}

TEST_F(LocalCallTest, DeliveryIsKnownByTheBufferNotByItsContent) {
  static bool local = false;
  static const void* seen = nullptr;
  scriptedEntry = [](void* message) {
    seen = message;
    local = IsLocalDelivery(message);
    (void)LocalReply(nullptr, 0);
  };
  PendingCall* call = nullptr;
  ASSERT_EQ(LocalSend(kScriptedSelector, message_, sizeof message_, &call), comm::kOK);
  EXPECT_TRUE(local);
  EXPECT_NE(seen, static_cast<const void*>(message_));  // a private zero-filled copy
  EXPECT_FALSE(IsLocalDelivery(seen));                  // no longer, once the entry is done
  EXPECT_FALSE(IsLocalDelivery(message_));
  // A reply of zero bytes still leaves a record that has to be received or discarded.
  EXPECT_EQ(LocalDiscard(call), comm::kOK);
}

}  // namespace
