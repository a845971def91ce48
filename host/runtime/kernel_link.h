#pragma once
// The module's end of its link to the kernel. State is plain data, constant
// initialised, so the link works from the first static constructor to the
// last static destructor. A module has one thread: one request at a time.

#include <cstddef>
#include <cstdint>

#include "wire/link_records.h"

namespace runtime {

// Whether this process was started by kineta with a link.
bool LinkConnected();

// Sends one request packet (`record` then `bytes`) and waits for its answer.
// The answer's bytes land in `answerBytes` (at most `capacity`); a descriptor
// that came with it in `*fd` (else -1). Without a link the answer is
// kErrorNoSuchObject. A broken link ends the process: the kernel is gone.
module_link::Answer Request(const void* record, size_t recordSize, const void* bytes,
                            size_t byteCount, void* answerBytes = nullptr, size_t capacity = 0,
                            int* fd = nullptr);

// Sends a packet that has no answer.
void Notify(module_link::Kind kind);
// Sends a request packet (`record` then `bytes`) the kernel does not answer;
// `withNextPacket`: it may wait in the outbox for the next packet that goes.
void Post(const void* record, size_t recordSize, const void* bytes, size_t byteCount,
          bool withNextPacket);

// Holds the running entry's reply back until the next packet (at most
// kMaxMessageSize bytes, already checked): any request sends it first, and the
// end of the entry carries it.
void HoldReply(const void* bytes, size_t size);
// Tells the kernel the entry has ended, with the held-back reply if any.
void EndEntry();

// Between entries: waits for the kernel's next packet. kDeliver: the message
// is copied into `message` (capacity kMaxMessageSize), `delivery` filled.
module_link::Kind WaitForKernel(module_link::Delivery& delivery, uint8_t* message);

}  // namespace runtime
