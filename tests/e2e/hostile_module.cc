// A module that attacks the robot it runs in, in the way KINETA_HOSTILE names:
//   regions      creates regions until refused: one of 200 MiB, one of 100 MiB
//                (past the total), then 4 KiB ones until the count runs out;
//   guess        attaches region IDs it was never told: 1 to 64, then 64 more
//                drawn at random;
//   sensor       observes the robot's sensor stream and never hands a region back;
//   hang-start   never ends its start-up;
//   hang-init    never answers Init;
//   hang-launch  never answers Launch;
//   chatty-launch prints 256 KiB during Launch, four times the console's
//                backlog, then answers.
// What it achieved goes to the console as one line, "hostile: ...", so a test
// sees both sides: what the module was told and what the others still did.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "kernel/kernel_calls.h"
#include "kernel/kernel_status.h"
#include "kernel/module_start.h"
#include "kernel/traps.h"
#include "sim/virtual_robot.h"
#include "wire/channel_messages.h"

namespace {

constexpr Selector kNotifyEntry = 4;

std::string Mode() {
  const char* mode = std::getenv("KINETA_HOSTILE");
  return mode == nullptr ? "" : mode;
}

void HangForever() {
  for (;;) pause();
}

// Built before the start routine runs, as any static of a module is.
const bool startHangs = [] {
  if (Mode() == "hang-start") HangForever();
  return false;
}();

void Say(const std::string& text) {
  const std::string line = "hostile: " + text + "\n";
  trap::ConsoleRecord record{1, const_cast<char*>(line.data()), line.size(), 1};
  (void)kernel::Trap(trap::kGroupConsole, trap::kConsoleWrite, &record);
}

OStatus NewRegion(size_t size) {
  RegionID id = 0;
  void* base = nullptr;
  return kernel::NewSharedMemoryRegion(size, kernel::kRegionModeShared, &id, &base);
}

void ExhaustRegions() {
  const OStatus big = NewRegion(size_t{200} << 20);
  const OStatus past = NewRegion(size_t{100} << 20);
  int small = 0;
  OStatus last = kernel::kOK;
  while (small < 100000 && (last = NewRegion(4096)) == kernel::kOK) ++small;
  Say("200 MiB " + std::to_string(big) + ", 100 MiB more " + std::to_string(past) + ", then " +
      std::to_string(small) + " of 4 KiB, then " + std::to_string(last));
}

void GuessRegions() {
  std::mt19937 draw(std::random_device{}());
  int attached = 0;
  for (uint32_t i = 0; i < 128; ++i) {
    const RegionID id = i < 64 ? i + 1 : static_cast<RegionID>(draw());
    void* base = nullptr;
    if (kernel::AttachMemoryRegion(id, kernel::kAttachReadWrite, &base) == kernel::kOK) {
      std::memset(base, 0x55, 64);
      ++attached;
    }
  }
  Say("guessed 128 region IDs, attached " + std::to_string(attached));
}

OID Robot() {
  OID robot = kNoObject;
  (void)kernel::FindObjectByName("OVirtualRobot", &robot);
  return robot;
}

void ReadyOnWithNothingBack() {
  OID self = kNoObject;
  (void)kernel::GetMyObjectID(&self);
  ReadyMessage ready{};
  ready.type = kReadyMessageType;
  ready.value = ReadyOn;
  ready.observer = WireEntry{self, kNotifyEntry};
  (void)kernel::Send(Robot(), robot::kSensorReadySelector, &ready, ready.Size());
}

void HogSensorStream() {
  OID self = kNoObject;
  (void)kernel::GetMyObjectID(&self);
  ControlMessage control{};
  control.type = kControlMessageType;
  control.command = AddObserver;
  control.observer = WireEntry{self, kNotifyEntry};
  control.minSize = 1;
  control.maxSize = 1;
  ControlReplyMessage reply{};
  const OStatus called = kernel::Call(Robot(), robot::kSensorControlSelector, &control,
                                      sizeof control, &reply, sizeof reply);
  Say("sensor observer added, status " + std::to_string(called) + "/" +
      std::to_string(reply.status));
  ReadyOnWithNothingBack();
}

void PrintALot() {
  const std::string line = std::string(1023, '.') + "\n";
  for (int n = 0; n < 256; ++n) {
    trap::ConsoleRecord record{1, const_cast<char*>(line.data()), line.size(), 1};
    (void)kernel::Trap(trap::kGroupConsole, trap::kConsoleWrite, &record);
  }
  Say("printed 256 KiB during Launch");
}

void Answer() {
  const int32_t reply[2] = {2, 0};
  (void)kernel::Reply(reply, sizeof reply);
  (void)kernel::ExitEntry();
}

void InitEntry(void*) {
  if (Mode() == "hang-init") HangForever();
  Answer();
}

void LaunchEntry(void*) {
  const std::string mode = Mode();
  if (mode == "hang-launch") HangForever();
  if (mode == "regions") ExhaustRegions();
  if (mode == "guess") GuessRegions();
  if (mode == "sensor") HogSensorStream();
  if (mode == "chatty-launch") PrintALot();
  Answer();
}

void LifecycleEntry(void*) {
  Answer();
}

// Every vector it is sent, it keeps, and asks for the next.
void NotifyEntry(void*) {
  ReadyOnWithNothingBack();
  (void)kernel::ExitEntry();
}

}  // namespace

EntryRow entryTable[] = {
    {0, InitEntry},
    {1, LaunchEntry},
    {2, LifecycleEntry},
    {3, LifecycleEntry},
    {kNotifyEntry, NotifyEntry},
    {kNoSelector, kernel::ModuleStart},
};
