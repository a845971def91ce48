/*
 * Implements the robot API over two global proxies. Joint functions become commands to the virtual
 * robot, and power functions go to the power manager. NewCommandVectorData works with the kernel
 * directly: it sizes a region in whole pages, creates it, lets other objects attach it, and then
 * writes the header and slot records that describe its layout.
 */
#include "framework/robot_api.h"

#include <cstring>

#include "framework/power_manager_proxy.h"
#include "framework/status.h"
#include "framework/system_log.h"
#include "framework/virtual_robot_proxy.h"
#include "kernel/kernel_calls.h"

// Constant-initialised: they exist before any code runs and find their system
// objects on the first call that needs them.
constinit OVirtualRobotProxy virtualRobotProxy;
constinit OPowerManagerProxy powerManagerProxy;

namespace {

constexpr size_t kDefaultPageSize = 4096;
constexpr char kNewCommandVectorData[] = "KINETA::NewCommandVectorData()";

// Falls back to the default when the call fails or reports zero, because RoundedVectorSize divides
// by the result.
size_t PageSize() {
  size_t page = 0;
  if (kernel::GetPageSize(&page) != kernel::kOK || page == 0) return kDefaultPageSize;
  return page;
}

// The vector's bytes rounded up to whole pages.
uint64_t RoundedVectorSize(uint32_t capacity) {
  // The arithmetic is done in 64 bits so that the caller can still see a size too large for 32
  // bits. With 4096-byte pages, 4096 bytes stay one page, (4095 / 4096 + 1) * 4096 = 4096, while
  // 4097 bytes become 8192.
  const uint64_t size = vector_layout::CommandVectorBytes(capacity);
  const uint64_t page = PageSize();
  return ((size - 1) / page + 1) * page;
}

// The kernel's own status appears only in the log line; the caller gets kRegionRefused for a
// failed creation and a failed sharing alike.
OStatus RefuseRegion(const char* what, OStatus kernelStatus) {
  (void)SystemLog(kLogError, "%s : %s %d", kNewCommandVectorData, what, kernelStatus);
  return framework::kRegionRefused;
}

// `capacity` must be the one the region was sized with, since the loop writes that many slot
// records and derives each data offset from it. `totalSize` is the page-rounded size, not the bare
// vector size.
void WriteCreationValues(OCommandVectorData* vector, RegionID id, uint32_t totalSize,
                         uint32_t capacity) {
  VectorInfo& info = vector->vectorInfo;
  info.regionID = id;
  info.reserved4 = 0;
  info.offset = 0;
  info.totalSize = totalSize;
  info.type = vector_layout::kCommandVectorType;
  info.infoOffset = vector_layout::SlotInfoOffset(0);
  info.infoSize = vector_layout::kSlotInfoSize;
  info.capacity = capacity;
  info.dataCount = 0;
  info.reserved36 = -1;
  std::memset(info.reserved40, 0, sizeof info.reserved40);
  for (uint32_t slot = 0; slot < capacity; ++slot) {
    SlotInfo& command = *vector->GetInfo(slot);
    command.type = 0;
    command.primitive = kNoPrimitive;
    command.reserved8 = -1;
    command.frameCount = 0;
    command.frameSize = vector_layout::kCommandFrameSize;
    command.dataOffset = vector_layout::CommandDataOffset(capacity, slot);
    command.dataSize = vector_layout::kCommandDataSize;
  }
}

OStatus SendPrimitiveCommand(int32_t command, PrimitiveRef primitive) {
  return virtualRobotProxy.ExecuteCommand(command, &primitive, sizeof primitive, nullptr, 0);
}

}  // namespace

namespace KINETA {

OStatus OpenPrimitive(const char* locator, PrimitiveRef* primitive) {
  return virtualRobotProxy.OpenPrimitive(locator, primitive);
}

OStatus NewCommandVectorData(uint32_t capacity, RegionID* regionID, OCommandVectorData** vector) {
  const uint64_t rounded = RoundedVectorSize(capacity);
  // The vector info holds the size in 32 bits.
  if (rounded > UINT32_MAX) return framework::kRequestTooLong;
  RegionID id = 0;
  void* base = nullptr;
  const OStatus created =
      kernel::NewSharedMemoryRegion(rounded, kernel::kRegionModeShared, &id, &base);
  if (created != kernel::kOK) return RefuseRegion("NewSharedMemoryRegion() error", created);
  // Both outputs are optional. They are stored before the region is shared, so a kRegionRefused
  // from the sharing step below comes with the ID and address already set, but without creation
  // values.
  if (regionID != nullptr) *regionID = id;
  if (vector != nullptr) *vector = static_cast<OCommandVectorData*>(base);
  const OStatus shared = kernel::AllowToAttachMemoryRegion(id, kernel::kRegionModeShared, 0, 0);
  if (shared != kernel::kOK) return RefuseRegion("AllowToAttachMemoryRegion() error", shared);
  // The narrowing cast loses nothing, because sizes above UINT32_MAX were turned away before the
  // region was created.
  WriteCreationValues(static_cast<OCommandVectorData*>(base), id, static_cast<uint32_t>(rounded),
                      capacity);
  return framework::kOK;
}

OStatus SwitchJointGainOn(PrimitiveRef primitive) {
  return SendPrimitiveCommand(robot_wire::kSwitchJointGainOn, primitive);
}

OStatus SwitchJointGainOff(PrimitiveRef primitive) {
  return SendPrimitiveCommand(robot_wire::kSwitchJointGainOff, primitive);
}

OStatus ApplyJointGains(PrimitiveRef primitive, uint16_t pgain, uint16_t igain, uint16_t dgain,
                        uint16_t param4, uint16_t param5, uint16_t param6) {
  // The six values travel in argument order behind the primitive; swapping two of them would still
  // compile, as they share one type.
  const JointGainsData gains{primitive, {pgain, igain, dgain, param4, param5, param6}};
  return virtualRobotProxy.ExecuteCommand(robot_wire::kApplyJointGains, &gains, sizeof gains,
                                          nullptr, 0);
}

OStatus ReadJointState(PrimitiveRef primitive, JointReading* reading) {
  // The reply lands in a copy first, so a failure leaves the caller's record as it was.
  JointReading received{};
  const OStatus status = virtualRobotProxy.ExecuteCommand(
      robot_wire::kReadJointState, &primitive, sizeof primitive, &received, sizeof received);
  // A null `reading` does not prevent the command: it is still sent and its status returned, only
  // the data is dropped.
  if (status == framework::kOK && reading != nullptr) *reading = received;
  return status;
}

OStatus SwitchMotorPower(uint8_t value) {
  return powerManagerProxy.SwitchMotorPower(value);
}

OStatus SendPowerRequest(const PowerRequest& request) {
  return powerManagerProxy.SendPowerRequest(request);
}

}  // namespace KINETA
