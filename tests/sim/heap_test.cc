// The servo loop does not allocate: a frame of the whole robot, command
// playback and the sensor stream included, runs without touching the heap.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/sim/channel_peers.h"
#include "tests/sim/fixture.h"

namespace {

// Counts the calls of the replaced operator new below, from whatever thread. The tests compare two
// readings rather than expect zero, because the setup and gtest itself allocate too.
std::atomic<long> allocations{0};

}  // namespace

// Replacing the global operator new also catches allocations made inside library code, such as a
// std::vector that grows. A request for 0 bytes asks malloc for 1, because malloc(0) may return
// null, which would be taken here for exhausted memory and throw.
void* operator new(std::size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// The operator new above takes its memory from malloc, so both forms of delete must give it back
// with free.
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace robot::testing {
namespace {

// A port whose sends go nowhere, so that only the robot's own work is counted.
class SilentPort final : public platform::KernelPort {
 public:
  explicit SilentPort(FakePort& regions) : regions_(regions) {}
  OStatus Send(OID, OID, Selector, const void*, size_t) override {
    ++sends;
    return 0;
  }
  // Reports success but drops the continuation, so no reply reaches the robot through this port,
  // and the call is left out of `sends`.
  OStatus SendForReply(OID, OID, Selector, const void*, size_t,
                       platform::ReplyContinuation) override {
    return 0;
  }
  OStatus Reply(platform::CallToken, const void*, size_t) override { return 0; }
  OID FindObject(const std::string& name) const override { return regions_.FindObject(name); }
  // Regions need real memory behind them, so the region calls are forwarded to the FakePort.
  OStatus NewRegion(OID owner, size_t size, RegionID* id, uint8_t** base) override {
    return regions_.NewRegion(owner, size, id, base);
  }
  OStatus AllowAttach(OID owner, RegionID id) override { return regions_.AllowAttach(owner, id); }
  OStatus MapRegion(OID object, RegionID id, uint8_t** base, size_t* size) override {
    return regions_.MapRegion(object, id, base, size);
  }
  OStatus DeleteRegion(OID owner, RegionID id) override { return regions_.DeleteRegion(owner, id); }
  uint64_t NowMicros() const override { return 0; }
  // Drops the callback, so scheduled work does not run and the test drives the frames itself
  // through RunFrame.
  void ScheduleAt(uint64_t, std::function<void()>) override {}
  bool FastMode() const override { return true; }
  void RequestShutdown(int, const std::string&) override {}
  const std::string& StorageDir() const override { return regions_.StorageDir(); }
  void WriteStdout(const char*, size_t) override {}
  void WriteStderr(const char*, size_t) override {}

  int sends = 0;

 private:
  // Borrowed: the FakePort must outlive this port, so the test declares it first.
  FakePort& regions_;
};

TEST(RobotHeap, AFrameOfTheWholeRobotAllocatesNothing) {
  FakePort regions;
  SilentPort port(regions);
  VirtualRobot robot([] { return true; });
  robot.Start(port, kRobot);
  // A sensor observer that is always ready, and vectors queued to play.
  ControlMessage control{};
  control.type = kControlMessageType;
  control.command = AddObserver;
  control.observer = WireEntry{kTrainer, kTrainerNotify};
  regions.DeliverRecord(robot, kTrainer, kSensorControlSelector, control);
  ASSERT_EQ(robot.SensorChannel().ObserverCount(), 1);
  ReadyMessage ready{};
  ready.type = kReadyMessageType;
  ready.value = ReadyOn;
  ready.observer = control.observer;
  regions.Deliver(robot, kTrainer, kSensorReadySelector, &ready, ReadyMessage::kHeaderSize);

  // Read only after the start and the observer's connection, so that what they allocate is not
  // counted.
  const long before = allocations.load();
  for (int frame = 0; frame < 400; ++frame) robot.RunFrame();
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_EQ(port.sends, 1);  // the one notification the observer was ready for
}

TEST(RobotHeap, PlayingCommandVectorsAllocatesNothing) {
  std::array<ServoModel, kJointCount> joints{};
  CommandPlayer player;
  CommandVector vector;
  for (size_t joint = 0; joint < kJointCount; ++joint) {
    vector.frameCount[joint] = 16;
    for (size_t k = 0; k < 16; ++k) vector.frames[joint][k] = static_cast<int32_t>(k * 1000);
  }
  const long before = allocations.load();
  for (int round = 0; round < 50; ++round) {
    // Each round queues one vector of 16 frames and plays 16 frames, so the queue is drained
    // before the next Push; 50 rounds play 800 frames.
    ASSERT_TRUE(player.Push(vector));
    for (int frame = 0; frame < 16; ++frame) player.PlayFrame(joints);
  }
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_EQ(player.Pending(), 0);
}

}  // namespace
}  // namespace robot::testing
