// The host kernel seen from real module processes: calls and replies, queues,
// regions, the message buffer, and modules that misbehave or die.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/kernel/router.h"
#include "kernel/kernel_status.h"
#include "tests/host/kernel/kernel_harness.h"
#include "wire/link_records.h"

namespace platform_test {
namespace {

// Gives each test a fresh kernel with two running probe modules. A test sends a command to one of
// them and compares the fields of the report that comes back, often with the other module as
// target or bystander.
class KernelModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in here makes GoogleTest skip the test body, so the tests can take a and b
    // as started.
    a = harness.StartProbeModule();
    b = harness.StartProbeModule();
    ASSERT_NE(a, kNoObject);
    ASSERT_NE(b, kNoObject);
  }

  probe::Report Run(OID module, probe::Command command, bool call = false) {
    auto report = harness.Command(module, command, call);
    // A missing report, whether the send was refused or the wait ran out, fails the test without
    // stopping it. The caller then gets a zeroed report, so its own checks may add failures that
    // only follow from this one.
    EXPECT_TRUE(report.has_value()) << "no report for op " << command.op;
    return report.value_or(probe::Report{});
  }

  // A SendForReply from the probe; the status its continuation got.
  OStatus CallAndWait(OID module, probe::Command command) {
    // -999 stands for "no answer yet". A refused send returns its own status without waiting; a
    // timeout fails the check and hands -999 back.
    OStatus outcome = -999;
    const OStatus sent = harness.kernel().SendForReply(
        harness.probe().self_, module, probe::kCommandEntry, &command, sizeof command,
        [&outcome](OStatus status, const uint8_t*, size_t) { outcome = status; });
    if (sent != kernel::kOK) return sent;
    EXPECT_TRUE(harness.RunUntil([&] { return outcome != -999; }));
    return outcome;
  }

  // Makes the module call the probe object on selector 7, which is not the report entry, so the
  // probe answers with {kPong, 0}. A good status therefore needs the module, the kernel and both
  // directions of the link. The call also leaves an entry in `others`.
  void ExpectStillServing(OID module) {
    const probe::Report report = Run(module, MakeCommand(probe::kCall, harness.probe().self_, 7));
    EXPECT_EQ(report.status, kernel::kOK) << "the kernel stopped serving module " << module;
  }

  // Copies the word out, so `bytes` need not be aligned for it. Index 2, for example, starts at
  // byte 8.
  uint32_t Word(const probe::Report& report, size_t index) {
    uint32_t word = 0;
    std::memcpy(&word, report.bytes + 4 * index, sizeof word);
    return word;
  }

  // Default arguments: an empty connection table, no further system objects, and real time rather
  // than fast mode.
  KernelHarness harness;
  OID a = kNoObject;
  OID b = kNoObject;
};

TEST_F(KernelModulesTest, CallBetweenModulesReturnsTheReplyAndKeepsThePresetBeyondIt) {
  // The ping reply is two words, the pong and the replier's object ID. The third word of the
  // report lies past that reply, so it must still hold what the caller had put there.
  const probe::Report report = Run(a, MakeCommand(probe::kCall, b, probe::kPingEntry));
  EXPECT_EQ(report.status, kernel::kOK);
  EXPECT_EQ(Word(report, 0), probe::kPong);
  EXPECT_EQ(Word(report, 1), b) << "GetMyObjectID from a static constructor gave the module's ID";
  EXPECT_EQ(Word(report, 2), 0xEEEEEEEEu) << "bytes the reply did not write keep the preset";
}

struct BadRequest {
  const char* what;
  probe::Op op;
  // When true, module b is the target and the `target` field is ignored; its 0 is only a filler
  // then.
  bool targetIsB;
  OID target;
  Selector selector;
  uint32_t size;
  OStatus expected;
};

TEST_F(KernelModulesTest, MalformedRequestsGetAnErrorAndTheKernelKeepsServing) {
  const BadRequest cases[] = {
      {"unknown object", probe::kCall, false, 0x7777, 4, 0, kernel::kErrorNoSuchObject},
      {"object 0", probe::kSend, false, 0, 4, 8, kernel::kErrorNoSuchObject},
      {"unknown selector", probe::kCall, true, 0, 99, 0, kernel::kErrorNoSuchEntry},
      {"negative selector", probe::kSend, true, 0, -1, 8, kernel::kErrorNoSuchEntry},
      {"message too large", probe::kSend, true, 0, probe::kPingEntry, 4097, kernel::kErrorTooLarge},
      {"call to itself", probe::kCallSelf, false, 0, probe::kPingEntry, 0,
       kernel::kErrorBadArgument},
  };
  // All cases go through the same module a, so a refusal that upset it or the kernel would show in
  // the next case. The sizes sit on both sides of the limit: 4097 bytes are refused here, 4096 are
  // accepted below.
  for (const BadRequest& bad : cases) {
    SCOPED_TRACE(bad.what);
    const probe::Report report =
        Run(a, MakeCommand(bad.op, bad.targetIsB ? b : bad.target, bad.selector, bad.size));
    EXPECT_EQ(report.status, bad.expected);
  }
  const probe::Report largest = Run(a, MakeCommand(probe::kSend, b, probe::kPingEntry, 4096));
  EXPECT_EQ(largest.status, kernel::kOK) << "a message of exactly the largest size goes";
  ExpectStillServing(a);
  ExpectStillServing(b);
}

// Init, Launch, Halt and Teardown from anyone but the kernel are refused at
// the sender and never reach the target.
TEST_F(KernelModulesTest, LifecycleMessagesReachAModuleOnlyFromTheKernel) {
  auto& kernel = harness.kernel();
  // Three 32-bit zeros, 12 bytes, are the same message that the harness sends in Lifecycle. The
  // shape of the message can therefore not be the reason for a refusal.
  const int32_t event[3] = {0, 0, 0};
  for (Selector selector = 0; selector <= 3; ++selector) {
    SCOPED_TRACE(selector);
    EXPECT_EQ(Run(a, MakeCommand(probe::kSend, b, selector, 12)).status, kernel::kErrorNotAllowed)
        << "Send from a module";
    EXPECT_EQ(Run(a, MakeCommand(probe::kCall, b, selector)).status, kernel::kErrorNotAllowed)
        << "Call from a module";
    EXPECT_EQ(Run(a, MakeCommand(probe::kCallSelf, 0, selector)).status, kernel::kErrorNotAllowed)
        << "Call from the module to itself";
    EXPECT_EQ(kernel.Send(harness.probe().self_, b, selector, event, sizeof event),
              kernel::kErrorNotAllowed)
        << "Send from a system object";
    // The refusal is the return value of SendForReply, so the continuation has nothing to do.
    EXPECT_EQ(kernel.SendForReply(harness.probe().self_, b, selector, event, sizeof event,
                                  [](OStatus, const uint8_t*, size_t) {}),
              kernel::kErrorNotAllowed)
        << "SendForReply from a system object";
  }
  // The count must be 0 after four selectors with four attempts each on b, and 1 after the
  // kernel's own Launch. The second reading shows that the counter works, without which the 0
  // would prove nothing.
  EXPECT_EQ(Run(b, MakeCommand(probe::kCountLifecycle, 0, 0)).value, 0u)
      << "a refused lifecycle message reached its target";
  EXPECT_EQ(harness.Lifecycle(b, 1), kernel::kOK) << "the kernel's own Launch is refused";
  EXPECT_EQ(Run(b, MakeCommand(probe::kCountLifecycle, 0, 0)).value, 1u);
  ExpectStillServing(a);
}

TEST_F(KernelModulesTest, ReplyWithoutAWaitingCallerIsRefused) {
  // One op is run in two ways. Delivered with Send it has no caller, so the reply reported in
  // `status` already fails. Delivered as a call, `status` belongs to the first reply and `status2`
  // to the second.
  const probe::Report sent = Run(a, MakeCommand(probe::kReplyTwice, 0, 0));
  EXPECT_EQ(sent.status, kernel::kErrorNoMessage) << "the message came with Send";

  const probe::Report called = Run(a, MakeCommand(probe::kReplyTwice, 0, 0), true);
  EXPECT_EQ(called.status, kernel::kOK);
  EXPECT_EQ(called.status2, kernel::kErrorNoMessage) << "the second reply has no caller";
  // Read without another wait: the test counts on the first reply having been handled before the
  // report that Run waited for.
  EXPECT_EQ(harness.lastCallStatus, kernel::kOK);
}

TEST_F(KernelModulesTest, EntryEndingWithoutReplyGivesTheCallerAnErrorAtOnce) {
  // The error has to come when the entry ends. A result of -999 would mean that the caller had
  // been left waiting until the timeout.
  EXPECT_EQ(CallAndWait(a, MakeCommand(probe::kEndWithoutReply, 0, 0)), kernel::kErrorNoReply);
  // Module to module: the ping payload is no command, so b's entry returns silently.
  const probe::Report report = Run(a, MakeCommand(probe::kCall, b, probe::kCommandEntry));
  EXPECT_EQ(report.status, kernel::kErrorNoReply);
}

TEST_F(KernelModulesTest, NestedExitEntryDoesNotEndTheEntryEarly) {
  const probe::Report report = Run(a, MakeCommand(probe::kExitEntryThenReply, 0, 0, 0, 9), true);
  EXPECT_EQ(report.value, static_cast<uint32_t>(kernel::kOK)) << "ExitEntry inside the entry";
  EXPECT_EQ(report.status, kernel::kOK)
      << "Reply after two ExitEntry calls still reaches the caller";
  // The reply may still be under way when the report is in, so the loop runs on until the
  // continuation has replaced the -999 set by Command. The same continuation fills lastCallReply,
  // which is why its size is checked only after this.
  ASSERT_TRUE(harness.RunUntil([&] { return harness.lastCallStatus != -999; }));
  EXPECT_EQ(harness.lastCallStatus, kernel::kOK);
  ASSERT_EQ(harness.lastCallReply.size(), 8u);
}

TEST_F(KernelModulesTest, SendForReplyAndReceiveReplyWorkAsASplitCall) {
  // `status` belongs to the sending half and `status2` to the receiving half. The reply is the one
  // a plain call to the ping entry gets: two words, hence size 8.
  const probe::Report report = Run(a, MakeCommand(probe::kSendForReply, b, probe::kPingEntry));
  EXPECT_EQ(report.status, kernel::kOK);
  EXPECT_EQ(report.status2, kernel::kOK);
  EXPECT_EQ(report.value, 0u) << "the record's status word reads 0 after success";
  EXPECT_EQ(report.size, 8u);
  EXPECT_EQ(Word(report, 0), probe::kPong);
  EXPECT_EQ(Word(report, 1), b);

  const probe::Report unknown = Run(a, MakeCommand(probe::kReceiveUnknown, 0, 0));
  EXPECT_EQ(unknown.status2, kernel::kErrorNoHandle);
}

TEST_F(KernelModulesTest, RegionIsAttachedOnlyWhenItsCreatorAllowedIt) {
  // For this op `size` is the length of the region, `value` the byte that b later finds at its
  // start, and `flag` whether others may attach: here 64 bytes, 0x5A, closed.
  const probe::Report closed = Run(a, MakeCommand(probe::kNewRegion, 0, 0, 64, 0x5A, 0));
  ASSERT_EQ(closed.status, kernel::kOK);
  EXPECT_NE(closed.value, 0u);
  EXPECT_EQ(Run(b, MakeCommand(probe::kAttach, 0, 0, 0, closed.value)).status,
            kernel::kErrorNotAllowed);
  // 0 and 9999 name no region, and the error must differ from the one for a region that exists but
  // is closed.
  EXPECT_EQ(Run(b, MakeCommand(probe::kAttach, 0, 0, 0, 0)).status, kernel::kErrorNoRegion);
  EXPECT_EQ(Run(b, MakeCommand(probe::kAttach, 0, 0, 0, 9999)).status, kernel::kErrorNoRegion);

  const probe::Report open = Run(a, MakeCommand(probe::kNewRegion, 0, 0, 64, 0x5A, 1));
  ASSERT_EQ(open.status, kernel::kOK);
  EXPECT_EQ(open.status2, kernel::kOK);
  EXPECT_NE(open.value, closed.value) << "region IDs are never reused";
  const probe::Report attached = Run(b, MakeCommand(probe::kAttach, 0, 0, 0, open.value));
  EXPECT_EQ(attached.status, kernel::kOK);
  EXPECT_EQ(attached.bytes[0], 0x5A) << "b sees what a wrote";
  EXPECT_EQ(attached.address2, attached.address) << "a process maps a region once";
}

TEST_F(KernelModulesTest, RegionIsSharedAndOnlyItsOwnerDeletesIt) {
  const probe::Report region = Run(a, MakeCommand(probe::kNewRegion, 0, 0, 4096, 1, 1));
  ASSERT_EQ(region.status, kernel::kOK);
  const RegionID id = region.value;
  // b writes 0x33 over a region made with the value 1. When a reads 0x33 afterwards, it cannot be
  // looking at what it wrote itself.
  ASSERT_EQ(Run(b, MakeCommand(probe::kWriteRegion, 0, 0, 0, id, 0x33)).status, kernel::kOK);
  const probe::Report own = Run(a, MakeCommand(probe::kAttach, 0, 0, 0, id));
  EXPECT_EQ(own.address, region.address) << "the owner's attach gives its own mapping";
  EXPECT_EQ(own.bytes[0], 0x33) << "a sees what b wrote: one memory";

  const probe::Report first = Run(b, MakeCommand(probe::kAttach, 0, 0, 0, id));
  // One detach gives up b's hold. The second is refused as not allowed rather than as an unknown
  // region, because the region still exists.
  EXPECT_EQ(Run(b, MakeCommand(probe::kDetach, 0, 0, 0, id)).status, kernel::kOK);
  EXPECT_EQ(Run(b, MakeCommand(probe::kDetach, 0, 0, 0, id)).status, kernel::kErrorNotAllowed);
  // This attach also makes b a holder again at the time of the deletion, which the detach loop at
  // the end relies on.
  const probe::Report again = Run(b, MakeCommand(probe::kAttach, 0, 0, 0, id));
  EXPECT_EQ(again.address, first.address) << "attaching after detaching gives the same address";

  // b tries first, while the region exists, so it is refused for not being the owner. After a's
  // delete the same ID gives kErrorNoRegion, to its former owner as well.
  EXPECT_EQ(Run(b, MakeCommand(probe::kDelete, 0, 0, 0, id)).status, kernel::kErrorNotAllowed);
  EXPECT_EQ(Run(a, MakeCommand(probe::kDelete, 0, 0, 0, id)).status, kernel::kOK);
  EXPECT_EQ(Run(a, MakeCommand(probe::kDelete, 0, 0, 0, id)).status, kernel::kErrorNoRegion);
  EXPECT_EQ(Run(b, MakeCommand(probe::kAttach, 0, 0, 0, id)).status, kernel::kErrorNoRegion);
  // Those that held it may still give it up, once (a module's registry detaches
  // every region it recorded at its end, its own deleted ones included).
  for (OID holder : {a, b}) {
    // Deleting ended the region but not the holds on it. The first detach of each holder still
    // succeeds; the second finds nothing and now gets kErrorNoRegion, where it was
    // kErrorNotAllowed before the deletion.
    EXPECT_EQ(Run(holder, MakeCommand(probe::kDetach, 0, 0, 0, id)).status, kernel::kOK);
    EXPECT_EQ(Run(holder, MakeCommand(probe::kDetach, 0, 0, 0, id)).status, kernel::kErrorNoRegion);
  }
}

TEST_F(KernelModulesTest, EveryMessageArrivesZeroFilledPastItsBytes) {
  // A message of the largest size, 0xFF throughout except for the command at its front, which the
  // entry needs. It puts non-zero bytes where the next, shorter message has to read as zero;
  // without it a zero tail would prove little.
  std::vector<uint8_t> full(kernel::kMaxMessageSize, 0xFF);
  probe::Command fill = MakeCommand(probe::kFill, 0, 0);
  std::memcpy(full.data(), &fill, sizeof fill);
  ASSERT_EQ(harness.kernel().Send(harness.probe().self_, a, probe::kCommandEntry, full.data(),
                                  full.size()),
            kernel::kOK);
  // The size handed over is the length of a Command, which is where the sent bytes end and the
  // zeros have to begin.
  const probe::Report report = Run(a, MakeCommand(probe::kZeroCheck, 0, 0, sizeof(probe::Command)));
  EXPECT_EQ(report.value, 0u) << "bytes of the earlier, larger message showed through";
}

TEST_F(KernelModulesTest, AnObjectRunsOneEntryAtATimeAndQueuesTheRest) {
  const probe::Command sleep = MakeCommand(probe::kSleepThenReply, 0, 0, 0, 150);
  const probe::Command find = MakeCommand(probe::kFindObject, 0, 0, 0, 0, 0, probe::kProbeName);
  auto& kernel = harness.kernel();
  // Both messages are sent before the loop runs again, so the second has to wait behind the
  // sleeping entry.
  ASSERT_EQ(kernel.Send(harness.probe().self_, a, probe::kCommandEntry, &sleep, sizeof sleep),
            kernel::kOK);
  ASSERT_EQ(kernel.Send(harness.probe().self_, a, probe::kCommandEntry, &find, sizeof find),
            kernel::kOK);
  // SetUp runs no commands, so the count starts at 0 and the two reports stand in the order in
  // which the entries made them.
  ASSERT_TRUE(harness.RunUntil([&] { return harness.probe().reports.size() == 2; }));
  EXPECT_EQ(harness.probe().reports[0].op, probe::kSleepThenReply);
  EXPECT_EQ(harness.probe().reports[1].op, probe::kFindObject) << "the second waited its turn";
  EXPECT_EQ(harness.probe().reports[1].status, kernel::kOK);
  EXPECT_EQ(harness.probe().reports[1].value, harness.probe().self_);
  // A name that no object has must fail, which shows that the look-up above did not succeed for
  // just any name.
  const probe::Report missing =
      Run(a, MakeCommand(probe::kFindObject, 0, 0, 0, 0, 0, "ONoSuchObject"));
  EXPECT_EQ(missing.status, kernel::kErrorNotFound);
}

TEST_F(KernelModulesTest, ModuleKilledMidCallFailsItsCallersAndTheRestKeepsRunning) {
  // a calls into b's command entry, where b sleeps; b dies meanwhile.
  const probe::Command call = MakeCommand(probe::kCall, b, probe::kCommandEntry, 0, 0, 10000);
  ASSERT_EQ(
      harness.kernel().Send(harness.probe().self_, a, probe::kCommandEntry, &call, sizeof call),
      kernel::kOK);
  // The kill has to hit b inside its entry. Without this wait b could die before a's call had
  // reached it, and the test would take another path.
  ASSERT_TRUE(harness.RunUntil([&] { return harness.kernel().ModuleInEntry(b); }));
  OStatus queuedOutcome = -999;
  const probe::Command queued = MakeCommand(probe::kReplyTwice, 0, 0);
  // Sent while b is busy, so it stays in the queue. Its continuation writes to queuedOutcome by
  // reference, and b's death has to complete this request as well as the call that is running.
  ASSERT_EQ(harness.kernel().SendForReply(
                harness.probe().self_, b, probe::kCommandEntry, &queued, sizeof queued,
                [&](OStatus status, const uint8_t*, size_t) { queuedOutcome = status; }),
            kernel::kOK);
  (void)harness.RunUntil([] { return false; }, 50);
  // The condition above never holds, so the loop ran for the full 50 ms. A message let through too
  // early would have had that time to change the outcome.
  EXPECT_EQ(queuedOutcome, -999) << "b is busy: the message waits in its queue";
  ASSERT_EQ(kill(harness.PidOf(b), SIGKILL), 0);

  // The first report is a's: it is sent once the broken call has come back with an error.
  ASSERT_TRUE(harness.RunUntil([&] { return !harness.probe().reports.empty(); }));
  EXPECT_EQ(harness.probe().reports[0].status, kernel::kErrorPeerDied);
  ASSERT_TRUE(harness.RunUntil([&] { return queuedOutcome != -999; }));
  EXPECT_EQ(queuedOutcome, kernel::kErrorPeerDied) << "messages queued for b are dropped";
  EXPECT_TRUE(harness.RunUntil([&] {
    return std::find(harness.probe().gone.begin(), harness.probe().gone.end(), b) !=
           harness.probe().gone.end();
  })) << "system objects hear that b is gone";
  // Once b is gone, a send fails at the sender at once instead of being accepted and dropped
  // later.
  EXPECT_EQ(
      harness.kernel().Send(harness.probe().self_, b, probe::kCommandEntry, &queued, sizeof queued),
      kernel::kErrorNoSuchObject);
  ExpectStillServing(a);
}

TEST_F(KernelModulesTest, ModuleThatAbortsOrBreaksTheLinkIsDroppedAlone) {
  // Each op gets a new victim. a and b stay bystanders throughout and are checked after all three
  // have ended.
  for (probe::Op op : {probe::kAbort, probe::kGarbage, probe::kKillSelf}) {
    SCOPED_TRACE(op);
    const OID victim = harness.StartProbeModule();
    ASSERT_NE(victim, kNoObject);
    OStatus outcome = -999;
    const probe::Command command = MakeCommand(op, 0, 0);
    // The op travels as a request with a waiting caller, so the module's end shows up as a status
    // in the continuation and the test need not watch the process.
    ASSERT_EQ(harness.kernel().SendForReply(
                  harness.probe().self_, victim, probe::kCommandEntry, &command, sizeof command,
                  [&](OStatus status, const uint8_t*, size_t) { outcome = status; }),
              kernel::kOK);
    ASSERT_TRUE(harness.RunUntil([&] { return outcome != -999; }));
    EXPECT_EQ(outcome, kernel::kErrorPeerDied);
    // The list is read without running the loop again: the victim must be off it by the time its
    // callers hear of the death.
    const auto live = harness.kernel().LiveModules();
    EXPECT_EQ(std::find(live.begin(), live.end(), victim), live.end());
  }
  ExpectStillServing(a);
  ExpectStillServing(b);
}

TEST_F(KernelModulesTest, ModuleGetsOnlyItsLinkAndTheStandardDescriptors) {
  // Held open across the start of the module. If the kernel passed its own descriptors on, the
  // module would count at least five instead of four.
  const int leaked = open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
  ASSERT_GE(leaked, 0);
  const OID fresh = harness.StartProbeModule();
  close(leaked);
  ASSERT_NE(fresh, kNoObject);
  EXPECT_EQ(Run(fresh, MakeCommand(probe::kCountDescriptors, 0, 0)).value, 4u)
      << "stdin, stdout, stderr and the kernel link";
}

// A Send to a system object is checked by the runtime, which then does not
// wait for the kernel (in fast mode it goes with the module's next packet); a
// module must see the statuses the kernel gives, and the messages must arrive
// in the order they were sent.
probe::Command SendSeries(OID target, Selector selector, const std::vector<uint32_t>& sizes) {
  // The number of sizes travels in `value`, the sizes themselves in the text field at four bytes
  // each. They have to fit there; the nine sizes used below take 36 bytes.
  probe::Command command =
      MakeCommand(probe::kSendSeries, target, selector, 0, static_cast<uint32_t>(sizes.size()));
  std::memcpy(command.text, sizes.data(), sizes.size() * sizeof(uint32_t));
  return command;
}

TEST(KernelSendTest, SendsToASystemObjectOrAModuleGiveTheKernelsStatusesInOrder) {
  // Matched with `expected` by position. Positions 1, 3 and 7 are refused (4097 bytes, no message,
  // 4098 bytes), which leaves the six sizes in `arrived`. A size of 0 is valid and differs from
  // having no message. Refusals between good sends show that the later ones still go out in order.
  const std::vector<uint32_t> sizes = {8, 4097, 0, probe::kNullMessage, 4096, 8, 16, 4098, 8};
  const OStatus expected[] = {kernel::kOK, kernel::kErrorTooLarge,
                              kernel::kOK, kernel::kErrorBadArgument,
                              kernel::kOK, kernel::kOK,
                              kernel::kOK, kernel::kErrorTooLarge,
                              kernel::kOK};
  const std::vector<size_t> arrived = {8, 0, 4096, 8, 16, 8};
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast mode" : "real time");
    KernelHarness harness("", {}, fast);
    const OID a = harness.StartProbeModule();
    const OID b = harness.StartProbeModule();
    ASSERT_NE(a, kNoObject);
    ASSERT_NE(b, kNoObject);
    constexpr Selector kAnySelector = 77;      // a system object has no entry table
    for (int round = 0; round < 2; ++round) {  // the second: the runtime knows the target
      for (const OID target : {harness.probe().self_, b}) {
        const Selector selector = target == b ? probe::kPingEntry : kAnySelector;
        // `others` keeps growing over the rounds, so only what is added from this index on is
        // compared.
        const size_t before = harness.probe().others.size();
        // The report carries the statuses, so it is sent after the whole series. Once it is here,
        // the sends before it must be in `others` too.
        auto report = harness.Command(a, SendSeries(target, selector, sizes));
        ASSERT_TRUE(report.has_value());
        for (size_t i = 0; i < sizes.size(); ++i) {
          OStatus status = 0;
          // Statuses are packed as 32-bit words in the order of the sends: that of send 7 starts
          // at byte 28.
          std::memcpy(&status, report->bytes + 4 * i, sizeof status);
          EXPECT_EQ(status, expected[i]) << "Send " << i << " to " << target;
        }
        // The probe object records what reaches it; sends to b are judged by their statuses alone.
        if (target != b) {
          std::vector<size_t> got;
          for (size_t i = before; i < harness.probe().others.size(); ++i) {
            got.push_back(harness.probe().others[i].size);
          }
          EXPECT_EQ(got, arrived) << "what reached the system object, in order";
        }
      }
    }
    // The statuses only a module target can give stay the kernel's.
    auto unknown = harness.Command(a, MakeCommand(probe::kSend, 0x7777, probe::kPingEntry, 8));
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->status, kernel::kErrorNoSuchObject);
    ASSERT_EQ(kill(harness.PidOf(b), SIGKILL), 0);
    // Two modules were started, so one left means that the kernel has noticed b's end. A send
    // before that could still find b on its list.
    ASSERT_TRUE(harness.RunUntil([&] { return harness.kernel().LiveModules().size() == 1; }));
    auto dead = harness.Command(a, MakeCommand(probe::kSend, b, probe::kPingEntry, 8));
    ASSERT_TRUE(dead.has_value());
    EXPECT_EQ(dead->status, kernel::kErrorNoSuchObject) << "Send to a module that has died";
  }
}

// Whether the process `pid` has ended within `timeoutMs`, without reaping it:
// the kernel under test has not seen the end yet.
bool EndsWithin(pid_t pid, int timeoutMs) {
  // A pidfd becomes readable when the process terminates, even while it is a zombie. poll
  // therefore sees the end and leaves the exit status for the kernel under test to collect.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) return false;
  pollfd ended{process, POLLIN, 0};
  // poll gives 0 on a timeout and -1 on an error; both count as not ended.
  const bool done = poll(&ended, 1, timeoutMs) == 1;
  close(process);
  return done;
}

// The last Send of a module may still be unread when its process has ended
// and the kernel reaps it. Where the farewell waits for no answer, that order
// is made certain: the test waits for the end before the kernel runs again.
TEST(KernelSendTest, ASendMadeInStaticDestructionAfterQuitArrives) {
  struct Case {
    const char* what;
    bool fast;
    bool looksUp;  // the farewell makes a request first, which the kernel answers
  };
  const Case cases[] = {{"real time, read after the end", false, false},
                        {"fast mode, read after the end", true, false},
                        {"real time, a request before it", false, true},
                        {"fast mode, a request before it", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KernelHarness harness("", {}, c.fast);
    const OID module = harness.StartProbeModule();
    ASSERT_NE(module, kNoObject);
    // A first report teaches the runtime that the probe object takes every
    // Send, and where it is.
    const probe::Op first = c.looksUp ? probe::kFarewellLooksUp : probe::kCountLifecycle;
    ASSERT_TRUE(harness.Command(module, MakeCommand(first)).has_value());
    // The report can arrive before the entry that sent it has returned. Waiting until the module
    // is idle keeps that entry apart from Quit.
    ASSERT_TRUE(harness.RunUntil([&] { return !harness.kernel().ModuleInEntry(module); }));
    // Asked for before Quit, while the kernel still has the module.
    const pid_t pid = harness.PidOf(module);
    harness.kernel().QuitModules();
    // Without a request in its farewell the module can end by itself: one Dispatch sends Quit,
    // then the kernel stands still until the process is gone, so the last send is read after the
    // end. With a request the module needs the kernel's answer to go on, and standing still would
    // block it, so the loop simply runs.
    if (!c.looksUp) {
      harness.kernel().Dispatch();  // Quit goes out
      ASSERT_TRUE(EndsWithin(pid, 10000)) << "the module did not end after Quit";
    }
    ASSERT_TRUE(harness.RunUntil([&] { return harness.kernel().LiveModules().empty(); }));
    ASSERT_FALSE(harness.probe().reports.empty());
    // The command above already left a report, so the farewell has to be the last one in the list.
    EXPECT_EQ(harness.probe().reports.back().op, probe::kFarewell);
    EXPECT_EQ(harness.probe().reports.back().value, c.looksUp ? 1u : 0u);
  }
}

TEST_F(KernelModulesTest, SendToAModuleWithAFullQueueIsRefusedAndASystemObjectNever) {
  // Keeps b inside an entry, so that nothing leaves its queue while a fills it. The sleep has to
  // outlast a's sends.
  const probe::Command sleep = MakeCommand(probe::kSleepThenReply, 0, 0, 0, 3000);
  ASSERT_EQ(
      harness.kernel().Send(harness.probe().self_, b, probe::kCommandEntry, &sleep, sizeof sleep),
      kernel::kOK);
  // Two above the limit, so that one send follows an earlier refusal. With a limit of 100, say,
  // 102 sends would have to give a `value` of 100 and end with kErrorNoMemory.
  const uint32_t count = static_cast<uint32_t>(platform::Router::kMaxQueuedMessages) + 2;
  ::testing::internal::CaptureStderr();
  const probe::Report full = Run(a, MakeCommand(probe::kSendMany, b, probe::kPingEntry, 8, count));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(full.value, platform::Router::kMaxQueuedMessages) << "accepted while b was busy";
  EXPECT_EQ(full.status, kernel::kErrorNoMemory);
  // Two refusals, one line, naming the module that does not take its messages.
  const std::string line = "messages waiting, as many as a module may have; senders are refused";
  const size_t first = said.find(line);
  EXPECT_NE(first, std::string::npos) << said;
  // Searching on from one past the first match finds a second copy of the line if there is one.
  EXPECT_EQ(said.find(line, first + 1), std::string::npos) << said;
  EXPECT_NE(said.find("kineta: module probe_module (oid "), std::string::npos) << said;
  const probe::Report system =
      Run(a, MakeCommand(probe::kSendMany, harness.probe().self_, 77, 8, count));
  // The same number of sends, none of them refused: the limit applies to the queue of a module,
  // not to the probe object.
  EXPECT_EQ(system.value, count);
  EXPECT_EQ(system.status, kernel::kOK);
}

// Fast mode: whatever order messages arrive in, one module runs at a time,
// the first in start order first.
TEST(KernelFastModeTest, ModulesRunOneAtATimeInStartOrder) {
  KernelHarness harness("", {}, /*fast=*/true);
  const OID first = harness.StartProbeModule();
  const OID second = harness.StartProbeModule();
  ASSERT_NE(first, kNoObject);
  ASSERT_NE(second, kNoObject);
  const probe::Command sleep = MakeCommand(probe::kSleepThenReply, 0, 0, 0, 60);
  auto& kernel = harness.kernel();
  // Sent against the start order and before the loop runs, so both messages are waiting when the
  // kernel picks. Going by arrival it would run `second` first.
  for (OID module : {second, first}) {
    ASSERT_EQ(
        kernel.Send(harness.probe().self_, module, probe::kCommandEntry, &sleep, sizeof sleep),
        kernel::kOK);
  }
  ASSERT_TRUE(harness.RunUntil([&] { return harness.probe().reports.size() == 2; }));
  const probe::Report& a = harness.probe().reports[0];
  const probe::Report& b = harness.probe().reports[1];
  // For this op the two address fields are read as the start and the end of the entry. The first
  // entry must end no later than the second begins; equal values pass.
  EXPECT_LE(a.address2, b.address) << "the two entries overlapped";
  EXPECT_EQ(a.value, first) << "the first started module runs first, though its message came last";
  EXPECT_EQ(b.value, second);
}

// Packets a module could write on its link without the runtime. Either the
// kernel answers with an error or it drops the module; it never trusts them.
struct RawPacket {
  const char* what;
  std::vector<uint8_t> bytes;
  bool dropped;  // else answered with `status`
  OStatus status = 0;
};

template <typename Record>
std::vector<uint8_t> BytesOf(const Record& record, size_t extra = 0) {
  // The record goes out as it lies in memory, so it has to be trivially copyable. Length fields
  // inside it are not adjusted: one that claims 100 bytes to follow keeps that claim with nothing
  // behind it.
  std::vector<uint8_t> bytes(sizeof record + extra, 0);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

// Packets with a wrong length or kind end the module, and so does a posted Send that would need an
// error answer. Packets that are well formed but carry a bad value are answered with
// kErrorBadArgument, and the module lives on.
std::vector<RawPacket> RawPackets() {
  using module_link::Kind;
  module_link::MessageRequest call{{Kind::kCall, 0}, 0x101, 5, 100, 16};  // says 100 bytes follow
  module_link::ConsoleRequest write{{Kind::kConsoleWrite, 0}, 1, 30};     // says 30 bytes follow
  module_link::ConsoleRequest badChannel{{Kind::kConsoleWrite, 0}, 7, 0};
  module_link::RegionRequest attach{{Kind::kAttach, 0}, 0, 1, 7};  // mode 7
  // 2 to the 40th is 1,099,511,627,776 bytes. The 64-bit type has to be there before the shift, as
  // a 32-bit 1 cannot be shifted by 40.
  module_link::RegionRequest huge{{Kind::kNewRegion, 0}, uint64_t{1} << 40, 0, 2};
  // The module registered its table when it started, so even this empty one counts as a second.
  module_link::EntryTableRequest again{{Kind::kRegisterEntryTable, 0}, 0, 0};
  module_link::FindObjectRequest unterminated{{Kind::kFindObject, 0}, {}};
  // Fills the name to its last byte, so a reader that looked for the terminating zero would run
  // past the field.
  std::memset(unterminated.name, 'x', sizeof unterminated.name);
  module_link::Header unknown{static_cast<Kind>(999), 0};
  // A posted Send has no answer, so only a target that cannot refuse it may get one.
  module_link::MessageRequest posted{{Kind::kPostedSend, 0}, 0x7777, 5, 0, 0};
  return {
      {"shorter than a header", {1, 2, 3}, true},
      {"unknown kind", BytesOf(unknown), true},
      {"message bytes missing", BytesOf(call), true},
      {"posted Send to an object that could refuse it", BytesOf(posted), true},
      {"console text missing", BytesOf(write), true},
      {"console channel unknown", BytesOf(badChannel), false, kernel::kErrorBadArgument},
      {"attach mode unknown", BytesOf(attach), false, kernel::kErrorBadArgument},
      {"region of a terabyte", BytesOf(huge), false, kernel::kErrorBadArgument},
      {"entry table twice", BytesOf(again), false, kernel::kErrorBadArgument},
      {"name without terminator", BytesOf(unterminated), false, kernel::kErrorBadArgument},
  };
}

TEST_F(KernelModulesTest, RawPacketsAreAnsweredWithAnErrorOrTheModuleIsDropped) {
  for (const RawPacket& packet : RawPackets()) {
    SCOPED_TRACE(packet.what);
    // A new module for each packet, since some of them end the module that sends them.
    const OID module = harness.StartProbeModule();
    ASSERT_NE(module, kNoObject);
    probe::Command command = MakeCommand(probe::kRawPacket, 0, 0);
    ASSERT_LE(packet.bytes.size(), sizeof command.text);
    // The packet rides in the text field with its length in `size`. It may contain zero bytes, so
    // it is copied by length and not through MakeCommand, whose string copy stops at the first
    // zero.
    command.size = static_cast<uint32_t>(packet.bytes.size());
    std::memcpy(command.text, packet.bytes.data(), packet.bytes.size());
    const size_t before = harness.probe().reports.size();
    ASSERT_EQ(harness.kernel().Send(harness.probe().self_, module, probe::kCommandEntry, &command,
                                    sizeof command),
              kernel::kOK);
    auto live = [&] {
      const auto modules = harness.kernel().LiveModules();
      return std::find(modules.begin(), modules.end(), module) != modules.end();
    };
    // Either outcome ends the wait. With the report alone, a module dropped before it could report
    // would cost the full timeout and fail the assertion.
    ASSERT_TRUE(
        harness.RunUntil([&] { return harness.probe().reports.size() > before || !live(); }));
    // A report may have come in before the drop, so leaving the live list is waited for on its
    // own.
    if (packet.dropped) {
      EXPECT_TRUE(harness.RunUntil([&] { return !live(); })) << "the module was not dropped";
    } else {
      ASSERT_GT(harness.probe().reports.size(), before) << "the module was dropped";
      EXPECT_EQ(harness.probe().reports.back().value, 1u) << "no answer came";
      EXPECT_EQ(harness.probe().reports.back().status, packet.status);
    }
  }
  ExpectStillServing(a);
  ExpectStillServing(b);
}

// A packet of no bytes is not the end of the link: the module is dropped for
// what it sent, and that is what the line says, not how the kernel ended it.
TEST_F(KernelModulesTest, EmptyPacketDropsTheModuleWithALineThatSaysSo) {
  // Set up before the module starts, so that what the kernel says of it from the beginning goes to
  // the file.
  StderrCapture captured;
  const OID module = harness.StartProbeModule();
  ASSERT_NE(module, kNoObject);
  // Taken with the new module running, so a lower count later means that a process has been
  // reaped.
  const size_t unreaped = harness.kernel().UnreapedModules();
  probe::Command command = MakeCommand(probe::kRawPacket, 0, 0);
  command.size = 0;
  ASSERT_EQ(harness.kernel().Send(harness.probe().self_, module, probe::kCommandEntry, &command,
                                  sizeof command),
            kernel::kOK);
  // Waits for the reaping and not just for the drop. The reaper has then had its chance to write a
  // line, and only after that does the absence of "killed by signal" below mean something.
  ASSERT_TRUE(harness.RunUntil([&] {
    harness.kernel().ReapChildren();
    return harness.kernel().UnreapedModules() < unreaped;
  }));
  const std::string text = captured.Text();
  EXPECT_NE(text.find("sent an empty packet: ended"), std::string::npos) << text;
  EXPECT_EQ(text.find("killed by signal"), std::string::npos) << text;
  ExpectStillServing(a);
}

}  // namespace
}  // namespace platform_test
