// The link requests besides messages: start-up (names, the entry table, the
// end of start-up), shared memory regions and the console.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/kernel/link_requests.h"
#include "kernel/kernel_calls.h"
#include "kernel/kernel_status.h"
#include "kernel/traps.h"
#include "wire/lifecycle_message.h"

namespace platform {

using module_link::Kind;
using module_link::ReadRecord;

// ---------------------------------------------------------------- start-up

void LinkRequests::HandleFindObject(Module& module, const uint8_t* packet, size_t size) {
  module_link::FindObjectRequest request{};
  // A packet ReadRecord turns down ends the module through Drop, without an answer. A readable
  // request with a bad value is answered with an error and the module lives on.
  if (!ReadRecord(packet, size, request)) {
    parts_.ends.Drop(module, "sent a malformed FindObjectByName");
    return;
  }
  // The search stays within the field, so a name that fills it with no terminator gets
  // kErrorBadArgument instead of being read past its end.
  const char* end = static_cast<const char*>(std::memchr(request.name, '\0', sizeof request.name));
  module_link::Answer answer{};
  if (end == nullptr) {
    answer.status = kernel::kErrorBadArgument;
  } else {
    answer.oid = parts_.objects.FindObject(
        std::string(request.name, static_cast<size_t>(end - request.name)));
    // On a miss the answer carries both kNoObject and kErrorNotFound.
    answer.status = answer.oid == kNoObject ? kernel::kErrorNotFound : kernel::kOK;
  }
  SendAnswer(module, answer);
}

// Two requests share this record. With `announce` false the module hands over its selectors; with
// `announce` true it only has its claim compared with the table already stored. The hand-over must
// come first: an announcement without a table gets kErrorBadArgument.
void LinkRequests::HandleEntryTable(Module& module, const uint8_t* packet, size_t size,
                                    bool announce) {
  module_link::EntryTableRequest request{};
  if (!ReadRecord(packet, size, request)) {
    parts_.ends.Drop(module, "sent a malformed entry table request");
    return;
  }
  if (announce) {
    // When EntryCount() is 3, only an announcement of 3 rows under kAnnounceCode matches; nothing
    // is stored either way.
    const bool matches = module.HasEntryTable() && request.code == trap::kAnnounceCode &&
                         request.rowCount == static_cast<int32_t>(module.EntryCount());
    Answer(module, matches ? kernel::kOK : kernel::kErrorBadArgument);
    return;
  }
  // The sign is tested before the cast, which would turn -1 into a huge count. The selectors must
  // fill the rest of the packet exactly: 3 rows need 3 * sizeof(Selector) bytes, no more and no
  // fewer, and this keeps the memcpy below inside the packet.
  if (request.rowCount < 0 || request.rowCount > module_link::kMaxEntryRows ||
      size - sizeof request != static_cast<size_t>(request.rowCount) * sizeof(Selector)) {
    Answer(module, kernel::kErrorBadArgument);
    return;
  }
  if (module.HasEntryTable()) {
    Answer(module, kernel::kErrorBadArgument);  // the table never changes once handed over
    return;
  }
  std::vector<Selector> selectors(static_cast<size_t>(request.rowCount));
  std::memcpy(selectors.data(), packet + sizeof request, selectors.size() * sizeof(Selector));
  module.SetEntryTable(std::move(selectors));
  Answer(module, kernel::kOK);
}

// Ends start-up once FinishStartup agrees. If it refuses, the module gets an error, the baton is
// not released and the start-up callback is left where it is.
void LinkRequests::HandleFinishStartup(Module& module) {
  if (!module.FinishStartup()) {
    Answer(module, kernel::kErrorBadArgument);
    return;
  }
  // Start-up holds the baton in fast mode; without this release no other module would get its
  // turn.
  parts_.scheduler.Release(module);
  Answer(module, kernel::kOK);
  // The callback is optional, and it is handed to the router only after the module has its answer.
  if (std::function<void(bool)> started = module.TakeStarted()) {
    parts_.router.PostWork([started = std::move(started)]() { started(true); });
  }
}

// ---------------------------------------------------------------- regions

void LinkRequests::HandleRegion(Module& module, Kind kind, const uint8_t* packet, size_t size) {
  // The region kinds share one record, and each branch reads just the fields it needs; detach and
  // delete ignore `mode` and `size`.
  module_link::RegionRequest request{};
  if (!ReadRecord(packet, size, request)) {
    parts_.ends.Drop(module, "sent a malformed region request");
    return;
  }
  switch (kind) {
    case Kind::kNewRegion:
      HandleNewRegion(module, request);
      return;
    case Kind::kAllowAttach:
      // The two modes a module may allow others to attach with.
      if (request.mode != kernel::kAttachReadWrite && request.mode != kernel::kRegionModeShared) {
        Answer(module, kernel::kErrorBadArgument);
        return;
      }
      // The mode is checked but not passed on, so both accepted modes have the same effect here.
      Answer(module, parts_.regions.AllowAttach(module.Oid(), request.region));
      return;
    case Kind::kAttach:
      HandleAttach(module, request);
      return;
    case Kind::kDetach:
      Answer(module, parts_.regions.Detach(module.Oid(), request.region));
      return;
    // Whatever kind has no case above is treated as a delete, so a new region kind needs its own
    // case or it would delete the region it names.
    default:
      HandleDeleteRegion(module, request);
      return;
  }
}

void LinkRequests::HandleNewRegion(Module& module, const module_link::RegionRequest& request) {
  if (request.mode != kernel::kRegionModeShared) {
    Answer(module, kernel::kErrorBadArgument);
    return;
  }
  // The module's limits are checked before Create, so a refused request never gets as far as the
  // host. The module sees kErrorNoMemory and the operator is told which limit it met.
  const RegionRefusal refusal =
      parts_.regions.CheckCreate(module.Oid(), request.size, kRegionLimits);
  if (refusal != RegionRefusal::kNone) {
    NoteRegionRefusal(module, refusal);
    Answer(module, kernel::kErrorNoMemory);
    return;
  }
  RegionTable::Region* region = nullptr;
  // Cleared so that a nonzero errno after a failed Create comes from that call and not from an
  // earlier one. A failure that leaves it 0 is answered without a note about the host.
  errno = 0;
  const OStatus status = parts_.regions.Create(module.Oid(), request.size, &region);
  if (status != kernel::kOK) {
    if (errno != 0) NoteHostRefusal(module, request.size, errno);
    Answer(module, status);
    return;
  }
  AnswerWithRegion(module, *region);
}

// The module sees only "no memory"; the operator is told what the host said,
// since a file-size limit (ulimit -f) or a full /dev/shm is theirs to change.
void LinkRequests::NoteHostRefusal(Module& module, size_t size, int error) {
  std::string what = "could not get a shared memory region of " + std::to_string(size) +
                     " bytes from the host: " + std::strerror(error);
  if (error == EFBIG) what += " (the file-size limit, ulimit -f, bounds shared memory too)";
  parts_.notices.Reached(module.Oid(), module.Name(), LimitNotices::Limit::kHostRefusal, what);
}

// Attaching takes kAttachReadWrite alone, although AllowAttach also accepts kRegionModeShared. A
// limit refusal becomes kErrorNoMemory, while a failed Attach passes its own status on to the
// module.
void LinkRequests::HandleAttach(Module& module, const module_link::RegionRequest& request) {
  if (request.mode != kernel::kAttachReadWrite) {
    Answer(module, kernel::kErrorBadArgument);
    return;
  }
  const RegionRefusal refusal =
      parts_.regions.CheckAttach(module.Oid(), request.region, kRegionLimits);
  if (refusal != RegionRefusal::kNone) {
    NoteRegionRefusal(module, refusal);
    Answer(module, kernel::kErrorNoMemory);
    return;
  }
  RegionTable::Region* region = nullptr;
  const OStatus status = parts_.regions.Attach(module.Oid(), request.region, &region);
  if (status != kernel::kOK) {
    NoteFailedAttach(module);
    Answer(module, status);
    return;
  }
  AnswerWithRegion(module, *region);
}

void LinkRequests::NoteRegionRefusal(const Module& module, RegionRefusal refusal) {
  using Limit = LimitNotices::Limit;
  const std::string regions = std::to_string(kRegionLimits.maxRegions);
  // Bytes to whole MiB, rounded down: 67108864 >> 20 is 64.
  const std::string mebibytes = std::to_string(kRegionLimits.maxBytes >> 20);
  const std::string attached = std::to_string(kRegionLimits.maxAttached);
  switch (refusal) {
    case RegionRefusal::kRegionCount:
      return parts_.notices.Reached(module.Oid(), module.Name(), Limit::kRegionCount,
                                    "has " + regions +
                                        " regions, as many as a module may have; it is refused "
                                        "more");
    case RegionRefusal::kRegionBytes:
      return parts_.notices.Reached(module.Oid(), module.Name(), Limit::kRegionBytes,
                                    "asked for more than " + mebibytes +
                                        " MiB of regions in all, the most a module may have; it "
                                        "is refused more");
    case RegionRefusal::kAttachedCount:
      return parts_.notices.Reached(module.Oid(), module.Name(), Limit::kAttachedRegions,
                                    "holds " + attached +
                                        " attached regions, as many as a module may hold; it is "
                                        "refused more");
    // Both callers test for kNone first, so nothing is reported for it.
    case RegionRefusal::kNone:
      return;
  }
}

// An observer meets a region that has just gone now and then; a module whose
// attaches keep failing is looking for regions nobody gave it.
void LinkRequests::NoteFailedAttach(const Module& module) {
  const uint32_t inARow = parts_.regions.UsageOf(module.Oid()).failedAttachesInARow;
  // With a threshold of 8, a count of 7 is silent, while 8 and each higher count go to the
  // notices.
  if (inARow < kRegionLimits.reportFailedAttachesAfter) return;
  parts_.notices.Reached(module.Oid(), module.Name(), LimitNotices::Limit::kFailedAttaches,
                         "failed " + std::to_string(inARow) +
                             " attaches in a row, of regions that do not exist or were never "
                             "allowed to it: it may be guessing region IDs");
}

void LinkRequests::HandleDeleteRegion(Module& module, const module_link::RegionRequest& request) {
  const OStatus status = parts_.regions.Delete(module.Oid(), request.region);
  // The link drops its record of the region only after a successful delete; a refused delete
  // leaves the region in place, and the record must stay with it. Detach does not touch this
  // record.
  if (status == kernel::kOK) module.Link().ForgetRegion(request.region);
  Answer(module, status);
}

// Common end of creating and attaching: describes the region and adds its descriptor if the
// module's link still needs it.
void LinkRequests::AnswerWithRegion(Module& module, const RegionTable::Region& region) {
  module_link::Answer answer{};
  answer.status = kernel::kOK;
  answer.region = region.id;
  answer.regionSize = region.size;
  // Asked once and used twice, so that `mapNeeded` and the descriptor agree: 1 goes with
  // region.fd, 0 with -1, which stands for no descriptor.
  const bool first = module.Link().NeedsDescriptor(region.id);
  answer.mapNeeded = first ? 1 : 0;
  SendAnswer(module, answer, first ? region.fd : -1);
}

// ---------------------------------------------------------------- console

void LinkRequests::HandleConsole(Module& module, Kind kind, const uint8_t* packet, size_t size) {
  module_link::ConsoleRequest request{};
  if (!ReadRecord(packet, size, request)) {
    parts_.ends.Drop(module, "sent a malformed console request");
    return;
  }
  // Counted before the values are checked, so a request refused further down still counts as
  // progress for the stall guard.
  parts_.scheduler.NoteProgress();  // the operator's dialogue
  if (kind == Kind::kConsoleWrite) {
    // A header that says 5 with 4 bytes behind it ends the module. The match is also what keeps
    // Write within the packet, since it is given the length from the header.
    if (size - sizeof request != request.length) {
      parts_.ends.Drop(module, "sent console text whose size does not match its packet");
      return;
    }
    const bool written = parts_.console.Write(
        request.channel, reinterpret_cast<const char*>(packet + sizeof request), request.length);
    if (!written) {
      Answer(module, kernel::kErrorBadArgument);
      return;
    }
    AnswerConsoleWrite(module);
    return;
  }
  // Reading works on channel 0 only, and a read of no bytes is refused before the module starts to
  // wait.
  if (request.channel != 0 || request.length == 0) {
    Answer(module, kernel::kErrorBadArgument);
    return;
  }
  const Module::Entry& entry = module.RunningEntry();
  // True only if the kernel itself sent the Halt or Teardown being run; the same selector from
  // another sender does not count.
  const bool duringShutdown =
      entry.from == ObjectTable::kKernelOid && (entry.selector == lifecycle::kHaltSelector ||
                                                entry.selector == lifecycle::kTeardownSelector);
  // The wait begins before the read is handed over, so the module is already marked as waiting
  // when consoleReads takes it on. No answer is sent from here, and the module keeps the baton.
  parts_.scheduler.BeginWait(module, Module::Wait::kConsole);
  parts_.consoleReads.Read(module, request.length, duringShutdown);
}

// The text has already been accepted; only the answer may be held back, which keeps the module
// from writing more while the terminal is behind. A backlog of exactly kMaxConsoleBacklog is still
// answered at once.
void LinkRequests::AnswerConsoleWrite(Module& module) {
  if (parts_.console.Backlog() <= kMaxConsoleBacklog) {
    Answer(module, kernel::kOK);
    return;
  }
  parts_.notices.Reached(module.Oid(), module.Name(), LimitNotices::Limit::kConsoleOutput,
                         "has written " + std::to_string(kMaxConsoleBacklog >> 10) +
                             " KiB of console output the terminal has not taken yet; it waits "
                             "until the terminal takes it");
  // The callback keeps the OID and looks the module up again, because the module may be gone by
  // the time the terminal catches up.
  const OID oid = module.Oid();
  // Must come before the callback is registered, since the callback ends this wait.
  module.BeginConsoleOutputWait();
  parts_.console.WhenBacklogAtMost(kMaxConsoleBacklog, [this, oid]() {
    Module* waiting = parts_.objects.FindModule(oid);
    if (waiting == nullptr || waiting->Gone()) return;
    waiting->EndConsoleOutputWait();
    Answer(*waiting, kernel::kOK);
  });
}

}  // namespace platform
