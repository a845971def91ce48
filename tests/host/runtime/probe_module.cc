// A module that does what its commands say and reports each outcome to the
// in-kernel "OProbe" object: the kernel's semantics seen from a real process.

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "kernel/kernel_calls.h"
#include "kernel/kernel_status.h"
#include "kernel/module_start.h"
#include "kernel/traps.h"
#include "tests/host/runtime/probe_protocol.h"
#include "wire/link_records.h"
#include "wire/link_ring.h"

namespace {

// The lane kineta shares with this process, found as any module could find
// it (with the system calls themselves: the C library's files are the file
// service's here).
link_ring::Layout* MappedLane() {
  // The buffer holds the maps text plus a closing zero, so at most 65535 bytes are read. A mapping
  // listed after that point is not found.
  static char maps[1 << 16];
  const int fd = open("/proc/self/maps", O_RDONLY);
  size_t size = 0;
  // /proc files may arrive in pieces, so reading goes on until a read gives nothing or the buffer
  // is full. A failed read counts as 0 bytes, which ends the loop without moving size backwards.
  // If the open failed, the loop never runs, the text is empty and the search below returns null.
  for (ssize_t n = 1; fd >= 0 && n > 0 && size < sizeof maps - 1; size += static_cast<size_t>(n)) {
    n = read(fd, maps + size, sizeof maps - 1 - size);
    if (n < 0) n = 0;
  }
  if (fd >= 0) close(fd);
  maps[size] = 0;
  const char* name = strstr(maps, "kineta-lane");
  if (name == nullptr) return nullptr;
  while (name > maps && name[-1] != '\n') --name;  // back to the start of its line
  // A maps line begins with the mapping's start address in hex, followed by a dash, and strtoul
  // stops at the dash. A line starting "7f12a000-7f13a000" therefore gives 0x7f12a000.
  return reinterpret_cast<link_ring::Layout*>(strtoul(name, nullptr, 16));
}

using probe::Command;
using probe::Report;

OID myOid = kNoObject;
uint32_t lifecycleMessages = 0;
// Made while statics are built, as OObject does.
const OStatus startupStatus = kernel::GetMyObjectID(&myOid);

// Looked up once: the farewell in static destruction then needs no answer of
// the kernel, so the module may end before the kernel has read it.
OID probeOid = kNoObject;

// Only a successful lookup is cached. After a failure the result is kNoObject and the next report
// tries again.
OID ProbeOid() {
  OID found = kNoObject;
  if (probeOid == kNoObject && kernel::FindObjectByName(probe::kProbeName, &found) == kernel::kOK) {
    probeOid = found;
  }
  return probeOid;
}

void SendReport(const Report& report) {
  (void)kernel::Send(ProbeOid(), probe::kReportEntry, &report, sizeof report);
}

// Its destructor runs in the static destruction after Quit: the last Send of
// a module must still arrive.
bool farewellLooksUp = false;
struct Farewell {
  ~Farewell() {
    Report report{};
    report.op = probe::kFarewell;
    // Clearing the cached id makes SendReport ask the kernel for it again, which is the request
    // this variant is about. Value 1 tells the two kinds of farewell apart.
    if (farewellLooksUp) {
      probeOid = kNoObject;
      report.value = 1;
    }
    SendReport(report);
  }
} farewell;

// Echoes the op so that a report can be matched to its command. All other fields start at zero,
// and handlers rely on that for fields they set only in some cases.
Report Begin(const Command& command) {
  Report report{};
  report.op = command.op;
  return report;
}

// With flag 0 the message is an 8-byte ping. Otherwise it is a whole sleep command, so the target
// must be another module's command entry for the reply to come after `flag` milliseconds.
void DoCall(const Command& command) {
  Report report = Begin(command);
  const uint32_t ping[2] = {probe::kPong, 0};
  Command sleep{};
  sleep.op = probe::kSleepThenReply;
  sleep.value = command.flag;
  uint8_t reply[16];
  // Bytes the call leaves untouched still read 0xEE in the report, which shows how far the reply
  // was written.
  std::memset(reply, 0xEE, sizeof reply);
  report.status = command.flag == 0 ? kernel::Call(command.target, command.selector, ping,
                                                   sizeof ping, reply, sizeof reply)
                                    : kernel::Call(command.target, command.selector, &sleep,
                                                   sizeof sleep, reply, sizeof reply);
  std::memcpy(report.bytes, reply, sizeof reply);
  SendReport(report);
}

void DoSend(const Command& command) {
  Report report = Begin(command);
  // Twice the kernel's maximum, so that sizes beyond the limit still have real bytes behind them
  // when the test wants to see them refused.
  static uint8_t payload[2 * kernel::kMaxMessageSize];
  report.status = kernel::Send(command.target, command.selector, payload, command.size);
  SendReport(report);
}

void DoSendSeries(const Command& command) {
  Report report = Begin(command);
  static uint8_t payload[2 * kernel::kMaxMessageSize];
  for (uint32_t i = 0; i < command.value && i < probe::kMaxSeries; ++i) {
    uint32_t size = 0;
    // Size i lies at byte 4 * i of the text, and its status goes to the same offset in the report.
    // Nine statuses of 4 bytes fill the 36 report bytes exactly, so kMaxSeries cannot grow without
    // a larger Report. The copies avoid reading a char array as integers.
    std::memcpy(&size, command.text + 4 * i, sizeof size);
    const OStatus status = size == probe::kNullMessage
                               ? kernel::Send(command.target, command.selector, nullptr, 8)
                               : kernel::Send(command.target, command.selector, payload, size);
    std::memcpy(report.bytes + 4 * i, &status, sizeof status);
  }
  SendReport(report);
}

// Goes on sending after a failure, so later sends can still succeed. With five sends of which only
// the third fails, status holds the third's error while status2 and value are both 4.
void DoSendMany(const Command& command) {
  Report report = Begin(command);
  static uint8_t payload[kernel::kMaxMessageSize];
  for (uint32_t i = 0; i < command.value; ++i) {
    const OStatus status = kernel::Send(command.target, command.selector, payload, command.size);
    if (status == kernel::kOK) {
      ++report.status2;
    } else if (report.status == kernel::kOK) {
      report.status = status;
    }
  }
  report.value = static_cast<uint32_t>(report.status2);
  SendReport(report);
}

// The region id travels in the command's value for every op but kNewRegion, which returns the new
// id in the report's value. The last branch takes whatever op is not named above it, so a new
// region op needs its own branch before it.
void DoRegion(const Command& command) {
  Report report = Begin(command);
  if (command.op == probe::kNewRegion) {
    RegionID id = 0;
    void* base = nullptr;
    report.status =
        kernel::NewSharedMemoryRegion(command.size, kernel::kRegionModeShared, &id, &base);
    if (report.status == kernel::kOK) {
      std::memset(base, static_cast<int>(command.value), command.size);
      // Without the flag no permission is given and status2 stays 0.
      if (command.flag != 0) report.status2 = kernel::AllowToAttachMemoryRegion(id, 2, 0, 0);
    }
    report.value = id;
    report.address = reinterpret_cast<uintptr_t>(base);
  } else if (command.op == probe::kAttach) {
    void* base = nullptr;
    void* again = nullptr;
    report.status = kernel::AttachMemoryRegion(command.value, kernel::kAttachReadWrite, &base);
    // Attaching twice in a row lets the test compare both statuses and both addresses for a region
    // that is already attached.
    report.status2 = kernel::AttachMemoryRegion(command.value, kernel::kAttachReadWrite, &again);
    report.address = reinterpret_cast<uintptr_t>(base);
    report.address2 = reinterpret_cast<uintptr_t>(again);
    if (base != nullptr) report.bytes[0] = *static_cast<uint8_t*>(base);
  } else if (command.op == probe::kWriteRegion) {
    void* base = nullptr;
    report.status = kernel::AttachMemoryRegion(command.value, kernel::kAttachReadWrite, &base);
    if (base != nullptr) *static_cast<uint8_t*>(base) = static_cast<uint8_t>(command.flag);
  } else if (command.op == probe::kDetach) {
    report.status = kernel::DetachMemoryRegion(command.value);
  } else {
    report.status = kernel::DeleteSharedMemoryRegion(command.value);
  }
  SendReport(report);
}

// The monotonic clock does not jump when the wall clock is set, and its readings can be compared
// between processes on one machine. 3 s and 5 ns give 3000000005.
uint64_t NowNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// `address` and `address2` of the report: when the entry's work began and ended.
void DoReplies(const Command& command, uint64_t began = 0) {
  Report report = Begin(command);
  report.address = began;
  // Names the module that slept, so overlapping sleeps in several modules can be told apart. The
  // reply itself still carries the command's value.
  if (command.op == probe::kSleepThenReply) report.value = myOid;
  const uint32_t answer[2] = {probe::kPong, command.value};
  // Leaves the entry before replying, to show what Reply does afterwards. The report's value keeps
  // the first ExitEntry's result, the second one's is dropped, and CommandEntry calls it once more
  // at its end.
  if (command.op == probe::kExitEntryThenReply) {
    report.value = static_cast<uint32_t>(kernel::ExitEntry());
    (void)kernel::ExitEntry();
  }
  report.status = kernel::Reply(answer, sizeof answer);
  if (command.op == probe::kReplyTwice) report.status2 = kernel::Reply(answer, sizeof answer);
  // Taken after the reply, so the reported span covers both the sleep and the Reply.
  report.address2 = NowNanos();
  SendReport(report);
}

void DoConsole(const Command& command) {
  Report report = Begin(command);
  if (command.op == probe::kConsoleWrite) {
    // The length comes from strlen, so the command's text must end with a zero within its 160
    // bytes.
    trap::ConsoleRecord record{1, const_cast<char*>(command.text), strlen(command.text), 1};
    report.status = kernel::Trap(trap::kGroupConsole, trap::kConsoleWrite, &record);
  } else {
    char line[sizeof report.bytes] = {};
    trap::ConsoleRecord record{0, line, sizeof line, 1};
    report.status = kernel::Trap(trap::kGroupConsole, trap::kConsoleRead, &record);
    // The length is read back from the record after the trap, because the record went in with the
    // full size of the line buffer.
    report.size = static_cast<uint32_t>(record.length);
    std::memcpy(report.bytes, line, sizeof line);
  }
  SendReport(report);
}

void DoSendForReply(const Command& command) {
  Report report = Begin(command);
  const uint32_t ping[2] = {probe::kPong, 0};
  ReplyHandle handle{-1, 0};
  // The made-up handle comes from no SendForReply, so nothing is sent and the report's status
  // stays 0.
  if (command.op == probe::kReceiveUnknown) {
    handle = ReplyHandle{12345, 0};
  } else {
    report.status =
        kernel::SendForReply(command.target, command.selector, ping, sizeof ping, &handle);
  }
  uint8_t reply[16];
  std::memset(reply, 0xEE, sizeof reply);
  size_t received = 0;
  const trap::ReplyDescriptor info{trap::kReceiveReplyCode, 0, handle};
  trap::ReceiveReplyRecord record{handle, reply, sizeof reply, &received, &info, 1, {-1, 0}};
  // The receive is tried even when the send failed. The trap's own result goes to status2, and the
  // status left in the record goes to value.
  report.status2 = kernel::Trap(trap::kGroupKernel, trap::kReceiveReply, &record);
  report.size = static_cast<uint32_t>(received);
  report.value = static_cast<uint32_t>(record.status);
  std::memcpy(report.bytes, reply, sizeof reply);
  SendReport(report);
}

// Needs the message buffer itself, since the Command copy ends after 184 bytes. Counts what is not
// zero between the stated size and the kernel's maximum; a clean tail gives 0.
void DoZeroCheck(const Command& command, const uint8_t* message) {
  Report report = Begin(command);
  for (size_t i = command.size; i < kernel::kMaxMessageSize; ++i) {
    if (message[i] != 0) ++report.value;
  }
  SendReport(report);
}

void DoFindObject(const Command& command) {
  Report report = Begin(command);
  OID oid = 0;
  report.status = kernel::FindObjectByName(command.text, &oid);
  report.value = oid;
  SendReport(report);
}

// Works on a local copy of the command, so kCallSelf can change the target without touching the
// message. Cases that break share the ExitEntry at the end, which therefore runs after their
// report was sent. Ops without a case, such as kFill and kEndWithoutReply, go straight to it.
void CommandEntry(void* message) {
  Command command{};
  std::memcpy(&command, message, sizeof command);
  switch (command.op) {
    case probe::kCall:
    case probe::kCallSelf:
      if (command.op == probe::kCallSelf) command.target = myOid;
      DoCall(command);
      break;
    // Produces two reports with the same op: first the outcome of the call made here, then that of
    // the reply to this entry's own caller.
    case probe::kCallThenReply:
      DoCall(command);
      DoReplies(command);
      break;
    case probe::kSend:
      DoSend(command);
      break;
    case probe::kSendSeries:
      DoSendSeries(command);
      break;
    case probe::kSendMany:
      DoSendMany(command);
      break;
    case probe::kReplyTwice:
    case probe::kExitEntryThenReply:
      DoReplies(command);
      break;
    case probe::kNewRegion:
    case probe::kAttach:
    case probe::kDetach:
    case probe::kDelete:
    case probe::kWriteRegion:
      DoRegion(command);
      break;
    case probe::kConsoleRead:
    case probe::kConsoleWrite:
      DoConsole(command);
      break;
    case probe::kSleepThenReply: {
      // The start is taken before the sleep and handed on, because DoReplies sees only the end.
      const uint64_t began = NowNanos();
      usleep(command.value * 1000u);
      DoReplies(command, began);
      break;
    }
    case probe::kSendForReply:
    case probe::kReceiveUnknown:
      DoSendForReply(command);
      break;
    case probe::kZeroCheck:
      DoZeroCheck(command, static_cast<const uint8_t*>(message));
      break;
    case probe::kAbort:
      kernel::Abort();
    case probe::kKillSelf:
      kill(getpid(), SIGKILL);
      break;
    case probe::kFindObject:
      DoFindObject(command);
      break;
    case probe::kCountDescriptors: {
      Report report = Begin(command);
      if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(fds)) {
          if (entry->d_name[0] != '.') ++report.value;
        }
        closedir(fds);
        // Listing the directory takes a descriptor that appears in the listing. With 0 to 3 open,
        // five entries are counted and 4 is reported.
        --report.value;  // the directory's own
      }
      SendReport(report);
      break;
    }
    case probe::kRawPacket: {
      Report report = Begin(command);
      (void)!send(module_link::kModuleLinkFd, command.text, command.size, MSG_NOSIGNAL);
      // A packet may get no answer at all, so the wait ends after 300 ms and value stays 0. An
      // answer shorter than 8 bytes counts as none.
      pollfd link{module_link::kModuleLinkFd, POLLIN, 0};
      module_link::Answer answer{};
      if (poll(&link, 1, 300) == 1 &&
          recv(module_link::kModuleLinkFd, &answer, sizeof answer, 0) >= 8) {
        report.value = 1;
        report.status = answer.status;
      }
      SendReport(report);
      break;
    }
    case probe::kCountLifecycle: {
      Report report = Begin(command);
      report.value = lifecycleMessages;
      SendReport(report);
      break;
    }
    case probe::kFarewellLooksUp:
      farewellLooksUp = true;
      SendReport(Begin(command));
      break;
    case probe::kScribbleLaneCount: {
      link_ring::Direction& toKernel = MappedLane()->toKernel;
      // The count only grows, and masking it gives the place in the ring, which needs kRingBytes
      // to be a power of two. In a ring of 4096 bytes, a count of 5000 means offset 904.
      const uint64_t written = toKernel.written.value.load();
      const link_ring::PacketHeader huge{1u << 30, 0};
      std::memcpy(toKernel.bytes + (written & (link_ring::kRingBytes - 1)), &huge, sizeof huge);
      // The header must be in the ring before the count makes it visible. The count moves by only
      // 16 bytes although the header claims 1 GiB. Clearing the sleep flag and waking its futex
      // then gets a sleeping consumer to look.
      toKernel.written.value.store(written + 16);
      toKernel.consumerAsleep.value.store(0);
      (void)syscall(SYS_futex, &toKernel.consumerAsleep.value, FUTEX_WAKE, 1, nullptr, nullptr, 0);
      pause();  // the kernel ends this process
      break;
    }
    case probe::kScribbleLaneRoom: {
      MappedLane()->toModule.read.value.store(UINT64_MAX);
      OID oid = 0;
      (void)kernel::FindObjectByName(probe::kProbeName, &oid);  // its answer has no room
      pause();
      break;
    }
    case probe::kGarbage: {
      const uint8_t junk[3] = {0xFF, 0xFF, 0xFF};
      (void)!write(3, junk, sizeof junk);
      pause();  // the kernel ends this process
      break;
    }
    default:
      break;
  }
  (void)kernel::ExitEntry();
}

// The second word is this module's own id, so a caller can tell which module answered.
void PingEntry(void*) {
  const uint32_t answer[2] = {probe::kPong, myOid};
  (void)kernel::Reply(answer, sizeof answer);
  (void)kernel::ExitEntry();
}

// Lifecycle entries answer with a status reply, as every module's do; Launch,
// Halt and Teardown also say so on the console.
void LifecycleEntry(void*) {
  // Launch, Halt and Teardown come through here too, so the count covers all four lifecycle
  // selectors.
  ++lifecycleMessages;
  // The second word passes on the result of the id lookup made during static construction, so a
  // failure there shows in every lifecycle answer.
  const int32_t reply[2] = {2, startupStatus};
  (void)kernel::Reply(reply, sizeof reply);
  (void)kernel::ExitEntry();
}

// Writes the text before answering, so the console call has returned by the time the sender gets
// its reply.
void SayAndAnswer(const char* text) {
  trap::ConsoleRecord record{1, const_cast<char*>(text), strlen(text), 1};
  (void)kernel::Trap(trap::kGroupConsole, trap::kConsoleWrite, &record);
  LifecycleEntry(nullptr);
}

void LaunchEntry(void*) {
  SayAndAnswer("probe: launched\n");
}
void HaltEntry(void*) {
  SayAndAnswer("probe: halt\n");
}
void TeardownEntry(void*) {
  SayAndAnswer("probe: teardown\n");
}

}  // namespace

EntryRow entryTable[] = {
    {0, LifecycleEntry},
    {1, LaunchEntry},
    {2, HaltEntry},
    {3, TeardownEntry},
    {probe::kCommandEntry, CommandEntry},
    {probe::kPingEntry, PingEntry},
    {kNoSelector, kernel::ModuleStart},
};
