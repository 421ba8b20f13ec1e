#pragma once
// Drive layouts and speed units shared by the full drive model and the simple wheel drive.

namespace tv {

enum class CarDriveType { FrontWheelDrive = 0, RearWheelDrive = 1, FourWheelDrive = 2 };

enum class SpeedType { MPH = 0, KPH = 1 };

}  // namespace tv
