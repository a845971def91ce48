#pragma once
// The service names under which the virtual robot registers its two channel
// ends with the service manager, and the tuning module's names they pair with
// in the built-in connection table.

namespace platform {

// The robot's command observer: its connect entry.
inline constexpr const char kRobotCommandObserverService[] =
    "OVirtualRobot.Command.OCommandVectorData.O";
// The robot's sensor subject: its control entry.
inline constexpr const char kRobotSensorSubjectService[] =
    "OVirtualRobot.Sensor.OSensorFrameVectorData.S";

// The tuning module's command subject and sensor observer.
inline constexpr const char kTrainerEffectorSubjectService[] =
    "LimbTrainer.Effector.OCommandVectorData.S";
inline constexpr const char kTrainerSensorObserverService[] =
    "LimbTrainer.Sensor.OSensorFrameVectorData.O";

}  // namespace platform
