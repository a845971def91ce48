// The object base through its lifecycle entries, as the kernel drives it.
#include "framework/object.h"

#include <gtest/gtest.h>

#include "framework/entry_table.h"
#include "framework/object_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "framework/status.h"
#include "tests/framework/framework_test.h"
#include "tests/framework/test_object.h"

namespace {

using fake::Bytes;
using fake::Slot;

constexpr OID kModuleOid = 0x1234;

// A lifecycle message: word 0 unread, type, payload size, payload.
Bytes LifecycleMessage(int32_t type, const Bytes& payload, int32_t claimedSize) {
  // The claimed size is independent of the payload's real length, so a test can send a message
  // that lies about it.
  Bytes message =
      fake::Words({0xdeadbeef, static_cast<uint32_t>(type), static_cast<uint32_t>(claimedSize)});
  message.insert(message.end(), payload.begin(), payload.end());
  return message;
}

class ObjectTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    // testObject is a global shared by all the tests in this binary, so the operations and events
    // of earlier tests have to go first.
    testObject.Forget();
    fk.UseEntryTable(entryTable);
    serviceManager = fk.AddObject("OServiceManager");
    // The default answer to the clean-up request: reply word 2, then status 0. Tests that need
    // another status replace it.
    fk.ReplyWith(serviceManager, 5, fake::Words({2, 0}));
    // The proxy is a global too. Without this it could keep the ID found in an earlier test's
    // kernel and skip the lookup in the present one.
    serviceManagerProxy.oid = kNoObject;
  }

  // The one status reply the entry made.
  Bytes OnlyReply() const {
    // EXPECT_EQ records a failure and goes on, so the next line still has to cope with an empty
    // list, on which back() would be undefined.
    EXPECT_EQ(fk.Replies().size(), 1u);
    return fk.Replies().empty() ? Bytes{} : fk.Replies().back();
  }

  OID serviceManager = kNoObject;
};

// The snapshot dates from before main, and Forget in SetUp leaves it alone, so the result does not
// depend on which tests ran earlier.
TEST_F(ObjectTest, StaticInitialisationBuildsTheProxiesBeforeTheObjectAsksForItsID) {
  const ConstructionSnapshot& seen = testObject.atConstruction;
  EXPECT_EQ(seen.oid, kModuleOid);  // known from construction on
  // Built proxies hold -1; proxies not yet built would still be zero.
  EXPECT_EQ(seen.serviceManagerProxyOid, kNoObject);
  EXPECT_EQ(seen.objectManagerEntry.oid, kNoObject);
  EXPECT_EQ(seen.objectManagerEntry.selector, kNoSelector);
  // The proxies ask the kernel nothing; the object's one call is its ID.
  ASSERT_EQ(seen.kernelCallsSoFar.size(), 1u);
  EXPECT_EQ(seen.kernelCallsSoFar[0], Slot::GetMyObjectID);
}

TEST_F(ObjectTest, ObjectWithoutAnIDFromTheKernelKeepsMinusOne) {
  // Must be set before the object exists, because the constructor is what asks for the ID.
  fk.Fail(Slot::GetMyObjectID, kernel::kErrorNoSuchObject);
  const OObject object;
  EXPECT_EQ(object.oid, kNoObject);
}

struct LifecycleCase {
  Selector selector;
  const char* operation;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of LifecycleCase.
void PrintTo(const LifecycleCase& c, std::ostream* os) {
  *os << c.operation << " at selector " << c.selector;
}

class LifecycleEntryTest : public ObjectTest,
                           public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(LifecycleEntryTest, EntryRunsItsOperationWithTheMessageAndRepliesItsStatus) {
  // An arbitrary status, so that finding 77 in the reply proves it came from the operation and is
  // not a default.
  testObject.nextStatus = 77;
  const Bytes message = LifecycleMessage(5, {0xa1, 0xa2, 0xa3}, 3);
  ASSERT_TRUE(fk.Deliver(GetParam().selector, message, kNoObject));

  ASSERT_EQ(testObject.operations.size(), 1u);
  EXPECT_STREQ(testObject.operations[0], GetParam().operation);
  const SeenEvent& event = testObject.events[0];
  EXPECT_EQ(event.type, 5);
  EXPECT_EQ(event.size, 3);
  EXPECT_EQ(event.payload, (Bytes{0xa1, 0xa2, 0xa3}));
  EXPECT_EQ(OnlyReply(), fake::Words({2, 77}));
  EXPECT_EQ(fk.ExitEntryCount(), 1);
  // The entry ends after the reply.
  EXPECT_EQ(fk.Calls().back().slot, Slot::ExitEntry);
}

// The lambda supplies the test name suffixes, which GoogleTest requires to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(AllFour, LifecycleEntryTest,
                         ::testing::Values(LifecycleCase{0, "Init"}, LifecycleCase{1, "Launch"},
                                           LifecycleCase{2, "Halt"}, LifecycleCase{3, "Teardown"}),
                         [](const ::testing::TestParamInfo<LifecycleCase>& testCase) {
                           return std::string(testCase.param.operation);
                         });

TEST_F(ObjectTest, EventWithoutPayloadHasNoData) {
  ASSERT_TRUE(fk.Deliver(0, LifecycleMessage(1, {}, 0), kNoObject));
  ASSERT_EQ(testObject.events.size(), 1u);
  EXPECT_EQ(testObject.events[0].data, nullptr);
  EXPECT_EQ(testObject.events[0].size, 0);
}

// The size word comes from the sender and is not to be relied on; both messages carry no payload
// at all. A claim of 1 << 30 is cut to kMaxPayload, and -8 becomes 0, which also makes the data
// pointer null.
TEST_F(ObjectTest, EventPayloadSizeIsKeptWithinTheMessageBuffer) {
  ASSERT_TRUE(fk.Deliver(0, LifecycleMessage(1, {}, 1 << 30), kNoObject));
  ASSERT_TRUE(fk.Deliver(0, LifecycleMessage(1, {}, -8), kNoObject));
  ASSERT_EQ(testObject.events.size(), 2u);
  EXPECT_EQ(testObject.events[0].size, OLifecycleEvent::kMaxPayload);
  EXPECT_EQ(testObject.events[1].size, 0);
  EXPECT_EQ(testObject.events[1].data, nullptr);
}

TEST_F(ObjectTest, TeardownCleansUpTheObjectsEntriesAndRepliesAfterwards) {
  ASSERT_TRUE(fk.Deliver(3, LifecycleMessage(4, {}, 0), kNoObject));
  const auto cleanUps = fk.MessagesTo(serviceManager, 5);
  ASSERT_EQ(cleanUps.size(), 1u);
  EXPECT_EQ(cleanUps[0].bytes, fake::Words({4, kModuleOid}));
  EXPECT_EQ(OnlyReply(), fake::Words({2, 0}));
  // DoTeardown ran first, then the clean-up Call, then the reply.
  const auto& calls = fk.Calls();
  // Guards the index arithmetic below: with fewer than three calls the unsigned subtraction would
  // wrap around.
  ASSERT_GE(calls.size(), 3u);
  // The operation saw no kernel call at all, so it ran before even the lookup of the service
  // manager.
  EXPECT_EQ(testObject.callsDuringLastOperation, 0u);
  // The last three calls are the clean-up, the reply and ExitEntry, so the reply goes out only
  // once the clean-up has been answered.
  EXPECT_EQ(calls[calls.size() - 3].slot, Slot::Call);
  EXPECT_EQ(calls[calls.size() - 2].slot, Slot::Reply);
}

// Two statuses compete here: the operation's 9 and the clean-up's 44. The reply must carry 9, and
// the failure must not keep the clean-up from being sent.
TEST_F(ObjectTest, TeardownCleansUpEvenWhenDoTeardownFailsAndRepliesThatStatus) {
  testObject.nextStatus = 9;
  fk.ReplyWith(serviceManager, 5, fake::Words({2, 44}));  // the clean-up's own status is ignored
  ASSERT_TRUE(fk.Deliver(3, LifecycleMessage(4, {}, 0), kNoObject));
  ASSERT_EQ(fk.MessagesTo(serviceManager, 5).size(), 1u);
  EXPECT_EQ(OnlyReply(), fake::Words({2, 9}));
}

// With no manager to find, no clean-up message is sent, but whoever requested the teardown still
// gets its reply, with the operation's own status.
TEST_F(ObjectTest, TeardownRepliesEvenWithoutAServiceManager) {
  fk.RemoveObject(serviceManager);
  ASSERT_TRUE(fk.Deliver(3, LifecycleMessage(4, {}, 0), kNoObject));
  EXPECT_EQ(OnlyReply(), fake::Words({2, 0}));
  EXPECT_EQ(fk.CountOf(Slot::Call), 0u);
}

TEST_F(ObjectTest, RegisterServiceEntryIsForwardedToTheServiceManagerUnchanged) {
  fk.ReplyWith(serviceManager, 4, fake::Words({2, 3}));
  // The result 3 is the second word of the scripted reply, passed back as it is.
  EXPECT_EQ(testObject.RegisterServiceEntry({kModuleOid, 6}, "Svc.O"), 3);
  const auto sent = fk.MessagesTo(serviceManager, 4);
  ASSERT_EQ(sent.size(), 1u);
  // The entry's object ID, its selector and the name follow each other at offsets 4, 8 and 12.
  EXPECT_EQ(fake::GetU32(sent[0].bytes, 4), kModuleOid);
  EXPECT_EQ(fake::GetI32(sent[0].bytes, 8), 6);
  EXPECT_EQ(fake::TextAt(sent[0].bytes, 12), "Svc.O");
}

TEST(LifecycleEventTest, AccessorsGiveWhatWasStored) {
  const uint8_t payload[2] = {1, 2};
  const OLifecycleEvent event(3, payload, 2);
  EXPECT_EQ(event.Type(), 3);
  EXPECT_EQ(event.Data(), payload);
  EXPECT_EQ(event.DataSize(), 2);
  // A size of 0 makes Data() null even though a valid pointer was passed in.
  EXPECT_EQ(OLifecycleEvent(3, payload, 0).Data(), nullptr);
}

}  // namespace
