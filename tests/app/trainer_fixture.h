#pragma once
// A fresh `limbTrainer` per test on a fresh fake kernel, with the scripted
// robot around it. Messages reach the object through its real entry table.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/limb_trainer.h"
#include "host/testing/fake_kernel.h"
#include "tests/app/robot_script.h"

class TrainerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The lifecycle messages, through the entry table.
  void Init();
  void Launch();
  void Halt();
  // The robot's command observer attaches to the subject (control entry).
  void AttachRobot();
  // The service manager connects the observer to the robot's sensor subject.
  void ConnectSensor();
  // Init, both channels connected, the robot ready: as at Launch on the robot.
  void InitConnected();

  // A ready message of the robot's command observer, returning every region
  // it has been sent; runs the tuning cycle's step.
  void RobotReady(int32_t value = ReadyOn);
  // A sensor notification with a slot for each joint listed.
  void SensorNotify(const std::vector<int>& joints, int32_t firstAngle = 0);
  void SensorNotifyAllJoints(int32_t firstAngle = 0);

  void Type(const std::string& lines) { kernel->PushConsoleInput(lines); }
  // The dialogue printed since the last call, without log lines.
  std::string Console();
  // Every level-1 log line printed in this test (there is no system logger in
  // these tests, so they reach the console).
  std::vector<std::string> LogLines() const;

  fake::FakeKernel* kernel = nullptr;
  std::unique_ptr<RobotScript> robot;
  LimbTrainer& sut = limbTrainer;

 private:
  void ReleaseTrainer();

  std::string taken_;  // console output already returned by Console()
};
