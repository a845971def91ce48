// Both ends of a channel in this one object: the control messages go through
// the loop-back, notifications and ready messages through the kernel to the
// object's own entries.

#include <gtest/gtest.h>

#include <cstring>

#include "comm/observer.h"
#include "comm/pending_call.h"
#include "comm/subject.h"
#include "host/testing/fake_kernel.h"
#include "shm/shm_ptr.h"
#include "tests/comm/channel_ends_fixture.h"
#include "tests/comm/channel_object.h"
#include "tests/comm/raw_messages.h"

namespace {

class LoopBackTest : public ChannelEndsTest {
 protected:
  void SetUp() override {
    ChannelEndsTest::SetUp();
    ASSERT_EQ(MakeSubject(), 0);
    ASSERT_EQ(MakeObserver(), 0);
    serviceManager = k.AddObject("OServiceManager");
  }

  void Connect(int32_t action) {
    k.Deliver(kConnectSelector, raw::Connect(action, {kSelf, kControlSelector}, "self"),
              serviceManager);
  }

  OID serviceManager = 0;
};

TEST_F(LoopBackTest, ObserverAttachesToItsOwnSubjectWithoutTheKernel) {
  Connect(0);
  EXPECT_EQ(k.CountOf(fake::Slot::SendForReply), 0u);
  ASSERT_EQ(k.Replies().size(), 1u);  // only the service manager's status reply
  EXPECT_EQ(k.Replies()[0], fake::Words({2, 0}));
  EXPECT_EQ(channelObject.controlResults, std::vector<OStatus>{0});
  EXPECT_EQ(subject->ObserverCount(), 1u);
  ASSERT_NE(subject->FindRecord(ServiceEntry{kSelf, kNotifySelector}), nullptr);
  ASSERT_NE(observer->FindSubject(ServiceEntry{kSelf, kReadySelector}), nullptr);
  EXPECT_EQ(observer->FindSubject(ServiceEntry{kSelf, kReadySelector})->protocol, kProtocol22);
  EXPECT_TRUE(pendingCalls.empty());
  EXPECT_EQ(k.ExitEntryCount(), 1);  // the connect entry's; the control stub returned

  Connect(1);
  EXPECT_EQ(subject->ObserverCount(), 0u);
  EXPECT_EQ(observer->SubjectCount(), 0u);
  EXPECT_TRUE(pendingCalls.empty());
}

TEST_F(LoopBackTest, DataMakesTheWholeRoundTripAndItsUnitComesBack) {
  Connect(0);
  ASSERT_EQ(observer->SendReady(ReadyOn), 0);
  k.DeliverPending();
  ASSERT_EQ(subject->ReadyObserverCount(), 1);

  channelObject.onNotify = [](ChannelObject& self, NotifyInfo&) {
    (void)self.observer->SendReady(ReadyOn);  // the application is done with it
  };
  OShmPtr<char> data;
  data.Allocate(16);
  ASSERT_NE(data.GetBase(), nullptr);
  std::strcpy(data.GetBase(), "loop");
  ASSERT_EQ(subject->SetData(data), 0);
  ASSERT_EQ(subject->NotifyAll(), 0);
  EXPECT_EQ(data.GetRegion()->GetReferenceCount(), 2);
  k.DeliverPending();

  ASSERT_EQ(channelObject.notifyEvents.size(), 1u);
  const NotifyInfo& info = channelObject.notifyEvents[0];
  EXPECT_EQ(info.itemCount, 1);
  EXPECT_EQ(info.subject.oid, kSelf);
  ASSERT_EQ(channelObject.readyResults, (std::vector<OStatus>{0, 0}));
  EXPECT_EQ(data.GetRegion()->GetReferenceCount(), 1);  // returned through the ready
  EXPECT_EQ(subject->ReadyObserverCount(), 1);
  EXPECT_EQ(k.ConsoleOutput(), "");
}

}  // namespace
