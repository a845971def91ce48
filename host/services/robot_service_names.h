#pragma once
// The service names under which the virtual robot registers its two channel
// ends with the service manager, the patterns they pair with in the built-in
// connection table, and the tuning module's names, which match them.

namespace platform {

// The robot's command observer: its connect entry.
inline constexpr const char kRobotCommandObserverService[] =
    "OVirtualRobot.Command.OCommandVectorData.O";
// The robot's sensor subject: its control entry.
inline constexpr const char kRobotSensorSubjectService[] =
    "OVirtualRobot.Sensor.OSensorFrameVectorData.S";

// The built-in table's patterns: every module's command subject and sensor
// observer named in the tuning module's form.
inline constexpr const char kModuleEffectorSubjectPattern[] = "*.Effector.OCommandVectorData.S";
inline constexpr const char kModuleSensorObserverPattern[] = "*.Sensor.OSensorFrameVectorData.O";

// The tuning module's command subject and sensor observer.
inline constexpr const char kTrainerEffectorSubjectService[] =
    "LimbTrainer.Effector.OCommandVectorData.S";
inline constexpr const char kTrainerSensorObserverService[] =
    "LimbTrainer.Sensor.OSensorFrameVectorData.O";

}  // namespace platform
