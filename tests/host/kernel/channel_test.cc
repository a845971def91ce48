// Two modules built on the framework, a subject in one and an observer in the
// other, joined by the service manager through a connection table: data
// crosses in regions each side maps itself, and ready messages give them back.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "host/services/service_manager.h"
#include "kernel/kernel_status.h"
#include "tests/host/kernel/kernel_harness.h"
#include "tests/host/runtime/counter_channel.h"

namespace platform_test {
namespace {

// The lifecycle steps in the order the test sends them to each module.
constexpr Selector kInit = 0, kLaunch = 1, kHalt = 2, kTeardown = 3;

// Runs a kernel whose only system object passed in here is a service manager, with a connection
// table that pairs the two counter services.
class KernelChannelTest : public ::testing::Test {
 protected:
  // The list takes ownership of the manager, so the raw pointer handed out is the test's way to
  // reach it. Moving the unique_ptr does not move the object, so the pointer stays good as long as
  // the object lives.
  static platform::SystemObjectList WithServiceManager(platform::ServiceManager*& manager) {
    auto object = std::make_unique<platform::ServiceManager>();
    manager = object.get();
    platform::SystemObjectList objects;
    objects.push_back(std::move(object));
    return objects;
  }

  // Returns copies in the order the reports arrived, so the result stays valid while the probe
  // collects more.
  std::vector<probe::Report> ReportsOf(uint32_t op) {
    std::vector<probe::Report> found;
    for (const auto& report : harness.probe().reports) {
      if (report.op == op) found.push_back(report);
    }
    return found;
  }

  // Must stay declared before harness: members are initialised in declaration order, and the
  // harness initialiser fills this pointer. Declared after it, the nullptr here would wipe out the
  // value.
  platform::ServiceManager* manager = nullptr;
  KernelHarness harness{std::string(counter::kSubjectService) + " " + counter::kObserverService +
                            "   # the only pair\n",
                        WithServiceManager(manager)};
};

TEST_F(KernelChannelTest, DataCrossesTheConnectedChannelAndRegionsComeBack) {
  const OID subject = harness.StartModule(KINETA_COUNTER_SUBJECT_MODULE);
  const OID observer = harness.StartModule(KINETA_COUNTER_OBSERVER_MODULE);
  ASSERT_NE(subject, kNoObject);
  ASSERT_NE(observer, kNoObject);
  // Both services must be registered before ConnectAll, and the lookups below confirm that they
  // are once Init has been answered.
  ASSERT_EQ(harness.Lifecycle(subject, kInit), 0);
  ASSERT_EQ(harness.Lifecycle(observer, kInit), 0);
  ASSERT_TRUE(manager->FindService(counter::kSubjectService).has_value());
  ASSERT_TRUE(manager->FindService(counter::kObserverService).has_value());

  bool connected = false;
  // Completion is reported through the callback, so the loop is run until it arrives. Launch comes
  // only after that, when the channel exists.
  manager->ConnectAll([&connected] { connected = true; });
  ASSERT_TRUE(harness.RunUntil([&connected] { return connected; }));
  EXPECT_EQ(manager->Connections().size(), 1u);

  ASSERT_EQ(harness.Lifecycle(subject, kLaunch), 0);
  ASSERT_EQ(harness.Lifecycle(observer, kLaunch), 0);
  // Each side reports on its own: either report of the last value may come first.
  ASSERT_TRUE(harness.RunUntil([&] {
    return ReportsOf(counter::kReceived).size() == counter::kValues &&
           ReportsOf(counter::kSent).size() == counter::kValues;
  }));

  const auto sent = ReportsOf(counter::kSent);
  const auto received = ReportsOf(counter::kReceived);
  ASSERT_EQ(sent.size(), counter::kValues);
  std::map<std::pair<uint64_t, uint64_t>, int> uses;  // (region, offset) of each unit
  for (uint32_t i = 0; i < counter::kValues; ++i) {
    EXPECT_EQ(sent[i].status, 0);
    // Values count from 1, so the report at index i carries i + 1, and a lost or swapped message
    // shows at once.
    EXPECT_EQ(received[i].value, i + 1) << "values arrive in order, read from the region";
    EXPECT_EQ(received[i].address, sent[i].address) << "named by the same region ID";
    EXPECT_EQ(received[i].address2, sent[i].address2);
    ++uses[{sent[i].address, sent[i].address2}];
  }
  // The values travelled in exactly kRegions distinct units, each used at least twice. Such reuse,
  // with no kNoFreeRegion report, shows that units returned to the subject.
  EXPECT_EQ(uses.size(), counter::kRegions);
  for (const auto& [unit, count] : uses) EXPECT_GE(count, 2) << "unit at offset " << unit.second;
  EXPECT_TRUE(ReportsOf(counter::kNoFreeRegion).empty()) << "a region was not handed back";

  // Both modules finish Halt before either gets Teardown.
  for (Selector step : {kHalt, kTeardown}) {
    EXPECT_EQ(harness.Lifecycle(subject, step), 0);
    EXPECT_EQ(harness.Lifecycle(observer, step), 0);
  }
  EXPECT_FALSE(manager->FindService(counter::kSubjectService).has_value())
      << "Teardown cleans up the registration";
  EXPECT_FALSE(manager->FindService(counter::kObserverService).has_value());
}

}  // namespace
}  // namespace platform_test
