// The module both ends of the kernel benchmark run: the caller times each
// Call of a batch into a region the benchmark reads; the callee answers at
// once, attaching a notified region only the first time it sees it.

#include <time.h>

#include <cstdint>
#include <cstring>

#include "kernel/kernel_calls.h"
#include "kernel/module_start.h"

namespace {

constexpr Selector kBatchEntry = 4;   // BatchCommand -> reply {status, attaches}
constexpr Selector kAnswerEntry = 5;  // 8 bytes, or a Notification
constexpr Selector kStatsEntry = 6;   // reply {attaches}
constexpr Selector kRegionEntry = 7;  // {size} -> reply {status, region}

struct BatchCommand {
  OID target;
  uint32_t count;
  RegionID timings;   // count uint32 durations in ns
  RegionID notified;  // 0: plain 8-byte calls
  uint32_t notifiedSize;
};

struct Notification {
  RegionID region;
  uint32_t offset;
  uint32_t size;
};

struct Mapping {
  RegionID id;
  const uint8_t* base;
};
Mapping mappings[16];
uint32_t mappingCount = 0;
uint32_t attaches = 0;

uint64_t NowNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// As a channel's observer does: the address of a region it was told about,
// attached on first sight only.
const uint8_t* AddressOf(RegionID id) {
  for (uint32_t i = 0; i < mappingCount; ++i) {
    if (mappings[i].id == id) return mappings[i].base;
  }
  void* base = nullptr;
  if (mappingCount == 16 || kernel::AttachMemoryRegion(id, kernel::kAttachReadWrite, &base) != 0) {
    return nullptr;
  }
  ++attaches;
  mappings[mappingCount++] = Mapping{id, static_cast<const uint8_t*>(base)};
  return static_cast<const uint8_t*>(base);
}

void Answer(const void* reply, size_t size) {
  (void)kernel::Reply(reply, size);
  (void)kernel::ExitEntry();
}

void BatchEntry(void* message) {
  BatchCommand command{};
  std::memcpy(&command, message, sizeof command);
  void* base = nullptr;
  int32_t reply[2] = {0, 0};
  reply[0] = kernel::AttachMemoryRegion(command.timings, kernel::kAttachReadWrite, &base);
  auto* timings = static_cast<uint32_t*>(base);
  const Notification notification{command.notified, 0, command.notifiedSize};
  const uint32_t plain[2] = {1, 2};
  uint8_t answer[16];
  for (uint32_t i = 0; reply[0] == 0 && i < command.count; ++i) {
    const uint64_t start = NowNanos();
    const OStatus status =
        command.notified == 0
            ? kernel::Call(command.target, kAnswerEntry, plain, sizeof plain, answer, sizeof answer)
            : kernel::Call(command.target, kAnswerEntry, &notification, sizeof notification, answer,
                           sizeof answer);
    timings[i] = static_cast<uint32_t>(NowNanos() - start);
    if (status != 0) reply[0] = status;
  }
  uint32_t stats = 0;
  if (reply[0] == 0) {
    (void)kernel::Call(command.target, kStatsEntry, plain, sizeof plain, &stats, sizeof stats);
  }
  reply[1] = static_cast<int32_t>(stats);
  Answer(reply, sizeof reply);
}

void AnswerEntry(void* message) {
  Notification notification{};
  std::memcpy(&notification, message, sizeof notification);
  uint32_t touched[2] = {0, 0};
  if (notification.region != 0 && notification.size > 0) {
    // Reads the first and last byte: the data is there without a copy.
    if (const uint8_t* base = AddressOf(notification.region)) {
      touched[0] = base[notification.offset];
      touched[1] = base[notification.offset + notification.size - 1];
    }
  }
  Answer(touched, sizeof touched);
}

void StatsEntry(void*) {
  Answer(&attaches, sizeof attaches);
}

void RegionEntry(void* message) {
  uint32_t size = 0;
  std::memcpy(&size, message, sizeof size);
  RegionID id = 0;
  void* base = nullptr;
  int32_t reply[2] = {kernel::NewSharedMemoryRegion(size, kernel::kRegionModeShared, &id, &base),
                      0};
  if (reply[0] == 0) {
    std::memset(base, 0x5A, size);
    reply[0] = kernel::AllowToAttachMemoryRegion(id, 2, 0, 0);
    reply[1] = static_cast<int32_t>(id);
  }
  Answer(reply, sizeof reply);
}

void LifecycleEntry(void*) {
  const int32_t reply[2] = {2, 0};
  Answer(reply, sizeof reply);
}

}  // namespace

EntryRow entryTable[] = {
    {0, LifecycleEntry},       {1, LifecycleEntry},         {2, LifecycleEntry},
    {3, LifecycleEntry},       {kBatchEntry, BatchEntry},   {kAnswerEntry, AnswerEntry},
    {kStatsEntry, StatsEntry}, {kRegionEntry, RegionEntry}, {kNoSelector, kernel::ModuleStart},
};
