#pragma once
// The tuning object's surroundings, scripted on the fake kernel: the virtual
// robot (joints, command observer, sensor subject), the power manager, the
// service manager and the file service. Every peer speaks raw wire records.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/testing/fake_kernel.h"
#include "wire/channel_messages.h"
#include "wire/robot_requests.h"
#include "wire/vector_records.h"

class RobotScript {
 public:
  // The robot's channel entries.
  static constexpr Selector kCommandObserverNotify = 20;
  static constexpr Selector kSensorSubjectControl = 30;
  static constexpr Selector kSensorSubjectReady = 31;
  static constexpr Selector kPowerRequestSelector = 24;
  static constexpr uint32_t kSensorVectorSize = 4096;
  static constexpr uint32_t kSensorFramesPerSlot = 4;

  RobotScript();

  fake::FakeKernel& kernel;
  OID robot;
  OID power;
  OID services;
  OID files;

  // ---- joints ----
  static PrimitiveRef RefOf(int joint) { return 100 + joint; }
  void FailOpen(int joint, OStatus status) { openFailures_[joint] = status; }
  void SetAngle(int joint, int32_t microRadians) { angles_[RefOf(joint)] = microRadians; }
  // ReadJointState answers status 1 and a garbage reading for this joint.
  void FailReads(int joint) { readFailures_.push_back(RefOf(joint)); }
  // The command requests (selector 9) received, in order.
  std::vector<CommandRequest> Commands() const;
  // Command codes with their primitive, as "code:primitive".
  std::vector<std::string> CommandLog() const;
  size_t PowerRequests() const;

  // ---- command channel: the robot's observer of the tuning object's subject ----
  // The ControlMessage that attaches the robot (command 7, skip 0, min 1, max 1).
  fake::Bytes AttachMessage() const;
  // A ready message from the robot giving back every handle it got so far.
  fake::Bytes ReadyMessageReturningAll(int32_t value);
  // A ready message that gives nothing back: the robot still holds its regions.
  fake::Bytes ReadyMessageKeepingAll(int32_t value) const;
  // Notifications the robot received, oldest first.
  std::vector<NotifyMessage> Notifications() const;
  // The command vector a notification item names, as the robot sees it.
  OCommandVectorData* VectorOf(const NotifyItem& item);

  // ---- sensor channel: the robot's subject feeding the tuning object's observer ----
  fake::Bytes ConnectMessage() const;
  // Writes a sensor vector with one slot per joint listed (4 readings each) and
  // returns the notify message naming it. Frame n of a slot is reading(n).
  fake::Bytes SensorNotification(const std::vector<int>& joints, int32_t firstAngle);
  std::vector<ReadyMessage> SensorReadies() const;
  RegionID SensorRegion() const { return sensorRegion_; }
  uint8_t* SensorVector() { return kernel.PeerAddress(sensorRegion_); }

  // ---- file service ----
  // The files written, by the name they were opened with.
  std::map<std::string, std::string> writtenFiles;
  // Names refused with the file service's "no such entry" error.
  std::vector<std::string> refusedNames;
  // Names whose writes, or whose close, fail with "no space left".
  std::vector<std::string> fullOnWrite;
  std::vector<std::string> fullOnClose;

 private:
  void ScriptJoints();
  void ScriptPower();
  void ScriptServices();
  void ScriptFileService();

  std::map<int, OStatus> openFailures_;
  std::map<PrimitiveRef, int32_t> angles_;
  std::vector<PrimitiveRef> readFailures_;
  size_t returnedNotifications_ = 0;
  RegionID sensorRegion_ = 0;
  uint32_t nextHandle_ = 0x500;
  RegionID fileBuffer_ = 0;
  std::map<int32_t, std::string> openFiles_;
};
