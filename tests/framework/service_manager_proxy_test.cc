// The service manager proxy: request records, reply presets, lookup and caching,
// and the one log line of a failed Call.
#include "framework/service_manager_proxy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/object_manager_proxy.h"
#include "framework/status.h"
#include "tests/framework/framework_test.h"
#include "wire/service_manager_records.h"

namespace {

using fake::Bytes;
using fake::Slot;

// Adds a fake service manager to the framework fixture. Tests that need it missing simply do not
// call AddServiceManager.
class ServiceManagerProxyTest : public FrameworkTest {
 protected:
  // Makes the service manager known to the kernel, answering every request with
  // `reply` (empty: replies without writing anything).
  OID AddServiceManager(const Bytes& reply) {
    const OID oid = fk.AddObject("OServiceManager");
    // Selectors 4 to 7 cover the four operations, so one canned reply serves whichever of them a
    // test runs.
    for (Selector selector = 4; selector <= 7; ++selector) fk.ReplyWith(oid, selector, reply);
    return oid;
  }

  // New for each test, so its object ID starts out not looked up.
  OServiceManagerProxy sut;
};

// One operation of the proxy with the request it must send. The operation name also serves as test
// name and as part of the expected log line, so it must match the method name exactly.
struct RequestCase {
  const char* operation;
  Selector selector;
  std::function<OStatus(OServiceManagerProxy&)> run;
  Bytes expected;  // every byte of the request
};

void PrintTo(const RequestCase& c, std::ostream* os) {
  *os << c.operation;
}

// Builds the expected registration: three words, then the name in a 128-byte field at offset 12,
// 140 bytes in all. Resizing with zeros before the copy supplies both the terminator and the clean
// rest of the field.
Bytes RegisterRecord(OID oid, Selector selector, const std::string& name) {
  Bytes bytes = fake::Words({9, oid, static_cast<uint32_t>(selector)});
  bytes.resize(140, 0);
  std::copy(name.begin(), name.end(), bytes.begin() + 12);
  return bytes;
}

// Connect and Disconnect send the same single word, so only the selector, 6 or 7, tells them
// apart.
const RequestCase kRequests[] = {
    {"Connect", 6, [](OServiceManagerProxy& p) { return p.Connect(); }, fake::Words({0})},
    {"Disconnect", 7, [](OServiceManagerProxy& p) { return p.Disconnect(); }, fake::Words({0})},
    {"RegisterServiceEntry", 4,
     [](OServiceManagerProxy& p) {
       return p.RegisterServiceEntry({0x1234, 6}, "LimbTrainer.Sensor.OSensorFrameVectorData.O");
     },
     RegisterRecord(0x1234, 6, "LimbTrainer.Sensor.OSensorFrameVectorData.O")},
    {"CleanUpServiceEntriesOf", 5,
     [](OServiceManagerProxy& p) { return p.CleanUpServiceEntriesOf(0x4321); },
     fake::Words({4, 0x4321})},
};

class ServiceManagerRequestTest : public ServiceManagerProxyTest,
                                  public ::testing::WithParamInterface<RequestCase> {};

TEST_P(ServiceManagerRequestTest, SendsExactlyItsRecordAndReturnsTheManagersStatus) {
  // 0x55 is neither success nor one of the proxy's own results in these tests, so getting it back
  // shows that it came from the reply.
  const OID manager = AddServiceManager(fake::Words({2, 0x55}));
  EXPECT_EQ(GetParam().run(sut), 0x55);
  const auto calls = fk.CallsOf(Slot::Call);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].target, manager);
  EXPECT_EQ(calls[0].selector, GetParam().selector);
  EXPECT_EQ(calls[0].bytes, GetParam().expected);
  EXPECT_EQ(calls[0].replySize, 8u);
}

TEST_P(ServiceManagerRequestTest, ManagerThatWritesNoStatusGivesOne) {
  // An empty reply leaves the reply record as the proxy preset it, and the preset status is
  // returned.
  AddServiceManager({});
  EXPECT_EQ(GetParam().run(sut), framework::kNoStatusWritten);
}

TEST_P(ServiceManagerRequestTest, MissingManagerGives29AndSendsNothing) {
  EXPECT_EQ(GetParam().run(sut), framework::kManagerNotFound);
  EXPECT_EQ(fk.CountOf(Slot::Call), 0u);
  // A missing manager is reported by status alone; only a kernel call that fails is worth a log
  // line.
  EXPECT_EQ(fk.ConsoleOutput(), "");  // not logged
}

TEST_P(ServiceManagerRequestTest, FailedCallLogsOneLineAndGives2) {
  AddServiceManager(fake::Words({2, 0}));
  fk.Fail(Slot::Call, kernel::kErrorNoSuchObject);
  EXPECT_EQ(GetParam().run(sut), framework::kCallFailed);
  // No system logger: the line is printed, with the prefix.
  EXPECT_EQ(fk.TakeConsoleOutput(), std::string("[oid:00001234,prio:1] OServiceManagerProxy::") +
                                        GetParam().operation + "() : Call() error 101\n");
}

// Test names may hold only letters, digits and underscores, which the operation names satisfy.
std::string OperationName(const ::testing::TestParamInfo<RequestCase>& test) {
  return test.param.operation;
}

INSTANTIATE_TEST_SUITE_P(AllFour, ServiceManagerRequestTest, ::testing::ValuesIn(kRequests),
                         OperationName);

TEST_F(ServiceManagerProxyTest, FailedCallReachesTheSystemLoggerAsOneRecord) {
  const OID manager = AddServiceManager(fake::Words({2, 0}));
  const OID logger = fk.AddObject("OSystemLogger");
  fk.ReplyWith(logger, 4, fake::Words({2, 0}));
  // The logger is reached through the same kernel slot as the manager. The failure is tied to the
  // manager as target, so that the call delivering the log record still gets through.
  fk.FailWhen(
      Slot::Call, [manager](const fake::CallRecord& c) { return c.target == manager; },
      kernel::kErrorPeerDied);

  EXPECT_EQ(sut.CleanUpServiceEntriesOf(0x1234), framework::kCallFailed);
  const auto records = fk.MessagesTo(logger, 4);
  ASSERT_EQ(records.size(), 1u);
  // The level sits at offset 8 and the text at offset 12. The text has neither the prefix nor the
  // newline of the printed form.
  EXPECT_EQ(fake::GetI32(records[0].bytes, 8), 1);
  EXPECT_EQ(fake::TextAt(records[0].bytes, 12),
            "OServiceManagerProxy::CleanUpServiceEntriesOf() : Call() error 108");
  EXPECT_EQ(sut.oid, manager);  // the cached ID stays
}

TEST_F(ServiceManagerProxyTest, LookupIsRetriedAfterAMissAndNotRepeatedAfterAHit) {
  EXPECT_EQ(sut.Connect(), framework::kManagerNotFound);
  EXPECT_EQ(sut.oid, kNoObject);
  EXPECT_EQ(sut.Connect(), framework::kManagerNotFound);
  // Each miss caused its own lookup. The three calls below add just one more, because the first of
  // them finds the manager and caches its ID.
  EXPECT_EQ(fk.CountOf(Slot::FindObjectByName), 2u);

  const OID manager = AddServiceManager(fake::Words({2, 0}));
  EXPECT_EQ(sut.RegisterServiceEntry({0x1234, 4}, "A.S"), 0);
  EXPECT_EQ(sut.CleanUpServiceEntriesOf(0x1234), 0);
  EXPECT_EQ(sut.Disconnect(), 0);
  EXPECT_EQ(sut.oid, manager);
  EXPECT_EQ(fk.CountOf(Slot::FindObjectByName), 3u);
  EXPECT_EQ(fk.CallsOf(Slot::FindObjectByName)[0].name, "OServiceManager");
  // Only the calls after the hit reached the kernel; the two misses sent nothing.
  EXPECT_EQ(fk.CountOf(Slot::Call), 3u);
}

TEST_F(ServiceManagerProxyTest, NameOf127CharactersFillsTheFieldWithItsTerminator) {
  AddServiceManager(fake::Words({2, 0}));
  // The longest name that fits: 12 + 127 = 139 is the last byte of the record and holds the
  // terminator.
  const std::string name(127, 'n');
  EXPECT_EQ(sut.RegisterServiceEntry({0x1234, 4}, name.c_str()), 0);
  const auto calls = fk.CallsOf(Slot::Call);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].bytes, RegisterRecord(0x1234, 4, name));
  EXPECT_EQ(calls[0].bytes[139], 0);
}

TEST_F(ServiceManagerProxyTest, LongerOrMissingNameIsRefusedAndNothingIsSent) {
  AddServiceManager(fake::Words({2, 0}));
  // With 128 characters no room is left for the terminator, so the name is refused, not cut short.
  const std::string name(128, 'n');
  EXPECT_EQ(sut.RegisterServiceEntry({0x1234, 4}, name.c_str()), framework::kBadServiceName);
  EXPECT_EQ(sut.RegisterServiceEntry({0x1234, 4}, nullptr), framework::kBadServiceName);
  EXPECT_EQ(fk.CountOf(Slot::Call), 0u);
}

TEST_F(ServiceManagerProxyTest, ShortNameLeavesNoStaleBytesInTheField) {
  AddServiceManager(fake::Words({2, 0}));
  // Sent first to leave 100 characters wherever a reused record or stack buffer might keep them;
  // the second request must still be zero after its one letter.
  EXPECT_EQ(sut.RegisterServiceEntry({1, 4}, std::string(100, 'x').c_str()), 0);
  EXPECT_EQ(sut.RegisterServiceEntry({1, 4}, "y"), 0);
  EXPECT_EQ(fk.CallsOf(Slot::Call)[1].bytes, RegisterRecord(1, 4, "y"));
}

TEST(ObjectManagerProxyTest, LookupFillsTheEntryOrResetsItWith29) {
  fake::FakeKernel& fk = fake::FakeKernel::Get();
  // This test has no fixture, so it clears the shared fake kernel itself; objects left by earlier
  // tests could otherwise be found.
  fk.Reset();
  OObjectManagerProxy sut;
  EXPECT_EQ(sut.entry.oid, kNoObject);
  EXPECT_EQ(sut.entry.selector, kNoSelector);
  EXPECT_EQ(sut.Lookup(), framework::kManagerNotFound);

  const OID manager = fk.AddObject("OObjectManager");
  EXPECT_EQ(sut.Lookup(), 0);
  EXPECT_EQ(sut.entry.oid, manager);
  EXPECT_EQ(sut.entry.selector, 4);

  // The entry is filled at this point, so the next lookup must actively reset it and not just
  // leave it alone. Unlike the service manager's cached ID, it is looked up anew by each Lookup
  // call.
  fk.RemoveObject(manager);
  EXPECT_EQ(sut.Lookup(), framework::kManagerNotFound);
  EXPECT_EQ(sut.entry.oid, kNoObject);
  EXPECT_EQ(sut.entry.selector, kNoSelector);
}

}  // namespace
