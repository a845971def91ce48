// The steady state of a channel of the current protocol touches no heap: one
// whole cycle (SetData of a region pointer, NotifyAll, the notification handled,
// SendReady, ReadyHandler) counted by a replaced global allocator.

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "comm/notify_info.h"
#include "comm/observer.h"
#include "comm/subject.h"
#include "host/testing/counting_allocator.h"
#include "shm/shm_ptr.h"
#include "tests/comm/steady_state/null_kernel.h"
#include "wire/channel_messages.h"

extern OSubject* steadySubject;

namespace {

constexpr OID kSelf = 0x1234;

class ChannelSteadyState : public ::testing::Test {
 protected:
  void SetUp() override {
    steadySubject = &subject_;
    ASSERT_EQ(subject_.SetReadyEntry(ServiceEntry{kSelf, 5}), 0);
    ASSERT_EQ(observer_.SetNotify(ServiceEntry{kSelf, 7}), 0);
    ConnectMessage connect{};
    connect.type = kConnectMessageType;
    connect.action = kConnectAction;
    connect.subject = WireEntry{kSelf, 4};
    Deliver(&connect, sizeof connect);
    ASSERT_EQ(observer_.ConnectHandler(buffer_, 0), 0);
    ASSERT_EQ(subject_.ObserverCount(), 1u);
    ASSERT_EQ(observer_.SubjectCount(), 1u);
    ASSERT_EQ(observer_.SendReady(ReadyOn), 0);
    DeliverLastSent();
    ASSERT_EQ(subject_.ReadyHandler(buffer_), 0);
    command_.Allocate(64);
    ASSERT_NE(command_.GetBase(), nullptr);
  }
  void TearDown() override { steadySubject = nullptr; }

  // Copies a message into the entry buffer, zero past its bytes, as the kernel does.
  void Deliver(const void* message, size_t size) {
    std::memset(buffer_, 0, sizeof buffer_);
    std::memcpy(buffer_, message, size);
  }
  void DeliverLastSent() {
    const null_kernel::Sent& sent = null_kernel::LastSent();
    Deliver(sent.bytes, sent.size);
  }

  // One whole cycle; false if any step failed.
  bool Cycle() {
    if (subject_.SetData(command_.GetRegion()) != 0) return false;
    const int before = null_kernel::SendCount();
    if (subject_.NotifyAll() != 0 || null_kernel::SendCount() != before + 1) return false;
    DeliverLastSent();
    NotifyInfo info(0);
    if (observer_.NotifyHandler(buffer_, &info) != 0 || info.Data(0) != command_.GetBase()) {
      return false;
    }
    if (observer_.SendReady(ReadyOn) != 0) return false;
    DeliverLastSent();
    return subject_.ReadyHandler(buffer_) == 0;
  }

  OSubject subject_;
  OObserver observer_;
  OShmPtr<char> command_;
  alignas(8) uint8_t buffer_[kernel::kMaxMessageSize] = {};
};

TEST_F(ChannelSteadyState, CountingAllocatorSeesAllocations) {
  counting_allocator::ResetCount();
  counting_allocator::SetCounting(true);
  delete[] new (std::nothrow) RCRegion*[4];
  counting_allocator::SetCounting(false);
  EXPECT_EQ(counting_allocator::Count(), 1u);
}

TEST_F(ChannelSteadyState, WholeCycleOfTheCurrentProtocolMakesNoHeapAllocation) {
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(Cycle()) << "warm-up cycle " << i;
  counting_allocator::ResetCount();
  counting_allocator::SetCounting(true);
  bool ok = true;
  for (int i = 0; i < 1000 && ok; ++i) ok = Cycle();
  counting_allocator::SetCounting(false);
  ASSERT_TRUE(ok);
  EXPECT_EQ(counting_allocator::Count(), 0u);
  EXPECT_EQ(command_.GetRegion()->GetReferenceCount(), 1);  // every reference came back
}

}  // namespace
