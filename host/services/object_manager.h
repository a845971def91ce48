#pragma once
// "OObjectManager": modules look it up and never ask it anything. It offers no
// request, so every message that waits for an answer gets the status reply
// {2, kErrorNoSuchEntry}.

#include "host/kernel/system_object.h"

namespace platform {

class ObjectManager final : public SystemObject {
 public:
  const char* Name() const override { return "OObjectManager"; }
  void Start(KernelPort& kernel, OID self) override;
  void OnMessage(const IncomingMessage& message) override;

 private:
  KernelPort* kernel_ = nullptr;
};

}  // namespace platform
