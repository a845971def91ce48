#pragma once
// The test binary's one object: it holds nothing itself; the fixture points its
// entries at a fresh subject and observer for every test. Selectors follow the
// tuning module: 4 control, 5 ready, 6 connect, 7 notify.

#include <vector>

#include "comm/notify_info.h"
#include "comm/observer.h"
#include "comm/ready_info.h"
#include "comm/subject.h"
#include "framework/object.h"
#include "kernel/module_start.h"

inline constexpr Selector kControlSelector = 4;
inline constexpr Selector kReadySelector = 5;
inline constexpr Selector kConnectSelector = 6;
inline constexpr Selector kNotifySelector = 7;
// An entry whose behaviour a test sets, for the loop-back's own tests.
inline constexpr Selector kScriptedSelector = 9;

class ChannelObject : public OObject {
 public:
  OSubject* subject = nullptr;
  OObserver* observer = nullptr;
  OStatus controlConsent = 0;
  OStatus connectConsent = 0;

  // What the entries saw, in order.
  std::vector<OStatus> controlResults;
  std::vector<OStatus> readyResults;
  std::vector<OStatus> connectResults;
  std::vector<OStatus> notifyResults;
  std::vector<ReadyInfo> readyEvents;
  std::vector<NotifyInfo> notifyEvents;
  // Run inside the notify entry, after the handler (the application's part).
  void (*onNotify)(ChannelObject& self, NotifyInfo& info) = nullptr;

  void Clear() {
    subject = nullptr;
    observer = nullptr;
    controlConsent = connectConsent = 0;
    controlResults.clear();
    readyResults.clear();
    connectResults.clear();
    notifyResults.clear();
    readyEvents.clear();
    notifyEvents.clear();
    onNotify = nullptr;
  }
};

extern ChannelObject channelObject;

void ControlStub(void* message);
void ReadyStub(void* message);
void ConnectStub(void* message);
void NotifyStub(void* message);
// Row kScriptedSelector runs this, when set.
extern void (*scriptedEntry)(void* message);
