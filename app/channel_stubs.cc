#include "app/channel_stubs.h"

#include "app/limb_trainer.h"
#include "comm/local_call.h"
#include "comm/notify_info.h"
#include "comm/observer.h"
#include "comm/ready_info.h"
#include "comm/subject.h"
#include "kernel/kernel_calls.h"

void ControlStub(void* message) {
  OSubject* subject = limbTrainer.subject[0];
  // A control message this object sent itself runs inside another entry (the
  // loop-back), which must go on after it. How it arrived tells, not its content.
  const bool local = IsLocalDelivery(message);
  if (subject != nullptr) (void)subject->ControlHandler(message, 0);
  if (local) return;
  (void)kernel::ExitEntry();
}

void ReadyStub(void* message) {
  OSubject* subject = limbTrainer.subject[0];
  if (subject != nullptr) {
    (void)subject->ReadyHandler(message);
    limbTrainer.Ready(ReadyInfo::FromMessage(0, message));
  }
  (void)kernel::ExitEntry();
}

void ConnectStub(void* message) {
  OObserver* observer = limbTrainer.observer[0];
  if (observer != nullptr) (void)observer->ConnectHandler(message, 0);
  (void)kernel::ExitEntry();
}

void NotifyStub(void* message) {
  OObserver* observer = limbTrainer.observer[0];
  if (observer != nullptr) {
    NotifyInfo info(0);
    (void)observer->NotifyHandler(message, &info);
    limbTrainer.Notify(info);
  }
  (void)kernel::ExitEntry();
}
