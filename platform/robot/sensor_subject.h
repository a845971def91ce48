#pragma once
// The robot's sending end of the sensor channel, written against the channel
// message layouts (both generations). Observers attach with a ControlMessage at
// the control entry and pace the stream with ready messages at the ready entry.
//
// Every 32 ms the robot publishes one sensor vector. It is written into a free
// region of a small ring of the robot's own; a region stays taken while any
// observer holds it (sent, not yet handed back) or has it waiting (the newest
// vector kept for an observer that is not ready). A ready observer gets the
// vector at once; one that is not ready gets the newest vector at its next
// ReadyOn. When no region is free the vector is dropped: a held region is
// never overwritten.

#include <array>
#include <cstdint>

#include "comm/messages.h"
#include "platform/kernel/system_object.h"
#include "platform/robot/sensor_vector_writer.h"

namespace robot {

class SensorSubject {
 public:
  static constexpr int32_t kRingSize = 8;
  static constexpr int32_t kMaxObservers = 3;

  // Creates the ring. False when the kernel refused a region; the stream is
  // then off.
  [[nodiscard]] bool Open(platform::KernelPort& kernel, OID self, Selector readySelector);

  void HandleControl(const platform::IncomingMessage& message);
  void HandleReady(const platform::IncomingMessage& message);
  void Publish(const SensorFrames& frames);
  // Object `oid` is gone: its observers are dropped and their regions freed.
  void Forget(OID oid);

  int32_t ObserverCount() const;
  int32_t FreeRegions() const;

 private:
  struct Region {
    RegionID id = 0;
    uint8_t* base = nullptr;
    int32_t users = 0;  // observers holding it or having it waiting
  };
  struct Observer {
    bool inUse = false;
    WireEntry entry = kNoWireEntry;  // its notify entry
    int32_t protocol = kProtocol22;
    uint32_t skip = 0;
    uint32_t skipCounter = 0;
    bool ready = false;     // a ReadyOn came and nothing was sent since
    bool off = false;       // a ReadyOff came: nothing is kept for it
    int32_t waiting = -1;   // ring index of the newest vector not yet sent
    uint32_t heldMask = 0;  // ring indexes sent and not handed back
  };

  [[nodiscard]] OStatus AddRecord(const ControlMessage& control, int32_t protocol, OID sender);
  [[nodiscard]] OStatus RemoveRecord(const ControlMessage& control, OID sender);
  Observer* FindObserver(WireEntry entry);
  int32_t FindFreeRegion() const;
  void Offer(Observer& observer, int32_t region);
  void SendWaiting(Observer& observer);
  void ReturnHandle(Observer& observer, uint32_t handle);
  void ReturnPair(Observer& observer, const UnlockPair& pair);
  void Release(Observer& observer);
  void Unuse(int32_t region);
  [[nodiscard]] OStatus SendNotify(const Observer& observer, int32_t region);

  platform::KernelPort* kernel_ = nullptr;
  OID self_ = kNoObject;
  WireEntry readyEntry_ = kNoWireEntry;
  uint32_t regionSize_ = 0;
  std::array<Region, kRingSize> ring_{};
  std::array<Observer, kMaxObservers> observers_{};
  bool open_ = false;
};

}  // namespace robot
