#pragma once
// The loop-back: an object cannot Call one of its own entries through the kernel
// (it would wait for itself), so the entry function is looked up in the object's
// own entry table and called directly, and its handler answers with LocalReply
// instead of the kernel Reply.
//
// An entry reached this way must return to its caller instead of ending the
// entry through the kernel.

#include <cstdint>

#include "comm/pending_call.h"
#include "kernel/kernel_types.h"

// Runs the entry `selector` of this object with a copy of the message in a
// zero-filled buffer of the kernel's largest message size; stores the new call's
// handle in `*handle` (null again when the call failed).
[[nodiscard]] OStatus LocalSend(Selector selector, const void* message, uint32_t size,
                                PendingCall** handle);

// Answers the newest waiting local call with a copy of `size` bytes of `data`.
[[nodiscard]] OStatus LocalReply(const void* data, uint32_t size);

// Collects the reply of `handle` into `buffer`; `replySize`, when given, gets
// the reply's size. A buffer too small answers kLocalBufferTooSmall and keeps it.
[[nodiscard]] OStatus LocalReceive(PendingCall* handle, void* buffer, uint32_t bufferSize,
                                   uint32_t* replySize = nullptr);

// Gives the call up.
[[nodiscard]] OStatus LocalDiscard(PendingCall* handle);

// LocalSend then LocalReceive, discarding the call when the buffer is too small.
[[nodiscard]] OStatus LocalCall(Selector selector, const void* message, uint32_t size, void* reply,
                                uint32_t replySize);

// True while `message` is the buffer that LocalSend is delivering: the handler
// then answers through LocalReply. How a message arrived is known only this way,
// never from its content.
bool IsLocalDelivery(const void* message);
