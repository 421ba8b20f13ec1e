#pragma once
// Drive layouts and speed units shared by the full drive model and the simple wheel drive, and
// the one rule that tells heavy vehicles from small ones.

namespace tv {

enum class CarDriveType { FrontWheelDrive = 0, RearWheelDrive = 1, FourWheelDrive = 2 };

enum class SpeedType { MPH = 0, KPH = 1 };

// Vehicle indexes above 34 are heavy (vans, trucks, buses): more time per trip, their own
// camera set and arrow offsets, and never drawn for a small spawn point.
constexpr bool isHeavyVehicle(int index) {
    return index > 34;
}

}  // namespace tv
