// The kernel's region table on its own: IDs nobody can guess or see twice,
// and what each object owns and holds, which the per-module limits rest on.

#include "host/kernel/region_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/kernel/region_id_source.h"
#include "kernel/kernel_status.h"

namespace platform_test {
namespace {

using platform::RegionIdSource;
using platform::RegionLimits;
using platform::RegionRefusal;
using platform::RegionTable;

constexpr OID kOwner = 0x201;
constexpr OID kOther = 0x202;
// The page is the unit of accounting here: a region one byte larger than a page is charged as two
// pages, which the usage test below checks.
constexpr size_t kPage = 4096;

TEST(RegionIdSourceTest, IdsAreNeverZeroNeverRepeatedAndDoNotCountUp) {
  RegionIdSource source(RegionIdSource::Key{1, 2, 3, 4, 5, 6, 7, 8});
  std::vector<RegionID> ids(300000);
  for (RegionID& id : ids) ASSERT_TRUE(source.Next(&id));
  size_t neighbours = 0;
  for (size_t i = 1; i < ids.size(); ++i) {
    // The differences are unsigned, so a step from 100 down to 90 wraps the first one to a huge
    // number while the second gives 10; testing both catches a small step in either direction.
    if (ids[i] - ids[i - 1] <= 16 || ids[i - 1] - ids[i] <= 16) ++neighbours;
  }
  EXPECT_LT(neighbours, 10u);  // the next ID is not near the last one
  // Sorting brings a zero to the front and puts equal IDs side by side, so the two checks below
  // cover the whole set in one pass.
  std::sort(ids.begin(), ids.end());
  EXPECT_NE(ids.front(), 0u);
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(RegionIdSourceTest, EachRunDrawsOtherIds) {
  RegionIdSource first;
  RegionIdSource second;
  std::vector<RegionID> a(4);
  std::vector<RegionID> b(4);
  // The draws alternate between two sources built without a key. The lists are compared whole, so
  // the test fails only if all four positions agree.
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_TRUE(first.Next(&a[i]));
    ASSERT_TRUE(second.Next(&b[i]));
  }
  EXPECT_NE(a, b);
}

TEST(RegionTableTest, CreatingStopsAtTheRegionCountAndAtTheTotalSize) {
  RegionLimits limits;
  limits.maxRegions = 3;
  limits.maxBytes = 4 * kPage;
  struct Case {
    const char* name;
    size_t already;  // one-page regions the owner has
    size_t asked;
    RegionRefusal expected;
  };
  // Each refusal has a single cause. At the count, three pages and one more byte still fit the
  // four-page total; past the total, the owner has only two of three regions, and two pages plus
  // one byte make three more, five in all.
  const Case cases[] = {
      {"below the count", 2, 1, RegionRefusal::kNone},
      {"at the count", 3, 1, RegionRefusal::kRegionCount},
      {"size up to the total", 2, 2 * kPage, RegionRefusal::kNone},
      {"size past the total", 2, 2 * kPage + 1, RegionRefusal::kRegionBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegionTable table;
    for (size_t i = 0; i < c.already; ++i) {
      RegionTable::Region* region = nullptr;
      ASSERT_EQ(table.Create(kOwner, kPage, &region), kernel::kOK);
    }
    EXPECT_EQ(table.CheckCreate(kOwner, c.asked, limits), c.expected);
    // The other object owns nothing, so what the owner has used up must not count against it.
    EXPECT_EQ(table.CheckCreate(kOther, c.asked, limits), RegionRefusal::kNone);
  }
}

TEST(RegionTableTest, DeletingOrEndingGivesTheOwnersAndHoldersShareBack) {
  RegionTable table;
  std::vector<RegionID> ids;
  for (int i = 0; i < 3; ++i) {
    RegionTable::Region* region = nullptr;
    ASSERT_EQ(table.Create(kOwner, kPage + 1, &region), kernel::kOK);
    ASSERT_EQ(table.AllowAttach(kOwner, region->id), kernel::kOK);
    ids.push_back(region->id);
  }
  RegionTable::Region* found = nullptr;
  for (const RegionID id : ids) ASSERT_EQ(table.Attach(kOther, id, &found), kernel::kOK);
  ASSERT_EQ(table.Attach(kOther, ids[0], &found), kernel::kOK);  // again: still one right
  EXPECT_EQ(table.UsageOf(kOwner).owned, 3u);
  // Three regions of kPage + 1 bytes round up to two pages each, 24576 bytes in all.
  EXPECT_EQ(table.UsageOf(kOwner).ownedBytes, 3 * 2 * kPage);
  EXPECT_EQ(table.UsageOf(kOther).attached, 3u);

  RegionLimits limits;
  limits.maxAttached = 3;
  RegionTable::Region* fourth = nullptr;
  ASSERT_EQ(table.Create(kOwner, kPage, &fourth), kernel::kOK);
  ASSERT_EQ(table.AllowAttach(kOwner, fourth->id), kernel::kOK);
  EXPECT_EQ(table.CheckAttach(kOther, fourth->id, limits), RegionRefusal::kAttachedCount);
  // At the limit of three, a fourth region is refused, but a region already held passes because
  // attaching it again adds no right.
  EXPECT_EQ(table.CheckAttach(kOther, ids[0], limits), RegionRefusal::kNone);  // holds it
  EXPECT_EQ(table.CheckAttach(kOwner, fourth->id, limits), RegionRefusal::kNone);

  ASSERT_EQ(table.Detach(kOther, ids[0]), kernel::kOK);
  ASSERT_EQ(table.Delete(kOwner, ids[1]), kernel::kOK);
  // One detach ends the right to ids[0] although it was attached twice, and deleting ids[1] takes
  // the holder's right with it, so of three only ids[2] remains.
  EXPECT_EQ(table.UsageOf(kOther).attached, 1u);
  EXPECT_EQ(table.UsageOf(kOwner).owned, 3u);
  // Forgetting the owner removes its three remaining regions, among them ids[2], so the other
  // object's last right goes too.
  table.ForgetObject(kOwner);
  EXPECT_EQ(table.UsageOf(kOther).attached, 0u);
  EXPECT_EQ(table.UsageOf(kOwner).owned, 0u);
  EXPECT_EQ(table.UsageOf(kOwner).ownedBytes, 0u);
}

TEST(RegionTableTest, FailedAttachesAreCountedInARowUntilOneSucceeds) {
  RegionTable table;
  RegionTable::Region* region = nullptr;
  ASSERT_EQ(table.Create(kOwner, kPage, &region), kernel::kOK);
  const RegionID closed = region->id;
  RegionTable::Region* found = nullptr;
  EXPECT_EQ(table.Attach(kOther, closed, &found), kernel::kErrorNotAllowed);
  // The table holds one region, so the next number names none. Both kinds of refusal, a closed
  // region and an unknown ID, add to the same run of failures.
  EXPECT_EQ(table.Attach(kOther, closed + 1, &found), kernel::kErrorNoRegion);
  EXPECT_EQ(table.UsageOf(kOther).failedAttachesInARow, 2u);
  ASSERT_EQ(table.AllowAttach(kOwner, closed), kernel::kOK);
  EXPECT_EQ(table.Attach(kOther, closed, &found), kernel::kOK);
  EXPECT_EQ(table.UsageOf(kOther).failedAttachesInARow, 0u);
}

}  // namespace
}  // namespace platform_test
