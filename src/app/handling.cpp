/*
 * Drives each vehicle template through scripted runs on a simulated flat ground and turns the
 * results into a table and an exit code. DriveRig owns the scene and presses the on-screen
 * buttons; the straight, stop and turn runs each build a fresh rig, let the vehicle settle, then
 * step frame by frame and read the body through Probe. What they measure goes into one shared
 * HandlingRow, where -1 stays for a time or distance that was never reached. The straight run has
 * to come before the margin is computed, since it supplies both the time limit and the time
 * needed. All times are counted in fixed frames of kDt, not wall-clock time.
 */
#include "app/handling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "content/vehicle_templates.h"
#include "gameplay/VehsMonitor.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "vehicles/AxisTouchButton.h"
#include "vehicles/CarEvents.h"
#include "vehicles/DrivingControls.h"

namespace tv {

namespace {

// Builds a grid centred on the origin, provided size is a multiple of tile: 3000 and 100 give 30
// by 30 squares from -1500 to 1500. With 250 and 100 it would have 2 squares a side and span -125
// to 75.
MeshPtr flatGroundMesh(float size, float tile) {
    Mesh m;
    m.name = "test ground";
    const int n = std::max(1, static_cast<int>(size / tile));
    const float h = size * 0.5f;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            m.positions.emplace_back(-h + tile * float(i), 0, -h + tile * float(j));
            m.normals.emplace_back(0, 1, 0);
        }
    // Must match the order the vertices were pushed in: i is the outer loop, with n + 1 vertices
    // to a row.
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(i * (n + 1) + j); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // cross(b - a, c - a) points up
            m.indices.insert(m.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j)});
            // The other half of the square, wound the same way so that its face points up too.
            m.indices.insert(m.indices.end(), {at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
        }
    m.recalcBounds();
    return makeMesh(std::move(m));
}

}  // namespace

DriveRig::DriveRig(Platform& platform, bool city) : platform_(platform) {
    scene_ = std::make_unique<Scene>(platform);
    installPlatformSystems(*scene_);
    installPhysics(*scene_);
    Scene& s = *scene_;
    Scene::BuildScope scope(s);

    if (city) {
        city_ = buildCity(s);
    } else {
        // A triangle mesh, not one huge box: Bullet's ray against a box kilometres wide is off
        // by centimetres, which short suspension rays notice.
        ground_ = s.CreateGameObject("Ground");
        ground_->AddComponent<MeshCollider>()->setSharedMesh(flatGroundMesh(3000, 100));
    }

    GameObject* root = s.CreateGameObject("Run");
    run_ = root->AddComponent<VehsMonitor>();
    run_->setEnabled(false);  // only its pedal flags are wanted here

    // The input outlives scenes: start from centred axes whatever the last rig left.
    platform.input.SetAxis("Horizontal", 0);
    platform.input.SetAxis("Vertical", 0);
    GameObject* screen = s.CreateGameObject("Game Screen");
    const DrivingControls controls = buildDrivingControls(s, &screen->transform(), run_);
    left_ = controls.left;
    right_ = controls.right;
    acc_ = controls.accelerate;
    rev_ = controls.reverse;

    GameObject* holder = s.CreateGameObject("Vehicle Templates");
    holder->SetActive(false);
    templates_ = &holder->transform();
}

DriveRig::~DriveRig() = default;

// Builds a new template on every call and returns null when there is none for the index. The
// latest vehicle spawned takes over the controls from any earlier one.
GameObject* DriveRig::spawn(int index, const Vec3& pos, float yawDeg) {
    GameObject* tmpl = buildVehicleTemplate(*scene_, index, templates_);
    if (!tmpl) return nullptr;
    GameObject* v =
        scene_->Instantiate(*tmpl, pos, quatFromEuler(Vec3(0, yawDeg, 0)), &run_->transform());
    run_->currentActveh = v;  // the one the keyboard and the seats drive
    return v;
}

// Sends the button an event only when its state changes, so callers may repeat a request every
// frame. `state` has to be the flag that belongs to `b`, or presses and releases stop pairing up.
void DriveRig::hold(AxisTouchButton* b, bool on, bool& state) {
    if (on == state) return;
    state = on;
    if (on)
        b->OnPointerDown();
    else
        b->OnPointerUp();
}

// Pressing one pedal lets go of the other first, so the two are not held together. Letting go of
// this one leaves the other as it is.
void DriveRig::throttle(bool on) {
    if (on) hold(rev_, false, revOn_);
    hold(acc_, on, accOn_);
}
void DriveRig::reverse(bool on) {
    if (on) hold(acc_, false, accOn_);
    hold(rev_, on, revOn_);
}
// The opposite button is released before the new one goes down. Going from right to left sends
// right up, then left down; 0 releases both.
void DriveRig::steer(int dir) {
    if (dir < 0) hold(right_, false, rightOn_);
    if (dir > 0) hold(left_, false, leftOn_);
    hold(left_, dir < 0, leftOn_);
    hold(right_, dir > 0, rightOn_);
}

void DriveRig::releaseAll() {
    throttle(false);
    reverse(false);
    steer(0);
    for (Key k : {Key::Up, Key::Down, Key::Left, Key::Right}) key(k, false);
}

void DriveRig::frames(int n) {
    for (int i = 0; i < n; ++i) scene_->step(kDt);
}

// A stronger motor gets less time. For 300 units at a torque of 300 the limit is 100 + 12 = 112 s,
// or 127 s for a heavy vehicle.
float tripTimeLimit(float distance, float maxtorque, bool heavy) {
    return distance / maxtorque * 100 + 12 + (heavy ? 15.0f : 0.0f);
}

namespace {

struct Probe {
    Rigidbody* body;
    float kmh() const { return glm::length(body->velocity()) * 3.6f; }
    // Signed speed along the vehicle's own z axis, negative when rolling backwards; kmh() has no
    // sign and also counts sideways and vertical motion.
    float forwardKmh() const {
        return body->gameObject().transform().InverseTransformDirection(body->velocity()).z * 3.6f;
    }
    Vec3 pos() const { return body->gameObject().transform().position(); }
};

constexpr float kSettle = 1.0f;

// Full throttle from rest: 0-50 time, top speed in 20 s, time to 300 units.
void straightRun(Platform& p, int index, HandlingRow& row) {
    DriveRig rig(p);
    GameObject* v = rig.spawn(index);
    Probe pr{v->GetComponent<Rigidbody>()};
    // Without CarEvents the limit stays 0, so the margin ends up 0 as well.
    if (const CarEvents* ev = v->GetComponent<CarEvents>())
        row.limit300 = tripTimeLimit(300, ev->maxtorque, row.heavy);
    rig.seconds(kSettle);
    const Vec3 start = pr.pos();
    rig.throttle(true);
    const int maxFrames = static_cast<int>(120 / DriveRig::kDt);
    for (int f = 1; f <= maxFrames; ++f) {
        rig.frames(1);
        const float t = float(f) * DriveRig::kDt;
        const float kmh = pr.kmh();
        // The -1 check keeps the first crossing; later frames above 50 do not overwrite it.
        if (row.zeroTo50 < 0 && kmh >= 50) row.zeroTo50 = t;
        if (t <= 20) row.topSpeed = std::max(row.topSpeed, kmh);
        const Vec3 d = pr.pos() - start;
        if (row.need300 < 0 && std::sqrt(d.x * d.x + d.z * d.z) >= 300) row.need300 = t;
        // Goes on for the full 20 s even when 300 units come sooner, because top speed is taken
        // over that whole window.
        if (t >= 20 && row.need300 >= 0) break;
    }
}

// Up to 50 km/h, then the reverse pedal until the car stops going forwards.
void stopRun(Platform& p, int index, HandlingRow& row) {
    DriveRig rig(p);
    GameObject* v = rig.spawn(index);
    Probe pr{v->GetComponent<Rigidbody>()};
    rig.seconds(kSettle);
    rig.throttle(true);
    for (int f = 0; f < 3000 && pr.kmh() < 50; ++f) rig.frames(1);
    // Too slow to reach 50 km/h within 3000 frames (60 s): stop50 keeps its -1.
    if (pr.kmh() < 50) return;
    const Vec3 start = pr.pos();
    rig.reverse(true);
    for (int f = 0; f < 3000; ++f) {
        rig.frames(1);
        if (pr.forwardKmh() <= 0.5f) {
            const Vec3 d = pr.pos() - start;
            row.stop50 = std::sqrt(d.x * d.x + d.z * d.z);
            return;
        }
    }
}

// Full right lock at about 20 km/h: the diameter of one full turn of heading.
void turnRun(Platform& p, int index, HandlingRow& row) {
    DriveRig rig(p);
    GameObject* v = rig.spawn(index);
    Probe pr{v->GetComponent<Rigidbody>()};
    rig.seconds(kSettle);
    rig.throttle(true);
    for (int f = 0; f < 3000 && pr.kmh() < 20; ++f) rig.frames(1);
    rig.steer(1);
    float turned = 0;
    float lastYaw = v->transform().eulerAngles().y;
    Vec3 lo(1e9f), hi(-1e9f);
    for (int f = 0; f < static_cast<int>(90 / DriveRig::kDt); ++f) {
        // Holds the speed near 20 km/h by pressing the pedal below it and releasing it at or above
        // it.
        rig.throttle(pr.kmh() < 20);
        rig.frames(1);
        const float yaw = v->transform().eulerAngles().y;
        float dy = yaw - lastYaw;
        // Takes the short way round where the angle wraps: from 359 to 2 degrees gives -357, which
        // becomes 3.
        if (dy > 180) dy -= 360;
        if (dy < -180) dy += 360;
        lastYaw = yaw;
        turned += dy;
        // The first quarter turn lets the lock and the speed settle.
        if (turned >= 90) {
            lo = glm::min(lo, pr.pos());
            hi = glm::max(hi, pr.pos());
        }
        if (turned >= 90 + 360) {
            // The mean of the path's width in x and in z over one full turn: 11 and 12 give 11.5.
            row.turnCircle = 0.5f * ((hi.x - lo.x) + (hi.z - lo.z));
            return;
        }
    }
}

}  // namespace

// An index out of range returns a row of defaults with an empty name, before any rig is built; the
// runs rely on this check and use the spawned vehicle without testing it.
HandlingRow measureHandling(Platform& platform, int index) {
    HandlingRow row;
    row.index = index;
    if (index < 0 || index >= vehicleTemplateCount()) return row;
    row.heavy = vehicleDescriptions()[std::size_t(index)].heavy;
    row.name = vehicleDescriptions()[std::size_t(index)].name;
    straightRun(platform, index, row);
    stopRun(platform, index, row);
    turnRun(platform, index, row);
    // A vehicle that never covered 300 units has need300 at -1 and gets margin 0, which fails in
    // runHandling.
    row.margin = row.need300 > 0 ? row.limit300 / row.need300 : 0;
    return row;
}

std::vector<HandlingRow> measureAllHandling(Platform& platform) {
    std::vector<HandlingRow> rows;
    for (int i = 0; i < vehicleTemplateCount(); ++i) rows.push_back(measureHandling(platform, i));
    return rows;
}

std::string formatHandling(const std::vector<HandlingRow>& rows, bool csv) {
    std::string out;
    char buf[256];
    if (csv) {
        out +=
            "index,name,heavy,zero_to_50_s,top_speed_kmh,stop_50_m,turn_circle_m,limit_300_s,"
            "need_300_s,margin\n";
        for (const auto& r : rows) {
            std::snprintf(buf, sizeof buf, "%d,%s,%d,%.2f,%.1f,%.1f,%.1f,%.1f,%.1f,%.2f\n", r.index,
                          r.name.c_str(), r.heavy ? 1 : 0, r.zeroTo50, r.topSpeed, r.stop50,
                          r.turnCircle, r.limit300, r.need300, r.margin);
            out += buf;
        }
        return out;
    }
    std::snprintf(buf, sizeof buf, "%5s  %-18s %5s %8s %8s %8s %8s %9s %9s %7s\n", "index", "name",
                  "heavy", "0-50 s", "top km/h", "stop50 m", "turn m", "limit300", "need300",
                  "margin");
    out += buf;
    for (const auto& r : rows) {
        std::snprintf(buf, sizeof buf, "%5d  %-18s %5s %8.2f %8.1f %8.1f %8.1f %9.1f %9.1f %7.2f\n",
                      r.index, r.name.c_str(), r.heavy ? "yes" : "no", r.zeroTo50, r.topSpeed,
                      r.stop50, r.turnCircle, r.limit300, r.need300, r.margin);
        out += buf;
    }
    return out;
}

// The table goes to stdout and failures to stderr, so the CSV can be redirected without them
// mixing in.
int runHandling(bool csv) {
    Clock::fix(1000);
    Log::setMinLevel(LogLevel::Error);
    Platform platform;
    platform.headless = true;
    const auto rows = measureAllHandling(platform);
    std::fputs(formatHandling(rows, csv).c_str(), stdout);
    int bad = 0;
    for (const auto& r : rows)
        if (!(r.margin >= 1.5f)) {
            ++bad;
            std::fprintf(stderr, "vehicle %d (%s): time limit under 1.5 times the time needed\n",
                         r.index, r.name.c_str());
        }
    return bad ? 1 : 0;
}

}  // namespace tv
