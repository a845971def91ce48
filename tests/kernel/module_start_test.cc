// Module start-up through the terminator row, against the fake kernel.
#include "kernel/module_start.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/testing/fake_kernel.h"
#include "kernel/kernel_status.h"
#include "kernel/traps.h"

namespace {

using fake::Slot;

// Starts the test binary's entry table on the fake kernel and judges the result by the fake's log
// of calls, where both the order and the absence of a call matter. StartModule takes the table and
// an argument word, and kernel::ModuleStart in the terminator row does the work. The fixture
// resets the fake before each test, and the tests of the heap growth step first set a value of
// their own to compare with.
class ModuleStartTest : public ::testing::Test {
 protected:
  void SetUp() override { fk.Reset(); }

  std::vector<Slot> Slots() const {
    std::vector<Slot> slots;
    for (const auto& call : fk.Calls()) slots.push_back(call.slot);
    return slots;
  }

  fake::FakeKernel& fk = fake::FakeKernel::Get();
};

TEST_F(ModuleStartTest, StartRunsTheHookHandsOverTheTableAnnouncesItAndEndsStartUp) {
  fk.StartModule(entryTable, 32768);
  EXPECT_EQ(Slots(), (std::vector<Slot>{Slot::StaticInitHook, Slot::RegisterEntryTable,
                                        Slot::AnnounceEntries, Slot::FinishStartup}));
  EXPECT_EQ(fk.RegisteredTable(), entryTable);
  EXPECT_EQ(fk.RegisteredRows(), 2);
  const auto announce = fk.CallsOf(Slot::AnnounceEntries);
  // The announced size is the number of rows, 2, without the terminator.
  EXPECT_EQ(announce[0].size, 2u);
  EXPECT_EQ(announce[0].mode, trap::kAnnounceCode);
}

TEST_F(ModuleStartTest, ArgumentWordBecomesTheHeapGrowthStep) {
  fk.StartModule(entryTable, 32768);
  EXPECT_EQ(kernel::HeapGrowthStep(), 32768u);
  fk.StartModule(entryTable, 4096);
  EXPECT_EQ(kernel::HeapGrowthStep(), 4096u);
}

TEST_F(ModuleStartTest, NullArgumentKeepsTheGrowthStep) {
  fk.StartModule(entryTable, 8192);
  // A null message carries no argument word, so the 8192 set by the start just before must remain.
  kernel::ModuleStart(nullptr);
  EXPECT_EQ(kernel::HeapGrowthStep(), 8192u);
}

TEST_F(ModuleStartTest, RefusedRegistrationIsNotAnnouncedButStartUpStillEnds) {
  fk.Fail(Slot::RegisterEntryTable, kernel::kErrorBadArgument);
  fk.StartModule(entryTable);
  EXPECT_EQ(Slots(), (std::vector<Slot>{Slot::StaticInitHook, Slot::RegisterEntryTable,
                                        Slot::FinishStartup}));
}

TEST_F(ModuleStartTest, RegisteredTableDeliversToItsRows) {
  fk.StartModule(entryTable);
  EXPECT_TRUE(fk.Deliver(4, fake::Words({1}), 0x2000));
  // Selector 5 has no row, so no entry runs and the exit count below stays at 1.
  EXPECT_FALSE(fk.Deliver(5, fake::Words({1}), 0x2000));
  EXPECT_EQ(fk.ExitEntryCount(), 1);
}

TEST(CountEntryRowsTest, CountsTheRowsBeforeTheTerminator) {
  const EntryRow onlyTerminator[] = {{-1, nullptr}};
  EXPECT_EQ(kernel::CountEntryRows(onlyTerminator), 0);
  EXPECT_EQ(kernel::CountEntryRows(entryTable), 2);
}

}  // namespace
