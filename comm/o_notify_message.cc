// The printing member of the V10 notification builder (the rest of the record is
// plain data in comm/messages.h).

#include <cstring>

#include "comm/channel_status.h"
#include "kernel/console_output.h"
#include "wire/channel_messages.h"

OStatus ONotifyMessage::SetData(RegionID regionID, uint32_t offset) {
  const uint32_t used = static_cast<uint32_t>(usedBytes);
  if (usedBytes < 0 || used + kRegionRecordSize > static_cast<uint32_t>(kONotifyDataRoom)) {
    kernel::ConsolePrintf("Error ! OSubject::ONotifyMessage::SetData()\n");
    kernel::ConsolePrintf("\tData size exceeded message size.\n");
    return comm::kONotifyMessageFull;
  }
  const RegionRecord record{kRegionRecordKind, regionID, offset};
  std::memcpy(data + used, &record, sizeof record);
  recordCount += 1;
  usedBytes += static_cast<int32_t>(kRegionRecordSize);
  return comm::kOK;
}
