/*
 * Checks a registry that maps region IDs to base addresses. GetBaseAddress attaches an unknown
 * region through the kernel and answers later requests from the record, while Register enters an
 * address the caller already has. The registry is shared by the agents of the module, which count
 * themselves as holders, and the last one destroyed detaches what is recorded. The fixtures
 * therefore reset the fake kernel before an agent exists, and each test has to leave the holder
 * count at zero.
 */
#include "shm/memory_map_agent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/testing/fake_kernel.h"

namespace {

using fake::FakeKernel;
using fake::Slot;

constexpr OID kPeer = 0x2345;

// Keeps the calls in recorded order, so a test can compare the sequence of detaches as well as
// which regions were detached.
std::vector<RegionID> DetachedRegions() {
  std::vector<RegionID> ids;
  for (const fake::CallRecord& call : FakeKernel::Get().CallsOf(Slot::DetachMemoryRegion)) {
    ids.push_back(call.region);
  }
  return ids;
}

std::string Hex(const void* address) {
  char text[32];
  // The prefix and digits are spelled out because the text %p produces is left to the C library,
  // and the tests compare the printed address exactly.
  std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(address));
  return text;
}

class MemoryMapAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel.Reset();
    // Another count means an earlier test left an agent alive, whose entries would show up here.
    // The assertion then leaves SetUp before the agent is made, which is why TearDown tests the
    // optional first.
    ASSERT_EQ(MemoryMapAgent::HolderCount(), 0);
    agent.emplace();
  }
  // The registry is module-wide: empty it before the next test's Reset forgets
  // the regions it records.
  void TearDown() override {
    if (agent) (void)agent->ClearMemoryID();
    agent.reset();
  }

  RegionID PeerRegion(bool allowAttach = true) {
    return kernel.CreatePeerRegion(kPeer, 4096, allowAttach);
  }

  FakeKernel& kernel = FakeKernel::Get();
  std::optional<MemoryMapAgent> agent;
};

TEST_F(MemoryMapAgentTest, AttachesARegionOnceAndReturnsTheSameAddressAfterwards) {
  const RegionID id = PeerRegion();
  void* first = nullptr;
  void* second = nullptr;
  EXPECT_EQ(agent->GetBaseAddress(id, &first), 0);
  EXPECT_EQ(agent->GetBaseAddress(id, &second), 0);
  EXPECT_EQ(first, kernel.ModuleAddress(id));
  EXPECT_EQ(second, first);
  ASSERT_EQ(kernel.CountOf(Slot::AttachMemoryRegion), 1u);
  EXPECT_EQ(kernel.CallsOf(Slot::AttachMemoryRegion)[0].mode, 1);
}

TEST_F(MemoryMapAgentTest, FailedAttachmentStoresNothingPrintsThreeLinesAndIsRetried) {
  const RegionID id = PeerRegion();
  // The failure applies to one call only, so the second request below reaches an attachment that
  // works.
  kernel.Fail(Slot::AttachMemoryRegion, kernel::kErrorNotAllowed);
  // Starts as a non-null address that is not the region's, so the check after the failure can show
  // that the caller's variable was left untouched.
  void* out = &kernel;
  EXPECT_EQ(agent->GetBaseAddress(id, &out), MemoryMapAgent::kAttachFailed);
  EXPECT_EQ(out, &kernel);
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "OObserver::SHManager::GetBaseAddress()\b\n"
                "\tAttachMemoryRegion failed for 0x%x\n"
                "\tsError = %d\n",
                id, kernel::kErrorNotAllowed);
  EXPECT_EQ(kernel.TakeConsoleOutput(), expected);

  EXPECT_EQ(agent->GetBaseAddress(id, &out), 0);
  EXPECT_EQ(out, kernel.ModuleAddress(id));
  EXPECT_EQ(kernel.CountOf(Slot::AttachMemoryRegion), 2u);
}

TEST_F(MemoryMapAgentTest, RegisteredRegionResolvesToItsAddressWithoutAKernelCall) {
  int ownMemory = 0;
  // Region 77 is never created in the fake kernel, so the address can come from the record alone.
  // Registering the same pair again is accepted and changes nothing.
  EXPECT_EQ(agent->Register(77, &ownMemory), 0);
  EXPECT_EQ(agent->Register(77, &ownMemory), 0);
  void* out = nullptr;
  EXPECT_EQ(agent->GetBaseAddress(77, &out), 0);
  EXPECT_EQ(out, &ownMemory);
  EXPECT_TRUE(kernel.Calls().empty());
  EXPECT_EQ(kernel.TakeConsoleOutput(), "");
}

TEST_F(MemoryMapAgentTest, RegisterWithAnotherAddressPrintsTheMismatchAndKeepsTheFirst) {
  int first = 0;
  int other = 0;
  ASSERT_EQ(agent->Register(77, &first), 0);
  // A mismatch is refused and not applied: the recorded address stays valid for whoever obtained
  // it earlier, as the lookup below confirms.
  EXPECT_EQ(agent->Register(77, &other), MemoryMapAgent::kBaseMismatch);
  EXPECT_EQ(kernel.TakeConsoleOutput(),
            "MemoryMapAgent::Register() : base address mismatch !\n"
            "\tbase.org=" +
                Hex(&first) + ", base.new=" + Hex(&other) + "\n");
  void* out = nullptr;
  EXPECT_EQ(agent->GetBaseAddress(77, &out), 0);
  EXPECT_EQ(out, &first);
}

TEST_F(MemoryMapAgentTest, RegionLeftNullByAFailedAttachmentPrintsTheNullAddressAsZero) {
  const RegionID id = PeerRegion(/*allowAttach=*/false);
  void* out = nullptr;
  ASSERT_EQ(agent->GetBaseAddress(id, &out), MemoryMapAgent::kAttachFailed);
  (void)kernel.TakeConsoleOutput();
  int mine = 0;
  // The failed attachment leaves an entry with a null address. Register compares against that
  // entry instead of filling it in, so even the first real address counts as a mismatch.
  EXPECT_EQ(agent->Register(id, &mine), MemoryMapAgent::kBaseMismatch);
  EXPECT_EQ(kernel.TakeConsoleOutput(),
            "MemoryMapAgent::Register() : base address mismatch !\n"
            "\tbase.org=0x0, base.new=" +
                Hex(&mine) + "\n");
}

TEST_F(MemoryMapAgentTest, ClearMemoryIDOnAnEmptyRegistryMakesNoKernelCall) {
  EXPECT_EQ(agent->ClearMemoryID(), 0);
  EXPECT_TRUE(kernel.Calls().empty());
}

TEST_F(MemoryMapAgentTest, ClearMemoryIDDetachesEveryEntryInAscendingOrder) {
  const RegionID attached = PeerRegion();
  const RegionID refused = PeerRegion(/*allowAttach=*/false);
  void* out = nullptr;
  ASSERT_EQ(agent->GetBaseAddress(attached, &out), 0);
  ASSERT_EQ(agent->GetBaseAddress(refused, &out), MemoryMapAgent::kAttachFailed);
  int own = 0;
  ASSERT_EQ(agent->Register(0x80000000u, &own), 0);  // above every small ID, unsigned
  // Drops the two attach calls made so far, so the count of 1 at the end stands for the fresh
  // attachment alone.
  kernel.ClearCalls();

  EXPECT_EQ(agent->ClearMemoryID(), 0);
  // The refused region is detached too, although its attachment failed, because the walk covers
  // entries whatever their address. A signed comparison would put 0x80000000 first, as a negative
  // number.
  EXPECT_EQ(DetachedRegions(), (std::vector<RegionID>{attached, refused, 0x80000000u}));
  EXPECT_FALSE(MemoryMapAgent::IsRecorded(attached));

  // The next reference attaches afresh.
  EXPECT_EQ(agent->GetBaseAddress(attached, &out), 0);
  EXPECT_EQ(kernel.CountOf(Slot::AttachMemoryRegion), 1u);
}

TEST_F(MemoryMapAgentTest, FailedDetachPrintsThreeLinesAndTheEntryGoesAllTheSame) {
  const RegionID id = PeerRegion();
  void* out = nullptr;
  ASSERT_EQ(agent->GetBaseAddress(id, &out), 0);
  kernel.Fail(Slot::DetachMemoryRegion, kernel::kErrorNoRegion);
  (void)kernel.TakeConsoleOutput();

  // The result is 0 even though the detach fails, so the console text is the only sign of the
  // failure, and a caller cannot rely on the return value to notice it.
  EXPECT_EQ(agent->ClearMemoryID(), 0);
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "OObserver::SHManager::ClearMemoryID()\n"
                "\tDetachMemoryRegion() failed for 0x%x\n"
                "\tsError = %d\n",
                id, kernel::kErrorNoRegion);
  EXPECT_EQ(kernel.TakeConsoleOutput(), expected);
  EXPECT_FALSE(MemoryMapAgent::IsRecorded(id));
}

// Holders 0..2 are destroyed in every order; only the last one clears.
class MemoryMapAgentHoldersTest : public ::testing::TestWithParam<std::array<int, 3>> {
 protected:
  // Makes no agent here: one held by the fixture would be a fourth holder and would keep the
  // registry from being cleared inside the test.
  void SetUp() override { FakeKernel::Get().Reset(); }
};

TEST_P(MemoryMapAgentHoldersTest, RegistryIsClearedOnceWhenTheLastOfThreeHoldersGoes) {
  FakeKernel& kernel = FakeKernel::Get();
  std::array<std::optional<MemoryMapAgent>, 3> holders;
  for (auto& holder : holders) holder.emplace();
  EXPECT_EQ(MemoryMapAgent::HolderCount(), 3);
  const RegionID first = kernel.CreatePeerRegion(kPeer, 4096);
  const RegionID second = kernel.CreatePeerRegion(kPeer, 4096);
  void* out = nullptr;
  // The two regions are attached through different holders, yet the last holder detaches both,
  // whichever it is, because the entries belong to the registry and not to the agent that asked.
  ASSERT_EQ(holders[0]->GetBaseAddress(first, &out), 0);
  ASSERT_EQ(holders[1]->GetBaseAddress(second, &out), 0);

  const std::array<int, 3> order = GetParam();
  holders[order[0]].reset();
  holders[order[1]].reset();
  // For the order {2, 0, 1}, holders 2 and 0 are gone here and the count has fallen from 3 to 1
  // with no detach. Destroying holder 1 brings it to 0 and detaches both regions.
  EXPECT_EQ(kernel.CountOf(Slot::DetachMemoryRegion), 0u);
  EXPECT_TRUE(MemoryMapAgent::IsRecorded(first));
  holders[order[2]].reset();
  EXPECT_EQ(DetachedRegions(), (std::vector<RegionID>{first, second}));
  EXPECT_EQ(MemoryMapAgent::HolderCount(), 0);
  EXPECT_FALSE(MemoryMapAgent::IsRecorded(first));
}

std::vector<std::array<int, 3>> AllOrders() {
  std::array<int, 3> order{0, 1, 2};
  std::vector<std::array<int, 3>> orders;
  // next_permutation steps through the orders in ascending sequence and returns false after the
  // last, so the start has to be the sorted {0, 1, 2}. That gives 3 * 2 * 1 = 6 orders, ending
  // with {2, 1, 0}.
  do {
    orders.push_back(order);
  } while (std::next_permutation(order.begin(), order.end()));
  return orders;
}

INSTANTIATE_TEST_SUITE_P(EveryOrder, MemoryMapAgentHoldersTest, ::testing::ValuesIn(AllOrders()),
                         [](const ::testing::TestParamInfo<std::array<int, 3>>& testCase) {
                           // GoogleTest needs a unique name of letters, digits and underscores for
                           // each parameter, so the digits are joined without separators: {2, 0,
                           // 1} becomes Order201.
                           std::string name = "Order";
                           for (const int holder : testCase.param) name += std::to_string(holder);
                           return name;
                         });

}  // namespace
