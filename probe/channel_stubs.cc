/*
 * Connects the kernel's channel messages to the library's channel ends and to jointProbe. A null
 * end, which CreateChannelEnds leaves behind when an allocation fails, is skipped, yet the entry
 * is still ended.
 */
#include "probe/channel_stubs.h"

#include "comm/local_call.h"
#include "comm/notify_info.h"
#include "comm/observer.h"
#include "comm/ready_info.h"
#include "comm/subject.h"
#include "kernel/kernel_calls.h"
#include "probe/joint_probe.h"

void ProbeControlStub(void* message) {
  OSubject* subject = jointProbe.subject[0];
  // A control message this object sent itself runs inside another entry (the
  // loop-back), which must go on after it.
  const bool local = IsLocalDelivery(message);
  // The subject handles a looped-back message too; only the ending of the entry differs.
  if (subject != nullptr) (void)subject->ControlHandler(message, 0);
  if (local) return;
  (void)kernel::ExitEntry();
}

void ProbeReadyStub(void* message) {
  OSubject* subject = jointProbe.subject[0];
  if (subject != nullptr) {
    (void)subject->ReadyHandler(message);
    jointProbe.Ready(ReadyInfo::FromMessage(0, message));
  }
  (void)kernel::ExitEntry();
}

void ProbeConnectStub(void* message) {
  OObserver* observer = jointProbe.observer[0];
  if (observer != nullptr) (void)observer->ConnectHandler(message, 0);
  (void)kernel::ExitEntry();
}

void ProbeNotifyStub(void* message) {
  OObserver* observer = jointProbe.observer[0];
  if (observer != nullptr) {
    // NotifyHandler receives this record by pointer, so it must run before Notify reads it.
    NotifyInfo info(0);
    (void)observer->NotifyHandler(message, &info);
    jointProbe.Notify(info);
  }
  (void)kernel::ExitEntry();
}
