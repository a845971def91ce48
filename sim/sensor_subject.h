#pragma once
// The robot's sending end of the sensor channel, written against the channel
// message layouts (both generations). Observers attach with a ControlMessage at
// the control entry and pace the stream with ready messages at the ready entry.
//
// Every 32 ms the robot publishes one sensor vector. Each observer has a ring
// of regions of its own, made when it attaches and deleted when it goes, so no
// observer can hold up another: the vector is written into a free region of
// each taker's ring. A region stays taken while its observer holds it (sent,
// not yet handed back) or has it waiting (the newest vector kept for an
// observer that is not ready). A ready observer gets the vector at once; one
// that is not ready gets the newest vector at its next ReadyOn. An observer
// whose every region is held gets no vector (a held region is never
// overwritten): it is the slow one, and the robot says so once.

#include <array>
#include <cstdint>

#include "host/kernel/system_object.h"
#include "sim/sensor_vector_writer.h"
#include "wire/channel_messages.h"

namespace robot {

class SensorSubject {
 public:
  static constexpr int32_t kRingSize = 8;
  static constexpr int32_t kMaxObservers = 3;

  void Open(platform::KernelPort& kernel, OID self, Selector readySelector);

  void HandleControl(const platform::IncomingMessage& message);
  void HandleReady(const platform::IncomingMessage& message);
  void Publish(const SensorFrames& frames);
  // Object `oid` is gone: its observers are dropped and their rings deleted.
  void Forget(OID oid);

  int32_t ObserverCount() const;
  // Free regions in the ring of `oid`'s first observer; -1 when it has none.
  int32_t FreeRegions(OID oid) const;

 private:
  enum class Use : uint8_t { kFree, kWaiting, kHeld };
  struct Region {
    RegionID id = 0;
    uint8_t* base = nullptr;
    Use use = Use::kFree;
  };
  struct Observer {
    bool inUse = false;
    WireEntry entry = kNoWireEntry;  // its notify entry
    int32_t protocol = kProtocol22;
    uint32_t skip = 0;
    uint32_t skipCounter = 0;
    bool ready = false;     // a ReadyOn came and nothing was sent since
    bool off = false;       // a ReadyOff came: nothing is kept for it
    bool reported = false;  // said once that it holds its whole ring
    int32_t waiting = -1;   // ring index of the newest vector not yet sent
    std::array<Region, kRingSize> ring{};
  };

  [[nodiscard]] OStatus AddRecord(const ControlMessage& control, int32_t protocol, OID sender);
  [[nodiscard]] OStatus RemoveRecord(const ControlMessage& control, OID sender);
  [[nodiscard]] bool MakeRing(Observer& observer);
  void DeleteRing(Observer& observer);
  void Drop(Observer& observer);
  Observer* FindObserver(WireEntry entry);
  static int32_t FindFreeRegion(const Observer& observer);
  void Offer(Observer& observer, const SensorFrames& frames);
  void ReportSlow(Observer& observer);
  void SendWaiting(Observer& observer);
  void ReturnHandle(Observer& observer, uint32_t handle);
  void ReturnPair(Observer& observer, const UnlockPair& pair);
  void Release(Observer& observer);
  [[nodiscard]] OStatus SendNotify(const Observer& observer, int32_t region);

  platform::KernelPort* kernel_ = nullptr;
  OID self_ = kNoObject;
  WireEntry readyEntry_ = kNoWireEntry;
  std::array<Observer, kMaxObservers> observers_{};
};

}  // namespace robot
