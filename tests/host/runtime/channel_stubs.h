#pragma once
// The channel entries of a test module whose one object owns the channel ends:
// each passes the message to the end's library handler first, so the channel
// state is current, and then, where the entry concerns the object, to the
// object. `owner` is the module's global object, with members `subject` and
// `observer` (null until its Init) and methods Ready() and Notify(info).

#include "comm/notify_info.h"
#include "comm/observer.h"
#include "comm/subject.h"
#include "kernel/kernel_calls.h"

namespace channel_stubs {

template <auto& owner>
void Control(void* message) {
  if (owner.subject != nullptr) (void)owner.subject->ControlHandler(message, 0);
  (void)kernel::ExitEntry();
}

template <auto& owner>
void Ready(void* message) {
  if (owner.subject != nullptr) {
    (void)owner.subject->ReadyHandler(message);
    owner.Ready();
  }
  (void)kernel::ExitEntry();
}

template <auto& owner>
void Connect(void* message) {
  if (owner.observer != nullptr) (void)owner.observer->ConnectHandler(message, 0);
  (void)kernel::ExitEntry();
}

template <auto& owner>
void Notify(void* message) {
  if (owner.observer != nullptr) {
    NotifyInfo info(0);
    (void)owner.observer->NotifyHandler(message, &info);
    owner.Notify(info);
  }
  (void)kernel::ExitEntry();
}

}  // namespace channel_stubs
