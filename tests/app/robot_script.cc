/*
 * Plays the tuning object's peers on the fake kernel: it answers the calls the object makes and
 * builds the messages its peers send. The constructor adds the peer objects, registers their
 * replies and creates the region that holds the sensor vector. The reply handlers look up
 * failures, angles and refused names when a request arrives, so a test can set them after
 * construction. Those handlers capture this, so the script must stay alive while messages can
 * still reach them. Commands, notifications and ready messages are not stored here; the query
 * methods decode them from the kernel's record on each call.
 */
#include "tests/app/robot_script.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "app/joint_tables.h"
#include "wire/file_service_records.h"
#include "wire/status_reply.h"

namespace {

// Copies no more than the message holds and no more than T can take. A short message leaves the
// rest of the value zero, and the extra bytes of a long one are ignored.
template <typename T>
T Read(const fake::Bytes& bytes) {
  T value{};
  std::memcpy(&value, bytes.data(), std::min(sizeof value, bytes.size()));
  return value;
}

// A smaller size sends only the used front part of a record of variable length. It must not exceed
// sizeof(T), since that many bytes are read from the value.
template <typename T>
fake::Bytes BytesOf(const T& value, size_t size = sizeof(T)) {
  fake::Bytes bytes(size);
  std::memcpy(bytes.data(), &value, size);
  return bytes;
}

fake::Bytes StatusBytes(OStatus status) {
  StatusReply reply;
  reply.status = status;
  return BytesOf(reply);
}

}  // namespace

// The kernel is one shared instance, so it has to be reset before a new script adds its peers and
// replies; the fixture does this in SetUp.
RobotScript::RobotScript() : kernel(fake::FakeKernel::Get()) {
  robot = kernel.AddObject("OVirtualRobot");
  power = kernel.AddObject("OPowerManager");
  services = kernel.AddObject("OServiceManager");
  files = kernel.AddObject("FileSystemManager");
  ScriptJoints();
  ScriptPower();
  ScriptServices();
  ScriptFileService();
  sensorRegion_ = kernel.CreatePeerRegion(robot, kSensorVectorSize);
}

// Opening matches the locator against the joint table and hands out 100 + j, so joint 4 becomes
// primitive 104. Later commands name the joint by that reference alone, and the angle and read
// failure lookups use it as their key. A locator that matches no joint gets status 3.
void RobotScript::ScriptJoints() {
  kernel.OnCall(robot, robot_wire::kOpenPrimitiveSelector, [this](const fake::Message& m) {
    const auto request = Read<OpenPrimitiveRequest>(m.bytes);
    PrimitiveRecord reply{robot_wire::kPrimitiveType, 0, 0};
    for (int j = 0; j < 17; ++j) {
      if (std::strcmp(request.locator, limb::kJointLocators[j]) != 0) continue;
      const auto failure = openFailures_.find(j);
      if (failure != openFailures_.end()) {
        // The primitive stays 0 when an open fails.
        reply.status = failure->second;
      } else {
        reply.primitive = RefOf(j);
      }
      return std::optional<fake::Bytes>(BytesOf(reply));
    }
    reply.status = 3;
    return std::optional<fake::Bytes>(BytesOf(reply));
  });
  kernel.OnCall(robot, robot_wire::kExecuteCommandSelector, [this](const fake::Message& m) {
    auto command = Read<CommandRequest>(m.bytes);
    PrimitiveRef primitive = 0;
    // The primitive reference is taken from the first bytes of the command's data, which a joint
    // reading then overwrites in the reply.
    std::memcpy(&primitive, command.data, sizeof primitive);
    // The request itself is the reply, so commands other than kReadJointState come back unchanged
    // apart from status 0.
    command.status = 0;
    if (command.command == robot_wire::kReadJointState) {
      JointReading reading{};
      bool failed = false;
      for (PrimitiveRef f : readFailures_) failed = failed || f == primitive;
      if (failed) {
        command.status = 1;
        // A reading is sent along with the error, so a caller that skips the status check ends up
        // with this angle and not a plausible 0.
        reading.angle = 0x7eadbeef;
      } else {
        // Tests for the key first, because operator[] would add an entry for a joint whose angle
        // was never set.
        reading.angle = angles_.count(primitive) != 0 ? angles_[primitive] : 0;
      }
      std::memcpy(command.data, &reading, sizeof reading);
      command.dataSize = sizeof reading;
    }
    return std::optional<fake::Bytes>(BytesOf(command));
  });
}

void RobotScript::ScriptPower() {
  kernel.ReplyWith(power, 7, StatusBytes(0));
}

void RobotScript::ScriptServices() {
  kernel.ReplyWith(services, 4, StatusBytes(0));
  kernel.ReplyWith(services, 5, StatusBytes(0));
  // The robot's sensor subject answers an observer's add command.
  ControlReplyMessage reply{kControlReplyMessageType, 0, {0, kSensorSubjectReady}, kProtocol22};
  reply.subject.oid = robot;
  kernel.ReplyWith(robot, kSensorSubjectControl, BytesOf(reply));
}

namespace {

// Matches any part of the name. The file service sees full paths, so a test can list "full" and
// hit the file of that name in the data folder.
bool NameIsIn(const std::string& name, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    if (name.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// Opening a file remembers the region of the caller's buffer, and later writes take their bytes
// from there, since a write request carries only a handle and a count. The region of the latest
// open is the one used, so one file is written at a time.
void RobotScript::ScriptFileService() {
  kernel.OnCall(files, file_wire::kOpenSelector, [this](const fake::Message& m) {
    const auto request = Read<FileOpenRequest>(m.bytes);
    fileBuffer_ = request.regionID;
    FileOpenReply reply{0, -1};
    std::string name(request.name);
    for (const std::string& refused : refusedNames) {
      if (name.find(refused) != std::string::npos) {
        reply.error = file_wire::kNotFound;
        return std::optional<fake::Bytes>(BytesOf(reply));
      }
    }
    // Entries are never removed from openFiles_, so handles run 1, 2, 3 and a closed one is not
    // given out again.
    reply.handle = static_cast<int32_t>(openFiles_.size()) + 1;
    openFiles_[reply.handle] = name;
    // This also creates the entry, so a file that was opened but never written shows up in
    // writtenFiles as empty.
    writtenFiles[name].clear();
    return std::optional<fake::Bytes>(BytesOf(reply));
  });
  kernel.OnCall(files, file_wire::kWriteSelector, [this](const fake::Message& m) {
    const auto request = Read<FileTransferRequest>(m.bytes);
    const std::string& name = openFiles_[request.handle];
    // Nothing is appended on this path, and the reply reports 0 bytes transferred.
    if (NameIsIn(name, fullOnWrite)) {
      return std::optional<fake::Bytes>(BytesOf(FileTransferReply{file_wire::kNoSpace, 0}));
    }
    const uint8_t* buffer = kernel.PeerAddress(fileBuffer_);
    writtenFiles[name].append(reinterpret_cast<const char*>(buffer), request.count);
    FileTransferReply reply{0, request.count};
    return std::optional<fake::Bytes>(BytesOf(reply));
  });
  kernel.OnCall(files, file_wire::kCloseSelector, [this](const fake::Message& m) {
    const auto request = Read<FileCloseRequest>(m.bytes);
    const std::string& name = openFiles_[request.handle];
    // A name listed for failing writes fails its close as well.
    const bool full = NameIsIn(name, fullOnClose) || NameIsIn(name, fullOnWrite);
    return std::optional<fake::Bytes>(BytesOf(FileCloseReply{full ? file_wire::kNoSpace : 0}));
  });
  kernel.OnCall(files, file_wire::kAttributesSelector, [](const fake::Message&) {
    return std::optional<fake::Bytes>(BytesOf(FileAttributesReply{}));
  });
  kernel.OnCall(files, file_wire::kSeekSelector,
                [](const fake::Message&) { return std::optional<fake::Bytes>(fake::Bytes(8, 0)); });
}

std::vector<CommandRequest> RobotScript::Commands() const {
  std::vector<CommandRequest> out;
  for (const fake::Message& m : kernel.MessagesTo(robot, robot_wire::kExecuteCommandSelector)) {
    out.push_back(Read<CommandRequest>(m.bytes));
  }
  return out;
}

// A command with code 5 on joint 4 appears as "5:104", which lets a test compare a whole sequence
// of commands as plain strings.
std::vector<std::string> RobotScript::CommandLog() const {
  std::vector<std::string> out;
  for (const CommandRequest& c : Commands()) {
    PrimitiveRef primitive = 0;
    std::memcpy(&primitive, c.data, sizeof primitive);
    out.push_back(std::to_string(c.command) + ":" + std::to_string(primitive));
  }
  return out;
}

size_t RobotScript::PowerRequests() const {
  return kernel.MessagesTo(power, kPowerRequestSelector).size();
}

fake::Bytes RobotScript::AttachMessage() const {
  ControlMessage message{};
  message.type = kControlMessageType;
  message.command = AddObserver;
  message.observer = {robot, kCommandObserverNotify};
  message.skip = 0;
  message.minSize = 1;
  message.maxSize = 1;
  return BytesOf(message);
}

std::vector<NotifyMessage> RobotScript::Notifications() const {
  std::vector<NotifyMessage> out;
  for (const fake::Message& m : kernel.MessagesTo(robot, kCommandObserverNotify)) {
    out.push_back(Read<NotifyMessage>(m.bytes));
  }
  return out;
}

// Collects the handles of the notifications that arrived since the last call, so each is given
// back once: with three received and two already returned, only the third one's items go in. The
// new handles must fit into kMaxReadyHandles, because the mark then moves past all notifications
// received.
fake::Bytes RobotScript::ReadyMessageReturningAll(int32_t value) {
  ReadyMessage message{};
  message.type = kReadyMessageType;
  message.value = value;
  message.observer = {robot, kCommandObserverNotify};
  const std::vector<NotifyMessage> notes = Notifications();
  for (size_t n = returnedNotifications_; n < notes.size(); ++n) {
    for (int16_t i = 0; i < notes[n].count && message.count < kMaxReadyHandles; ++i) {
      message.handles[message.count++] = notes[n].items[i].handle;
    }
  }
  returnedNotifications_ = notes.size();
  return BytesOf(message, message.Size());
}

// Leaves the returned mark where it is, so a later ReadyMessageReturningAll still gives these
// handles back.
fake::Bytes RobotScript::ReadyMessageKeepingAll(int32_t value) const {
  ReadyMessage message{};
  message.type = kReadyMessageType;
  message.value = value;
  message.observer = {robot, kCommandObserverNotify};
  return BytesOf(message, message.Size());
}

OCommandVectorData* RobotScript::VectorOf(const NotifyItem& item) {
  return reinterpret_cast<OCommandVectorData*>(kernel.PeerAddress(item.regionID) + item.offset);
}

// The leading :: on the type is needed because inside the class ConnectMessage names this method,
// which hides the record.
fake::Bytes RobotScript::ConnectMessage() const {
  ::ConnectMessage message{};
  message.type = kConnectMessageType;
  message.action = kConnectAction;
  message.subject = {robot, kSensorSubjectControl};
  std::strcpy(message.text, "sensor");
  return BytesOf(message);
}

// Lays the vector out as header, then one info record per joint, then one 64-byte block of
// readings per joint, in the order listed. Frame n reads angle firstAngle + n, value -n and second
// angle -firstAngle, so with firstAngle 1000 frame 3 holds 1003, -3 and -1000. The region is
// reused, so each call replaces the vector of the call before.
fake::Bytes RobotScript::SensorNotification(const std::vector<int>& joints, int32_t firstAngle) {
  uint8_t* base = SensorVector();
  // Clears the slots of the previous vector, which would otherwise remain behind a shorter list of
  // joints.
  std::memset(base, 0, kSensorVectorSize);
  auto* info = reinterpret_cast<VectorInfo*>(base);
  info->regionID = sensorRegion_;
  info->totalSize = kSensorVectorSize;
  info->infoOffset = vector_layout::kVectorInfoSize;
  info->infoSize = vector_layout::kSlotInfoSize;
  info->capacity = static_cast<uint32_t>(joints.size());
  info->dataCount = static_cast<uint32_t>(joints.size());
  const uint32_t dataStart =
      vector_layout::kVectorInfoSize + vector_layout::kSlotInfoSize * info->capacity;
  for (size_t s = 0; s < joints.size(); ++s) {
    auto* slot =
        reinterpret_cast<SlotInfo*>(base + vector_layout::SlotInfoOffset(static_cast<uint32_t>(s)));
    slot->primitive = RefOf(joints[s]);
    slot->frameCount = kSensorFramesPerSlot;
    slot->frameSize = vector_layout::kJointReadingSize;
    // A block is 4 frames of 16 bytes, so slot 2 begins 128 bytes after dataStart. All 17 joints
    // need 17 * 64 = 1088 bytes here, on top of the headers.
    slot->dataOffset = dataStart + static_cast<uint32_t>(s) * 64;
    slot->dataSize = 64;
    for (uint32_t n = 0; n < kSensorFramesPerSlot; ++n) {
      JointReading reading{};
      reading.angle = firstAngle + static_cast<int32_t>(n);
      reading.value = static_cast<int16_t>(-static_cast<int32_t>(n));
      reading.secondAngle = -firstAngle;
      std::memcpy(base + slot->dataOffset + 16 * n, &reading, sizeof reading);
    }
  }
  NotifyMessage message{};
  message.type = kNotifyMessageType;
  message.subject = {robot, kSensorSubjectReady};
  message.count = 1;
  message.units = 1;
  // Each notification gets a handle of its own, counting up from 0x500, although all of them name
  // the same region.
  message.items[0] = {nextHandle_++, sensorRegion_, 0, kSensorVectorSize};
  return BytesOf(message, message.Size());
}

std::vector<ReadyMessage> RobotScript::SensorReadies() const {
  std::vector<ReadyMessage> out;
  for (const fake::Message& m : kernel.MessagesTo(robot, kSensorSubjectReady)) {
    out.push_back(Read<ReadyMessage>(m.bytes));
  }
  return out;
}
