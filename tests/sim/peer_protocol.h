#pragma once
// What the robot peer module and its test share: service names, the ramp it
// sends, and the reports it sends to "OProbe" (probe::Report).

#include <cstdint>

namespace robot_peer {

inline constexpr const char* kSubjectService = "RobotPeer.Effector.OCommandVectorData.S";
inline constexpr const char* kObserverService = "RobotPeer.Sensor.OSensorFrameVectorData.O";

inline constexpr uint32_t kJoints = 17;
inline constexpr const char* kLocators[kJoints] = {
    "PRM:/r1/c1-Joint2:11", "PRM:/r1/c1/c2-Joint2:12", "PRM:/r1/c1/c2/c3-Joint2:13",
    "PRM:/r4/c1-Joint2:41", "PRM:/r4/c1/c2-Joint2:42", "PRM:/r4/c1/c2/c3-Joint2:43",
    "PRM:/r2/c1-Joint2:21", "PRM:/r2/c1/c2-Joint2:22", "PRM:/r2/c1/c2/c3-Joint2:23",
    "PRM:/r5/c1-Joint2:51", "PRM:/r5/c1/c2-Joint2:52", "PRM:/r5/c1/c2/c3-Joint2:53",
    "PRM:/r3/c1-Joint2:31", "PRM:/r3/c1/c2-Joint2:32", "PRM:/r3/c1/c2/c3-Joint2:33",
    "PRM:/r6/c1-Joint2:61", "PRM:/r6/c2-Joint2:62"};

// The ramp: joint 3's reference, one step a frame, 16 frames a vector.
inline constexpr uint32_t kRampJoint = 3;
inline constexpr int32_t kRampStart = 100000;
inline constexpr int32_t kRampStep = 1000;
inline constexpr uint32_t kVectors = 12;       // sent in all, the hostile one included
inline constexpr uint32_t kHostileVector = 5;  // the sixth is malformed

inline constexpr uint32_t kOpened = 200;        // value: primitives opened
inline constexpr uint32_t kSentVector = 201;    // value: vectors sent so far; status: NotifyAll
inline constexpr uint32_t kNoFreeRegion = 202;  // both command regions still held
inline constexpr uint32_t kSensorVector = 203;  // value: slots naming the opened primitive;
                                                // bytes: the ramp joint's 4 references

}  // namespace robot_peer
