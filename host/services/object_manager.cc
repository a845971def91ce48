/*
 * Answers every message with the same status, kErrorNoSuchEntry; Start must come first, as it
 * stores the kernel used to reply.
 */
#include "host/services/object_manager.h"

#include "host/services/status_reply.h"

namespace platform {

void ObjectManager::Start(KernelPort& kernel, OID self) {
  (void)self;
  kernel_ = &kernel;
}

void ObjectManager::OnMessage(const IncomingMessage& message) {
  ReplyStatus(*kernel_, message.call, kernel::kErrorNoSuchEntry);
}

}  // namespace platform
