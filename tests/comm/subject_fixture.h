#pragma once
// A subject of this module against an observer played by a scripted peer that
// speaks raw messages through the fake kernel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing/fake_kernel.h"
#include "shm/rc_region.h"
#include "tests/comm/channel_ends_fixture.h"
#include "tests/comm/channel_object.h"
#include "tests/comm/raw_messages.h"

class SubjectTest : public ChannelEndsTest {
 protected:
  void SetUp() override {
    ChannelEndsTest::SetUp();
    ASSERT_EQ(MakeSubject(), 0);
    peer = k.AddAnonymousObject();
    peerNotify = raw::Entry{peer, 7};
  }

  void TearDown() override {
    ChannelEndsTest::TearDown();
    // Every region the subject took a reference to has given it back.
    for (RCRegion* region : held) {
      EXPECT_EQ(region->GetReferenceCount(), 1);
      region->DecRef();
    }
  }

  ServiceEntry Observer() const { return ServiceEntry{peerNotify.oid, peerNotify.selector}; }

  // Delivers a control message from the peer; returns the reply it got.
  fake::Bytes Control(int32_t command, uint32_t skip = 0, uint32_t minSize = 1,
                      uint32_t maxSize = 1) {
    const size_t before = k.Replies().size();
    k.Deliver(kControlSelector, raw::Control(command, peerNotify, skip, minSize, maxSize), peer);
    return k.Replies().size() > before ? k.Replies().back() : fake::Bytes{};
  }

  void Ready(int32_t value, const std::vector<uint32_t>& handles = {}) {
    k.Deliver(kReadySelector, raw::Ready(value, peerNotify, handles), peer);
  }

  std::vector<raw::NotifyView> Notifications() const {
    std::vector<raw::NotifyView> out;
    for (const auto& m : k.MessagesTo(peer, 7)) out.push_back(raw::ReadNotify(m.bytes));
    return out;
  }

  // A region held by the test (count 1), named (id, 16 * id) in messages.
  RCRegion* NewRegion(RegionID id, uint32_t size = 64) {
    auto* region = new RCRegion(id, 16 * id, storage_, size);
    held.push_back(region);
    return region;
  }

  // Queues one unit of `n` new regions, numbered from `first`.
  std::vector<RCRegion*> Unit(RegionID first, int n) {
    std::vector<RCRegion*> regions;
    for (int i = 0; i < n; ++i) {
      regions.push_back(NewRegion(first + static_cast<RegionID>(i)));
      EXPECT_EQ(subject->SetData(regions.back()), 0);
    }
    EXPECT_EQ(subject->NotifyAll(), 0);
    return regions;
  }

  std::vector<uint32_t> HandlesOf(const raw::NotifyView& notify) const {
    std::vector<uint32_t> handles;
    for (const auto& item : notify.items) handles.push_back(item.handle);
    return handles;
  }

  const ObserverRecord& Record() const {
    const ObserverRecord* record = subject->FindRecord(Observer());
    EXPECT_NE(record, nullptr);
    return *record;
  }

  OID peer = 0;
  raw::Entry peerNotify{};  // the observer the peer plays
  std::vector<RCRegion*> held;

 private:
  uint8_t storage_[8] = {};
};
