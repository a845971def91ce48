#pragma once
// Commands a test sends to the probe module (entry 4) and the reports the
// module sends back to the in-kernel "OProbe" object (entry 1).

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"

namespace probe {

inline constexpr const char* kProbeName = "OProbe";
inline constexpr Selector kCommandEntry = 4;
inline constexpr Selector kPingEntry = 5;    // replies {kPong}
inline constexpr Selector kReportEntry = 1;  // of OProbe
inline constexpr uint32_t kPong = 0x504f4e47;

enum Op : uint32_t {
  kCall = 2,             // Call(target, selector, 8 bytes) into a 16-byte reply; with
                         // `flag`, the message is a kSleepThenReply command of `flag` ms
  kSend = 3,             // Send(target, selector, `size` bytes)
  kReplyTwice = 4,       // Reply, Reply again
  kEndWithoutReply = 5,  // return at once
  kExitEntryThenReply = 6,
  kNewRegion = 7,  // `size` bytes filled with `value`; allowed when `flag`
  kAttach = 8,     // region `value`, twice; reads its first byte
  kDetach = 9,
  kDelete = 10,
  kConsoleRead = 11,
  kConsoleWrite = 12,    // the command's text
  kSleepThenReply = 13,  // `value` milliseconds; reports when it began and ended
  kSendForReply = 14,    // SendForReply + ReceiveReply
  kZeroCheck = 15,       // counts non-zero bytes past `size` in the message buffer
  kFill = 16,            // a full-size message; nothing to do
  kAbort = 17,
  kKillSelf = 18,
  kFindObject = 19,      // the command's text
  kWriteRegion = 20,     // writes byte `flag` at offset 0 of attached region `value`
  kReceiveUnknown = 21,  // ReceiveReply with a handle never issued
  kCallSelf = 22,
  kCallThenReply = 23,      // Call(target, selector) and then Reply to its own caller
  kGarbage = 24,            // a malformed packet straight onto the kernel link
  kCountDescriptors = 25,   // open descriptors of the module process
  kRawPacket = 26,          // the first `size` bytes of `text` straight onto the link; reports the
                            // answer's status (value 1) or that none came (value 0)
  kCountLifecycle = 27,     // how many lifecycle messages (selectors 0 to 3) it has taken
  kSendSeries = 28,         // `value` Sends (at most 9), their sizes uint32s in `text`
                            // (kNullMessage: a null message of 8 bytes); their statuses as
                            // int32s in `bytes`
  kFarewell = 30,           // reported by the module's static destruction, after Quit
  kSendMany = 29,           // `value` Sends of `size` bytes; `value` the count of kOK, `status`
                            // the first other status
  kScribbleLaneCount = 31,  // fast mode: a packet header of 1 GiB onto its lane, published
  kScribbleLaneRoom = 32,   // fast mode: the count the kernel writes against made impossible;
                            // then a request, which the kernel must answer
  kFarewellLooksUp = 33,    // the farewell looks the probe object up again (a request the
                            // kernel answers after Quit) and says so with `value` 1
};

inline constexpr uint32_t kNullMessage = 0xFFFFFFFF;
inline constexpr uint32_t kMaxSeries = 9;

struct Command {
  uint32_t op;
  OID target;
  Selector selector;
  uint32_t size;
  uint32_t value;
  uint32_t flag;
  char text[160];
};
static_assert(sizeof(Command) == 184);

struct Report {
  uint32_t op;
  OStatus status;
  OStatus status2;
  uint32_t value;
  uint64_t address;
  uint64_t address2;
  uint32_t size;
  uint8_t bytes[36];
};
static_assert(sizeof(Report) == 72);

}  // namespace probe
