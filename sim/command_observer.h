#pragma once
// The robot's receiving end of the command channel, written against the
// channel message layouts (both generations).
//
// 1. The service manager's ConnectMessage (at the connect entry) names the
//    sender's control entry; the observer sends it a ControlMessage (skip 0,
//    minSize 1, maxSize 1), retrying as V10 when the subject does not know the
//    current protocol, and answers the service manager once the subject has.
// 2. Once attached it sends ReadyOn at once.
// 3. Each notification (at the notify entry) is copied out of its regions and
//    checked before anything is played (the sender may still write them); the
//    regions are handed back in the next ready message.
// 4. It asks for more (ReadyOn) whenever at most one vector is left to play,
//    that is when the last one it has starts playing, so a sender answering
//    every ready keeps the joints busy without a gap and the vector a joint
//    plays is never more than one behind.
//
// One subject at a time; a second connect while attached is refused.

#include <array>
#include <cstdint>

#include "host/kernel/system_object.h"
#include "sim/command_player.h"
#include "wire/channel_messages.h"

namespace robot {

class CommandObserver {
 public:
  // Largest vector copied: room for 101 slots. Bytes beyond are not read.
  static constexpr size_t kCopyLimit = 16384;

  explicit CommandObserver(CommandPlayer& player) : player_(player) {}

  void Open(platform::KernelPort& kernel, OID self, Selector notifySelector);

  void HandleConnect(const platform::IncomingMessage& message);
  void HandleNotify(const platform::IncomingMessage& message);
  // Sends ReadyOn if the player is down to its last vector and none is asked for.
  void AskIfDue();
  void Forget(OID oid);

  bool Attached() const { return state_ == State::kAttached; }
  WireEntry Subject() const { return subject_; }
  int32_t Protocol() const { return protocol_; }

 private:
  enum class State { kDetached, kAttaching, kDetaching, kAttached };

  void Attach(const ConnectMessage& connect, size_t textRoom, platform::CallToken call);
  void SendControl(int32_t command, platform::CallToken call);
  void OnAddReply(int32_t command, OStatus status, const uint8_t* reply, size_t size,
                  platform::CallToken call);
  void Detach(platform::CallToken call);
  void OnRemoveReply(platform::CallToken call);
  void ForgetSubject();
  void ReplyToServiceManager(platform::CallToken call, OStatus status);
  void TakeVector(const uint8_t* bytes, size_t size);
  void TakeRegionItem(RegionID region, uint32_t offset, uint64_t size);
  void NotifyCurrent(const platform::IncomingMessage& message);
  void NotifyV10(const platform::IncomingMessage& message);
  void HoldHandle(uint32_t handle);
  void HoldPair(UnlockPair pair);
  void SendReadyOn();

  CommandPlayer& player_;
  platform::KernelPort* kernel_ = nullptr;
  OID self_ = kNoObject;
  WireEntry notifyEntry_ = kNoWireEntry;

  State state_ = State::kDetached;
  WireEntry control_ = kNoWireEntry;  // the subject's control entry
  WireEntry subject_ = kNoWireEntry;  // its ready entry, from the control reply
  int32_t protocol_ = kProtocol22;
  char connectText_[kConnectTextSize] = {};
  bool asked_ = false;    // a ReadyOn went out and no notification came since
  uint32_t attempt_ = 0;  // numbers control messages; a stale reply is told apart

  std::array<uint32_t, kMaxReadyHandles> heldHandles_{};
  std::array<UnlockPair, kMaxReadyHandles> heldPairs_{};
  int32_t heldCount_ = 0;

  std::array<uint8_t, kCopyLimit> copy_{};
};

}  // namespace robot
