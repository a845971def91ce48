// Response recording: the sensor slot table, the response log and the data file.

#include <cstdio>
#include <cstring>

#include "app/angle_conversion.h"
#include "app/limb_trainer.h"
#include "comm/observer.h"
#include "framework/system_log.h"
#include "shm/rc_region.h"

namespace {

constexpr int kNameBufferSize = 16;
constexpr int kPathBufferSize = 128;
constexpr const char* kPathFormat = "/RM/KINETA/MW/DATA/P/%s";

// Bytes of the sensor vector this object may read. The older notify form does
// not carry a size; the vector's own total size is then the only bound there is.
uint64_t ReadableBytes(const RCRegion* sensor) {
  if (sensor->GetSize() != 0) return sensor->GetSize();
  const auto* vector = static_cast<const OSensorFrameVectorData*>(sensor->GetBase());
  return vector->vectorInfo.totalSize;
}

const RCRegion* SensorVectorOf(const NotifyInfo& info) {
  const RCRegion* sensor = info.Region(0);
  if (sensor == nullptr || sensor->GetBase() == nullptr) return nullptr;
  if (sensor->GetSize() != 0 && sensor->GetSize() < sizeof(OSensorFrameVectorData)) return nullptr;
  return sensor;
}

// An operator's name must not change the folder the file is written to.
bool IsPlainFileName(const char* name) {
  return std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

}  // namespace

// Every ready message may hand the event's sensor vector back to the robot, so
// the frames are copied first and the ready messages go out afterwards.
void LimbTrainer::Notify(const NotifyInfo& info) {
  if (info.index < 0 || info.index >= 1 || observer[info.index] == nullptr) return;
  // An event without a sensor vector (a message the handler refused) builds
  // nothing: the table is built from the first real vector.
  const bool firstVector = !sensorIndexReady && SensorVectorOf(info) != nullptr;
  if (firstVector) {
    BuildSensorIndex(info);
    sensorIndexReady = true;
  }
  const int32_t recordingReady = state == kTestRunning ? RecordFrames(info) : 0;
  // The first vector stops the flow until a test starts.
  if (firstVector) (void)observer[info.index]->SendReady(ReadyOff);
  if (recordingReady != 0) (void)observer[info.index]->SendReady(recordingReady);
}

void LimbTrainer::BuildSensorIndex(const NotifyInfo& info) {
  const RCRegion* sensor = SensorVectorOf(info);
  if (sensor == nullptr) return;
  const auto* vector = static_cast<const OSensorFrameVectorData*>(sensor->GetBase());
  const uint64_t available = ReadableBytes(sensor);
  for (int j = 0; j < limb::kJointCount; ++j) {
    if (jointRefs[j] == kNoPrimitive) continue;
    for (uint32_t slot = 0;; ++slot) {
      const SlotInfo* slotInfo = vector->GetInfo(slot, available);
      if (slotInfo == nullptr) break;
      if (slotInfo->primitive == jointRefs[j]) {
        sensorIndex[j] = static_cast<int32_t>(slot);
        break;
      }
    }
  }
}

// Copies the four frames of the joint under test into the log and returns the
// ready value that asks for more (ReadyOn) or stops the flow (ReadyOff). A test
// that cannot be recorded stops it; a full log just takes nothing more.
int32_t LimbTrainer::RecordFrames(const NotifyInfo& info) {
  if (testFault_) return ReadyOff;
  if (sensorLog == nullptr) {
    EndTestWithoutData("no response log");
    return ReadyOff;
  }
  const int32_t slot = sensorIndex[jointIndex];
  const RCRegion* sensor = SensorVectorOf(info);
  const JointReading* frames = nullptr;
  if (slot >= 0 && sensor != nullptr) {
    const auto* vector = static_cast<const OSensorFrameVectorData*>(sensor->GetBase());
    frames = vector->GetFrames(static_cast<uint32_t>(slot), kFramesPerStep, ReadableBytes(sensor));
  }
  if (frames == nullptr) {
    EndTestWithoutData("no sensor frames for the joint under test");
    return ReadyOff;
  }
  if (sensorFrames < kLogFrames) {
    std::memcpy(sensorLog + size_t{kLogFrameSize} * static_cast<size_t>(sensorFrames), frames,
                size_t{kLogFrameSize} * kFramesPerStep);
    sensorFrames += kFramesPerStep;
  }
  return sensorFrames == kLogFrames ? ReadyOff : ReadyOn;
}

void LimbTrainer::EndTestWithoutData(const char* reason) {
  (void)SystemLog(1, "LimbTrainer : test of joint %d ended, %s.", jointIndex, reason);
  testFault_ = true;
}

bool LimbTrainer::AskFileName(char* name, int size) {
  for (;;) {
    (void)ConsolePrint("filename > ");
    (void)ReadLine(name, size);
    if (name[0] == '\0' || IsPlainFileName(name)) return name[0] != '\0';
    (void)SystemLog(1, "LimbTrainer::SaveData() : %s is not a file name of the data folder.", name);
  }
}

void LimbTrainer::SaveData() {
  if (sensorLog == nullptr) return;
  for (;;) {
    char name[kNameBufferSize];
    if (!AskFileName(name, sizeof name)) {
      (void)SystemLog(1, "LimbTrainer::SaveData() : no file name, response not saved.");
      return;
    }
    char path[kPathBufferSize];
    std::snprintf(path, sizeof path, kPathFormat, name);
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
      (void)SystemLog(1, "fopen() : can't open %s", path);
      continue;
    }
    // The file service puts the file in place only at a close after which
    // every write succeeded, so a failure here leaves nothing half written and
    // the recording, still in memory, can be saved under another name or once
    // the operator has made room.
    const bool written = WriteDataFile(file);
    const bool closed = std::fclose(file) == 0;
    if (!written) {
      (void)SystemLog(1, "fprintf() : can't write %s", path);
    } else if (!closed) {
      (void)SystemLog(1, "fclose() : can't close %s", path);
    } else {
      return;
    }
  }
}

bool LimbTrainer::WriteDataFile(std::FILE* file) const {
  for (int n = 0; n < kLogFrames; ++n) {
    JointReading frame;
    std::memcpy(&frame, sensorLog + size_t{kLogFrameSize} * static_cast<size_t>(n), sizeof frame);
    if (std::fprintf(file, "%f\t%f\t%d\n", limb::DegreesOf(frame.angle),
                     limb::DegreesOf(frame.secondAngle), frame.value) < 0) {
      return false;
    }
  }
  // Flushing here makes a medium that refuses the bytes show as a failed
  // write, whatever the stream's buffer size, and leaves the close to report
  // only what the close itself finds.
  return std::fflush(file) == 0 && std::ferror(file) == 0;
}
