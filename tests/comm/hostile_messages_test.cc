// Messages from faulty or hostile peers: random words behind every type the
// handlers serve. Whatever the counts and sizes say, no handler reads or writes
// outside the delivered buffer (the sanitizers watch) and the ends keep working.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "comm/observer.h"
#include "comm/subject.h"
#include "host/testing/fake_kernel.h"
#include "tests/comm/channel_ends_fixture.h"
#include "tests/comm/channel_object.h"
#include "tests/comm/raw_messages.h"

namespace {

class HostileMessagesTest : public ChannelEndsTest {
 protected:
  void SetUp() override {
    ChannelEndsTest::SetUp();
    ASSERT_EQ(MakeSubject(), 0);
    ASSERT_EQ(MakeObserver(), 0);
    peer = k.AddAnonymousObject();
    k.ReplyWith(peer, 4, raw::ControlReply(0, {peer, 5}, 4));
    k.Deliver(kConnectSelector, raw::Connect(0, {peer, 4}), k.AddObject("OServiceManager"));
    k.Deliver(kControlSelector, raw::Control(AddObserver, {peer, 7}), peer);
    region = k.CreatePeerRegion(peer, 4096);
  }

  // Random words with a chosen type; small values are likely, so counts and
  // kinds hit their limits and the one real region is named now and then.
  fake::Bytes Garbage(uint32_t type, size_t words) {
    fake::Bytes bytes(4 * words, 0);
    for (size_t i = 0; i < words; ++i) {
      const uint32_t pick = random() % 4;
      const uint32_t value = pick == 0   ? static_cast<uint32_t>(random())
                             : pick == 1 ? random() % 40
                             : pick == 2 ? region
                                         : 0xFFFFFFFFu - random() % 4;
      fake::PutU32(bytes, 4 * i, value);
    }
    fake::PutU32(bytes, 0, type);
    return bytes;
  }

  OID peer = 0;
  RegionID region = 0;
  std::mt19937 engine{20261223};
  uint32_t random() { return static_cast<uint32_t>(engine()); }
};

TEST_F(HostileMessagesTest, RandomFieldsBehindEveryServedTypeAreHandledWithinTheBuffer) {
  struct Target {
    Selector selector;
    uint32_t type;
  };
  const Target targets[] = {
      {kControlSelector, 12}, {kControlSelector, 256}, {kReadySelector, 261}, {kReadySelector, 14},
      {kReadySelector, 258},  {kNotifySelector, 262},  {kNotifySelector, 15}, {kConnectSelector, 6},
  };
  size_t attached = 0;  // the storm did reach a real region now and then
  size_t readyBytes = 0;
  for (int round = 0; round < 400; ++round) {
    for (const Target& target : targets) {
      const size_t words = 1 + random() % 80;
      fake::Bytes message = Garbage(target.type, words);
      if (target.selector == kNotifySelector && random() % 4 != 0) {
        fake::PutU32(message, 4, peer);  // mostly from the attached subject
        fake::PutU32(message, 8, 5);
      }
      if (target.selector == kConnectSelector) {
        // Keep the subject the test attached; any other action is fair game.
        fake::PutU32(message, 4, 2 + random() % 5);
      }
      k.Deliver(target.selector, message, peer);
    }
    (void)observer->SendReady(ReadyOn);
    attached += k.CountOf(fake::Slot::AttachMemoryRegion);
    (void)k.TakeConsoleOutput();
    k.ClearCalls();
  }
  for (const auto& ready : k.MessagesTo(peer, 5)) {
    readyBytes = std::max(readyBytes, ready.bytes.size());
  }
  EXPECT_GT(attached, 0u);
  EXPECT_GT(readyBytes, 20u);  // handles came back,
  EXPECT_LE(readyBytes, 72u);  // never more than 13 at a time
  // Both ends still work: a notification goes out and the observer still answers.
  (void)subject->DropPending();
  k.Deliver(kReadySelector, raw::Ready(ReadyOn, {peer, 7}), peer);
  EXPECT_GE(subject->ObserverCount(), 1u);
  EXPECT_EQ(observer->SendReady(ReadyOn, ServiceEntry{peer, 5}), 0);
}

}  // namespace
