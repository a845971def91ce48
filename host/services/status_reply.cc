#include "host/services/status_reply.h"

#include "wire/status_reply.h"

namespace platform {

void ReplyStatus(KernelPort& kernel, CallToken call, OStatus status) {
  if (call == 0) return;
  const StatusReply reply{StatusReply::kType, status};
  // A caller that is gone has nobody left to tell.
  (void)kernel.Reply(call, &reply, sizeof(reply));
}

}  // namespace platform
