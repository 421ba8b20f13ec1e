#pragma once
// A drive rig (real Bullet, flat ground, the game-screen buttons) in a temporary data folder
// with a fixed clock, plus the vehicle handles the drive tests look at.
#include <memory>

#include "app/handling.h"
#include "content/vehicle_templates.h"
#include "gameplay/VehsMonitor.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/wheel_collider.h"
#include "test_support.h"
#include "vehicles/CarController.h"
#include "vehicles/CarUserControl.h"

namespace tvtest {

struct DriveWorld {
    TempDir dir;
    tv::Platform platform;
    std::unique_ptr<tv::DriveRig> rig;

    DriveWorld() {
        tv::Clock::fix(1000);
        tv::Log::setMinLevel(tv::LogLevel::Error);
        platform.dataDir = dir.path();
        platform.prefs.open(dir.path() / "prefs.txt");
        rig = std::make_unique<tv::DriveRig>(platform);
    }
    ~DriveWorld() {
        rig.reset();
        tv::Clock::unfix();
    }
    tv::Scene& scene() { return rig->scene(); }
    tv::Input& input() { return platform.input; }
};

// A spawned vehicle and its parts.
struct Car {
    tv::GameObject* go = nullptr;
    tv::Rigidbody* body = nullptr;
    tv::CarController* cc = nullptr;
    tv::CarUserControl* uc = nullptr;

    static Car spawn(DriveWorld& w, int index, const tv::Vec3& pos = tv::Vec3(0), float yaw = 0) {
        Car c;
        c.go = w.rig->spawn(index, pos, yaw);
        c.body = c.go->GetComponent<tv::Rigidbody>();
        c.cc = c.go->GetComponent<tv::CarController>();
        c.uc = c.go->GetComponent<tv::CarUserControl>();
        return c;
    }
    tv::WheelCollider& wheel(int i) const { return *cc->m_WheelColliders[std::size_t(i)]; }
    tv::Vec3 horizontal() const {
        tv::Vec3 v = body->velocity();
        return {v.x, 0, v.z};
    }
    float forward() const { return go->transform().InverseTransformDirection(body->velocity()).z; }
};

// Template 10 is a mid-size rear-wheel-drive saloon in kilometres per hour.
constexpr int kSaloon = 10;

}  // namespace tvtest
