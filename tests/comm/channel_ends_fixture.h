#pragma once
// The fake kernel reset to this binary's entry table, and the channel ends a
// test gives this module's one object: the ends go before the object forgets
// them, and the region registry forgets the peer's regions before the kernel
// does.

#include <gtest/gtest.h>

#include <memory>

#include "comm/observer.h"
#include "comm/subject.h"
#include "host/testing/fake_kernel.h"
#include "shm/memory_map_agent.h"
#include "tests/comm/channel_object.h"

class ChannelEndsTest : public ::testing::Test {
 protected:
  static constexpr OID kSelf = 0x1234;

  void SetUp() override {
    k.Reset();
    k.UseEntryTable(entryTable);
    channelObject.Clear();
  }

  void TearDown() override {
    observer.reset();
    subject.reset();
    channelObject.Clear();
    MemoryMapAgent registry;
    (void)registry.ClearMemoryID();
  }

  // A subject whose ready messages come to kReadySelector.
  OStatus MakeSubject() {
    subject = std::make_unique<OSubject>();
    channelObject.subject = subject.get();
    return subject->SetReadyEntry(ServiceEntry{kSelf, kReadySelector});
  }

  // An observer whose notifications come to kNotifySelector.
  OStatus MakeObserver() {
    observer = std::make_unique<OObserver>();
    channelObject.observer = observer.get();
    return observer->SetNotify(ServiceEntry{kSelf, kNotifySelector});
  }

  fake::FakeKernel& k = fake::FakeKernel::Get();
  std::unique_ptr<OSubject> subject;
  std::unique_ptr<OObserver> observer;
};
