// The channel handlers (control, ready, connect, notify) of one subject and
// one observer, fed whatever a peer may send, in any order, between the
// subject's own sends. No message may crash them, leak a region or leave a
// reference behind once the ends are gone.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "comm/observer.h"
#include "comm/subject.h"
#include "fuzz/message_script.h"
#include "host/testing/fake_kernel.h"
#include "shm/memory_map_agent.h"
#include "shm/rc_region.h"
#include "tests/comm/channel_object.h"

namespace {

constexpr OID kSelf = 0x1234;
constexpr Selector kHandlerSelectors[] = {kControlSelector, kReadySelector, kConnectSelector,
                                          kNotifySelector};

// Words 0xFEED0000 + n stand for the n-th name of this run (the peer, this
// object, the service manager, the two peer regions), which the fuzzer cannot
// know, so seeds and mutations can name them.
void PutNames(fake::Bytes& bytes, const std::vector<uint32_t>& names) {
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    if ((word & 0xFFFF0000u) != 0xFEED0000u || (word & 0xFFFFu) >= names.size()) continue;
    std::memcpy(bytes.data() + at, &names[word & 0xFFFFu], sizeof word);
  }
}

// What the subject sends between the peer's messages: a unit of one region.
void SendUnit(OSubject& subject) {
  auto* region = new RCRegion(64);
  if (region->GetBase() != nullptr) (void)subject.SetData(region);
  region->DecRef();
  (void)subject.NotifyAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::FakeKernel& k = fake::FakeKernel::Get();
  k.Reset();
  k.UseEntryTable(entryTable);
  channelObject.Clear();
  const OID serviceManager = k.AddObject("OServiceManager");
  const OID peer = k.AddAnonymousObject();
  // Regions the peer's notifications may name: one it lets this module attach.
  const RegionID open = k.CreatePeerRegion(peer, 4096, true);
  const RegionID closed = k.CreatePeerRegion(peer, 4096, false);
  const std::vector<uint32_t> names = {peer, kSelf, serviceManager, open, closed};
  {
    auto subject = std::make_unique<OSubject>();
    auto observer = std::make_unique<OObserver>();
    channelObject.subject = subject.get();
    channelObject.observer = observer.get();
    (void)subject->SetReadyEntry(ServiceEntry{kSelf, kReadySelector});
    (void)observer->SetNotify(ServiceEntry{kSelf, kNotifySelector});
    MessageScript script(data, size);
    FuzzStep step;
    while (script.Next(&step)) {
      if ((step.sender & 0x80) != 0) {
        SendUnit(*subject);
        continue;
      }
      if ((step.sender & 0x40) != 0) {
        (void)observer->SendReady((step.sender & 1) != 0 ? ReadyOn : ReadyOff);
        continue;
      }
      // Bit 5 makes the peer answer the observer's control message with the
      // step's bytes, so attaching goes through every reply it might get.
      const Selector selector = kHandlerSelectors[step.selector % 4];
      fake::Bytes bytes(step.body, step.body + step.size);
      PutNames(bytes, names);
      if ((step.sender & 0x20) != 0) {
        k.ReplyWith(peer, 4, bytes);
        continue;
      }
      const OID from = (step.sender & 1) != 0 ? serviceManager : peer;
      (void)k.Deliver(selector, bytes, from);
    }
    observer.reset();
    subject.reset();
  }
  channelObject.Clear();
  MemoryMapAgent registry;
  (void)registry.ClearMemoryID();
  return 0;
}
