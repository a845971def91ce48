// Response recording: the sensor slot table, the response log and the data file.

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/trainer_fixture.h"

namespace {

constexpr const char* kFolder = "/RM/KINETA/MW/DATA/P/";

// Starts each test with a trainer that is initialised, attached and connected, and reaches into
// its response log as raw frames of 16 bytes.
class RecordingTest : public TrainerTest {
 protected:
  // The base SetUp has to run first: it rebuilds the trainer and the scripted peers that
  // InitConnected exchanges messages with.
  void SetUp() override {
    TrainerTest::SetUp();
    InitConnected();
  }
  // Builds the slot table from a first notification of every joint.
  void FirstNotification() { SensorNotifyAllJoints(); }
  // Selector 7 is the NotifyStub row of the entry table. Tests call this directly when they alter
  // the sensor vector between writing it and delivering it.
  void DeliverSensor(const fake::Bytes& message) {
    ASSERT_TRUE(kernel->Deliver(7, message, robot->robot));
  }
  int32_t LastSensorReady() { return robot->SensorReadies().back().value; }
  // Frame n starts at offset 16 * n. The bytes are copied out, so the raw log needs neither the
  // alignment nor the type of a JointReading.
  JointReading LogFrame(int n) {
    JointReading frame;
    std::memcpy(&frame, sut.sensorLog + 16 * n, sizeof frame);
    return frame;
  }
  void PutLogFrame(int n, int32_t angle, int16_t value, int32_t secondAngle) {
    JointReading frame{angle, 0, value, secondAngle, 0};
    std::memcpy(sut.sensorLog + 16 * n, &frame, sizeof frame);
  }
  // Each search resumes one character after the last hit, so the loop moves on and ends at npos.
  size_t Prompts(const std::string& console, const std::string& prompt) {
    size_t count = 0;
    for (size_t at = console.find(prompt); at != std::string::npos;
         at = console.find(prompt, at + 1)) {
      ++count;
    }
    return count;
  }
};

// A joint's slot is its position in the vector, so 16 comes first and gets slot 0. Joint 7 is
// absent and stays at -1, even after the second vector puts it in slot 0, because the table is
// built from the first vector only.
TEST_F(RecordingTest, TheSlotTableMapsEachJointToItsSlotAndMissingJointsToMinusOne) {
  SensorNotify({16, 3, 5, 0, 9});
  EXPECT_TRUE(sut.sensorIndexReady);
  EXPECT_EQ(sut.sensorIndex[16], 0);
  EXPECT_EQ(sut.sensorIndex[3], 1);
  EXPECT_EQ(sut.sensorIndex[5], 2);
  EXPECT_EQ(sut.sensorIndex[0], 3);
  EXPECT_EQ(sut.sensorIndex[9], 4);
  EXPECT_EQ(sut.sensorIndex[7], -1);
  EXPECT_EQ(LastSensorReady(), ReadyOff);
  // Built once: a later vector of another layout changes nothing.
  SensorNotify({7});
  EXPECT_EQ(sut.sensorIndex[7], -1);
  EXPECT_EQ(sut.sensorIndex[16], 0);
}

TEST_F(RecordingTest, NoFrameIsRecordedAndNoReadySentOutsideATest) {
  FirstNotification();
  // Counted after the first notification, because building the table sends a ready message of its
  // own.
  const size_t readies = robot->SensorReadies().size();
  sut.state = 5;
  SensorNotifyAllJoints(1000);
  EXPECT_EQ(sut.sensorFrames, 0);
  EXPECT_EQ(robot->SensorReadies().size(), readies);
}

// Each notification adds the 4 frames of joint 4's slot, so 64 of them fill the 256 frames of the
// log. The last one (n = 63) starts at angle 63000, which makes frame 255 its fourth reading:
// 63000 + 3 = 63003, with a second angle of -63000. Ready stays on through n = 62 and turns off
// with the notification that fills the log.
TEST_F(RecordingTest, ATestRecordsFourFramesPerNotificationUntilTheLogIsFull) {
  FirstNotification();
  sut.state = 7;
  sut.jointIndex = 4;
  for (int n = 0; n < 64; ++n) {
    SensorNotifyAllJoints(1000 * n);
    EXPECT_EQ(sut.sensorFrames, 4 * (n + 1));
    EXPECT_EQ(LastSensorReady(), n < 63 ? ReadyOn : ReadyOff) << n;
  }
  EXPECT_EQ(LogFrame(0).angle, 0);
  EXPECT_EQ(LogFrame(3).angle, 3);
  EXPECT_EQ(LogFrame(3).value, -3);
  EXPECT_EQ(LogFrame(4).angle, 1000);
  EXPECT_EQ(LogFrame(255).angle, 63003);
  EXPECT_EQ(LogFrame(255).secondAngle, -63000);
  // Full: nothing more is stored and the flow is stopped again.
  SensorNotifyAllJoints(99999);
  EXPECT_EQ(sut.sensorFrames, 256);
  EXPECT_EQ(LogFrame(255).angle, 63003);
  EXPECT_EQ(LastSensorReady(), ReadyOff);
}

// No table exists yet, so one delivery both builds it and records from it. That gives two ready
// messages in order: off for the table, then on because the log still has room.
TEST_F(RecordingTest, TheFirstNotificationOfATestIsRecordedBeforeItsVectorGoesBack) {
  sut.state = 7;
  sut.jointIndex = 4;
  SensorNotifyAllJoints(7);
  EXPECT_TRUE(sut.sensorIndexReady);
  EXPECT_EQ(sut.sensorFrames, 4);
  EXPECT_EQ(LogFrame(0).angle, 7);
  const auto readies = robot->SensorReadies();
  ASSERT_GE(readies.size(), 2u);
  EXPECT_EQ(readies[readies.size() - 2].value, ReadyOff);
  EXPECT_EQ(readies.back().value, ReadyOn);
}

// The vector holds joints 3 and 5 only, so joint 4 has no slot. Two notifications arrive in the
// test state, yet the log gets one line, which shows that the first already ended the test.
TEST_F(RecordingTest, AJointWithoutASensorSlotEndsTheTestWithOneLogLine) {
  SensorNotify({3, 5});
  sut.state = 7;
  sut.jointIndex = 4;
  SensorNotify({3, 5}, 50);
  SensorNotify({3, 5}, 60);
  EXPECT_EQ(sut.sensorFrames, 0);
  EXPECT_EQ(LastSensorReady(), ReadyOff);
  ASSERT_EQ(LogLines().size(), 1u);
  EXPECT_NE(LogLines()[0].find("no sensor frames"), std::string::npos);
}

TEST_F(RecordingTest, FramesLyingOutsideTheSensorVectorAreNeverRead) {
  FirstNotification();
  sut.state = 7;
  sut.jointIndex = 4;
  const fake::Bytes message = robot->SensorNotification({0, 1, 2, 3, 4}, 1);
  auto* slot4 =
      reinterpret_cast<SlotInfo*>(robot->SensorVector() + vector_layout::SlotInfoOffset(4));
  // Joint 4 sits in slot 4 of this vector. Its 4 frames of 16 bytes would start at 4096 - 32 =
  // 4064 and end at 4128, 32 bytes past the region. The change comes after SensorNotification,
  // which rewrites the whole vector.
  slot4->dataOffset = RobotScript::kSensorVectorSize - 32;  // four frames would run past the end
  DeliverSensor(message);
  EXPECT_EQ(sut.sensorFrames, 0);
  EXPECT_EQ(LogLines().size(), 1u);
}

// The vector holds one real slot but claims 0x7fffffff. Joint 3 still gets slot 0, and joint 4
// stays at -1 because no slot was found for it.
TEST_F(RecordingTest, ADataCountBeyondTheVectorIsBoundedByItsSize) {
  const fake::Bytes message = robot->SensorNotification({3}, 1);
  reinterpret_cast<VectorInfo*>(robot->SensorVector())->dataCount = 0x7fffffff;
  DeliverSensor(message);
  EXPECT_EQ(sut.sensorIndex[3], 0);
  EXPECT_EQ(sut.sensorIndex[4], -1);
}

// Angles are stored in microradians and written in degrees: 17453 gives 0.999983 and 1000000 gives
// 57.295780. The columns are angle, second angle, value, which differs from the order of the
// fields in the frame. All 256 frames are written although sensorFrames was never raised here.
TEST_F(RecordingTest, TheDataFileHasOneTabSeparatedLinePerFrame) {
  PutLogFrame(0, 17453, -5, -17453);
  PutLogFrame(255, 0, 7, 1000000);
  Type("abc\n");
  sut.SaveData();
  EXPECT_EQ(Console(), "filename > ");
  ASSERT_EQ(robot->writtenFiles.count(std::string(kFolder) + "abc"), 1u);
  const std::string file = robot->writtenFiles[std::string(kFolder) + "abc"];
  std::istringstream lines(file);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  ASSERT_EQ(all.size(), 256u);
  EXPECT_EQ(file.substr(0, file.find('\n') + 1), "0.999983\t-0.999983\t-5\n");
  EXPECT_EQ(all[255], "0.000000\t57.295780\t7");
  EXPECT_EQ(file.back(), '\n');
}

// Three names are refused, each with a log line and a new prompt, so the fourth prompt is the one
// that takes "ok".
TEST_F(RecordingTest, ANameThatWouldLeaveTheFolderIsRefusedAndAskedAgain) {
  Type("a/b\n..\n.\nok\n");
  sut.SaveData();
  EXPECT_EQ(Prompts(Console(), "filename > "), 4u);
  EXPECT_EQ(LogLines().size(), 3u);
  ASSERT_EQ(robot->writtenFiles.size(), 1u);
  EXPECT_EQ(robot->writtenFiles.begin()->first, std::string(kFolder) + "ok");
}

// The script refuses only names that contain "missing", so "my file" fails for another reason, yet
// it is logged with the same text and its full path.
TEST_F(RecordingTest, AFileThatCannotBeOpenedIsLoggedWithItsPathAndTheNameAskedAgain) {
  robot->refusedNames = {"missing"};
  Type("missing\nmy file\nsaved\n");
  sut.SaveData();
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "fopen() : can't open /RM/KINETA/MW/DATA/P/missing");
  EXPECT_EQ(lines[1], "fopen() : can't open /RM/KINETA/MW/DATA/P/my file");
  EXPECT_EQ(robot->writtenFiles.count(std::string(kFolder) + "saved"), 1u);
}

// A full medium loses nothing: the failed write or close is logged like a
// failed open and the name is asked again, with the recording still in memory.
TEST_F(RecordingTest, AFileThatCannotBeWrittenOrClosedIsLoggedAndTheNameAskedAgain) {
  robot->fullOnWrite = {"full"};
  robot->fullOnClose = {"late"};
  PutLogFrame(0, 17453, -5, -17453);
  Type("full\nlate\nroom\n");
  sut.SaveData();
  EXPECT_EQ(Prompts(Console(), "filename > "), 3u);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "fprintf() : can't write /RM/KINETA/MW/DATA/P/full");
  EXPECT_EQ(lines[1], "fclose() : can't close /RM/KINETA/MW/DATA/P/late");
  const std::string saved = robot->writtenFiles[std::string(kFolder) + "room"];
  EXPECT_EQ(saved.substr(0, saved.find('\n') + 1), "0.999983\t-0.999983\t-5\n");
  // The writes to "late" were accepted and only its close failed, so its content must match "room"
  // exactly: the same recording was written out twice.
  EXPECT_EQ(saved, robot->writtenFiles[std::string(kFolder) + "late"]);
}

TEST_F(RecordingTest, AnEmptyNameGivesTheRecordingUpWithALogLine) {
  Type("\n");
  sut.SaveData();
  EXPECT_TRUE(robot->writtenFiles.empty());
  EXPECT_EQ(LogLines().size(), 1u);
  EXPECT_EQ(Prompts(Console(), "filename > "), 1u);
}

// The name has 30 characters, of which the first 15 are kept. The number read afterwards shows
// that the other 15 and the line end were consumed and did not leak into the next answer.
TEST_F(RecordingTest, ALongNameIsCutToFifteenCharactersAndItsRestThrownAway) {
  Type("abcdefghijklmnopqrstuvwxyz0123\n12\n");
  sut.SaveData();
  EXPECT_EQ(robot->writtenFiles.count(std::string(kFolder) + "abcdefghijklmno"), 1u);
  EXPECT_EQ(sut.AskInt("next > "), 12);
}

TEST_F(RecordingTest, WithoutAResponseLogNothingIsRecordedOrSaved) {
  FirstNotification();
  std::free(sut.sensorLog);
  // Cleared after the free so that the release in TearDown does not free the same memory again;
  // free accepts null.
  sut.sensorLog = nullptr;
  sut.state = 7;
  SensorNotifyAllJoints();
  EXPECT_EQ(sut.sensorFrames, 0);
  EXPECT_EQ(LogLines().size(), 1u);
  Type("abc\n");
  sut.SaveData();
  EXPECT_TRUE(robot->writtenFiles.empty());
}

}  // namespace
