#include "app/feel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "app/handling.h"
#include "content/road_graph.h"
#include "content/vehicle_bumpers.h"
#include "content/vehicle_templates.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/wheel_collider.h"

namespace tv {

namespace {

constexpr float kDt = DriveRig::kDt;
const Vec3 kUp(0, 1, 0);

Vec3 flat(Vec3 v) {
    v.y = 0;
    return v;
}
Vec3 unitFlat(const Vec3& v) {
    const Vec3 f = flat(v);
    const float l = glm::length(f);
    return l > 1e-6f ? f / l : Vec3(0, 0, 1);
}
float yawOf(const Vec3& dir) {
    return std::atan2(dir.x, dir.z) * kRad2Deg;
}
float wrap180(float a) {
    while (a > 180) a -= 360;
    while (a < -180) a += 360;
    return a;
}
// Right of a heading, with y up: right of +z is +x.
Vec3 rightOf(const Vec3& h) {
    return glm::cross(kUp, h);
}

// A spawned vehicle and what the rows read of it.
struct Car {
    GameObject* go = nullptr;
    Rigidbody* body = nullptr;
    std::vector<Rigidbody*> bodies;      // the trailer's too
    std::vector<WheelCollider*> wheels;  // the vehicle's own, front axle first
    const VehicleDescription* d = nullptr;

    Vec3 pos() const { return go->transform().position(); }
    Vec3 fwd() const { return unitFlat(go->transform().forward()); }
    float yaw() const { return yawOf(fwd()); }
    float speed() const { return glm::length(flat(body->velocity())); }  // m/s
    float forwardSpeed() const { return glm::dot(body->velocity(), fwd()); }
    // The body box's centre and half extents, in the vehicle's axes.
    Vec3 boxCentre() const { return Vec3(0, d->bodyLift + d->bodySize.y * 0.5f, 0); }
    Vec3 half() const { return d->bodySize * 0.5f + Vec3(0, 0, kBumperProud); }
    // Planar distance from a vertical axis through p to the body box (0 when inside).
    float distanceTo(const Vec3& p) const {
        const Vec3 l = go->transform().InverseTransformPoint(p) - boxCentre();
        const Vec3 h = half();
        const float dx = std::max(std::fabs(l.x) - h.x, 0.0f);
        const float dz = std::max(std::fabs(l.z) - h.z, 0.0f);
        return std::sqrt(dx * dx + dz * dz);
    }
    // The four corners of the box's footprint, in the world.
    std::array<Vec3, 4> corners() const {
        const Vec3 h = half(), c = boxCentre();
        std::array<Vec3, 4> out;
        int k = 0;
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f})
                out[std::size_t(k++)] =
                    go->transform().TransformPoint(c + Vec3(sx * h.x, 0, sz * h.z));
        return out;
    }
    float frontSteer() const { return wheels.empty() ? 0.0f : wheels[0]->steerAngle; }
};

struct Site {
    Vec3 at{0};  // on the kerb line (or the wall's face), at road height
    Vec3 n{0};   // towards the road
    Vec3 along{0};
    float wall = -1;  // distance from the kerb line to a wall behind it, -1 when none
};

// Where a body of half size `h` starts to meet kerb `k` at `a` radians, its nearest corner
// `run` before the kerb along the heading.
void kerbApproach(const Site& k, float a, const Vec3& h, float run, Vec3& centre, Vec3& heading) {
    heading = glm::normalize(k.along * std::cos(a) - k.n * std::sin(a));
    const float reach = h.z * std::sin(a) + h.x * std::cos(a);
    centre =
        k.at + k.n * (reach + run * std::sin(a) + 0.05f) - k.along * ((h.z + run) * std::cos(a));
}

// How far the body's footprint is past the kerb line.
float depthPast(const Car& car, const Site& k) {
    float m = 1e9f;
    for (const Vec3& c : car.corners()) m = std::min(m, glm::dot(c - k.at, k.n));
    return -m;
}

class Feel {
  public:
    explicit Feel(DriveRig& rig) : rig_(rig), physics_(*PhysicsWorld::of(rig.scene())) {
        physics_.SyncTransforms();
        findKerbs();
    }

    std::vector<FeelRow> run(int index, const std::vector<std::string>& tests);

  private:
    bool wanted(const char* test) const {
        return tests_.empty() || std::find(tests_.begin(), tests_.end(), test) != tests_.end();
    }
    // Road height under (x, z), NaN when a ray from 5 m finds nothing.
    float groundAt(const Vec3& p) {
        RaycastHit hit;
        if (!physics_.Raycast(Vec3(p.x, 5, p.z), Vec3(0, -1, 0), hit, 10)) return NAN;
        return hit.point.y;
    }
    void findKerbs();
    // Where a vehicle of this description may stand: every wheel on ground within `lo..hi`,
    // all at one level, and nothing where the body box would be.
    bool standsFree(const VehicleDescription& d, const Vec3& centre, const Vec3& heading, float lo,
                    float hi, float step = 0.03f);
    // No other post, trunk or bollard within `room` of the path from a to b.
    bool pathClear(const Vec3& a, const Vec3& b, const City::Prop* except, float room) const;

    Car spawn(const Vec3& centre, const Vec3& heading);
    void remove(Car& car);
    // Drives the car along `heading` at `speed` (m/s), Up held, until `reached` (true) or
    // `limit` seconds (false).
    bool guide(Car& car, const Vec3& heading, float speed, float limit,
               const std::function<bool()>& reached);
    void hold(Key k, bool on) { rig_.key(k, on); }

    void kerbRows(int index);
    void propRows(int index, City::Prop::Kind kind, const char* test);
    void steerRows(int index);
    void straightRows(int index);
    void wallRows(int index);
    float getFree(Car& car, bool reverse, Key steer, const std::function<bool()>& clear);
    void postHeadOnRows(int index);
    void restReverseRow(int index);
    void spawnRows(int index);
    void rollRows(int index);
    // Up held for `upFor` s (and `steer` for `steerFor` s) from now: when the body is last
    // seen tilted over 20 degrees, in seconds from now (0 when it never is), or -1 when after
    // 4 s it is still over or has fewer than three wheels on the ground. `peak` gets the most
    // it tilted.
    float backOnWheels(Car& car, float upFor, float steerFor, Key steer, float& peak);

    void add(int index, const std::string& test, const std::string& what,
             const std::string& measure, float value, const std::string& unit,
             const std::string& line, bool pass) {
        FeelRow r;
        r.index = index;
        r.vehicle = vehicleDescriptions()[std::size_t(index)].name;
        r.test = test;
        r.what = what;
        r.measure = measure;
        r.value = value;
        r.unit = unit;
        r.line = line;
        r.pass = pass;
        rows_.push_back(r);
    }
    void missing(int index, const std::string& test, const std::string& what) {
        add(index, test, what, "no place in the city for it", -1, "", "a place is found", false);
    }

    DriveRig& rig_;
    PhysicsWorld& physics_;
    int index_ = 0;
    std::vector<Site> kerbs_;
    std::vector<std::string> tests_;
    std::vector<FeelRow> rows_;
};

void Feel::findKerbs() {
    const City& city = rig_.city();
    if (!city.roads) return;
    for (const auto& lane : city.roads->lanes()) {
        if (lane.kind == RoadGraph::LaneKind::Narrow) continue;
        for (std::size_t i = 0; i + 1 < lane.points.size(); ++i) {
            const Vec3 a = lane.points[i], b = lane.points[i + 1];
            const float len = glm::length(flat(b - a));
            if (len < 30) continue;
            const Vec3 t = unitFlat(b - a), right = rightOf(t);
            for (float u = 10; u <= len - 10; u += 6) {
                const Vec3 q = a + t * u;
                float x = -1;
                for (float s = 0.5f; s < 7; s += 0.05f) {
                    const float g = groundAt(q + right * s);
                    if (std::isnan(g) || g > 0.2f) break;
                    if (g > 0.1f) {
                        x = s - 0.025f;
                        break;
                    }
                }
                if (x < 0) continue;
                Site k;
                k.at = q + right * x;
                k.at.y = 0;
                k.n = -right;
                k.along = t;
                // A straight kerb, and open pavement behind it where the rows hit it.
                bool ok = true;
                for (float v = -6; v <= 14 && ok; v += 0.5f) {
                    const Vec3 p = k.at + t * v;
                    const float road = groundAt(p + k.n * 0.15f);
                    ok = std::fabs(road) < 0.03f;
                    for (float dep = 0.15f; dep <= 2.6f && ok; dep += 0.35f) {
                        const float g = groundAt(p - k.n * dep);
                        ok = g > 0.12f && g < 0.18f;
                    }
                }
                for (const City::Prop& pr : city.props) {
                    if (!ok) break;
                    const Vec3 d = flat(pr.base - k.at);
                    const float v = glm::dot(d, t), dep = -glm::dot(d, k.n);
                    if (v > -8 && v < 16 && dep > -1 && dep < 4) ok = false;
                }
                if (!ok) continue;
                RaycastHit hit;
                if (physics_.Raycast(k.at + Vec3(0, 1.0f, 0), -k.n, hit, 20)) k.wall = hit.distance;
                kerbs_.push_back(k);
            }
        }
    }
}

bool Feel::pathClear(const Vec3& a, const Vec3& b, const City::Prop* except, float room) const {
    const Vec3 ab = flat(b - a);
    const float len2 = std::max(glm::dot(ab, ab), 1e-6f);
    for (const City::Prop& p : rig_.city().props) {
        if (&p == except) continue;
        const Vec3 ap = flat(p.base - a);
        const float t = std::clamp(glm::dot(ap, ab) / len2, 0.0f, 1.0f);
        if (glm::length(ap - ab * t) < room + p.r0) return false;
    }
    return true;
}

bool Feel::standsFree(const VehicleDescription& d, const Vec3& centre, const Vec3& heading,
                      float lo, float hi, float step) {
    const Vec3 right = rightOf(heading);
    float first = NAN;
    for (float z : d.axleZ)
        for (float s : {-0.5f, 0.5f}) {
            const float g = groundAt(centre + heading * z + right * (s * d.track));
            if (std::isnan(g) || g < lo || g > hi) return false;
            if (std::isnan(first)) first = g;
            if (std::fabs(g - first) > step) return false;
        }
    const Vec3 c = centre + Vec3(0, d.bodyLift + d.bodySize.y * 0.5f + first, 0);
    const Quat rot = lookRotation(heading);
    if (!physics_.OverlapBox(c, d.bodySize * 0.5f + Vec3(0.1f, 0, 0.1f), rot).empty()) return false;
    if (d.trailer) {
        // The trailer hangs behind: keep its box free too.
        const Vec3 tc = c - heading * (d.bodySize.z * 0.5f + 1.2f + 2.0f);
        if (!physics_.OverlapBox(tc, Vec3(d.bodySize.x * 0.5f, 0.8f, 2.2f), rot).empty())
            return false;
    }
    return true;
}

Car Feel::spawn(const Vec3& centre, const Vec3& heading) {
    Car car;
    const float g = groundAt(centre);
    Vec3 at = centre;
    at.y = (std::isnan(g) ? 0.0f : g) + 0.03f;
    car.go = rig_.spawn(index_, at, yawOf(heading));
    if (!car.go) return car;
    car.d = &vehicleDescriptions()[std::size_t(index_)];
    car.body = car.go->GetComponent<Rigidbody>();
    car.bodies = car.go->GetComponentsInChildren<Rigidbody>();
    if (Transform* w = car.go->transform().Find("Wheels"))
        car.wheels = w->gameObject().GetComponentsInChildren<WheelCollider>();
    rig_.seconds(0.6f);  // onto its wheels
    return car;
}

void Feel::remove(Car& car) {
    rig_.releaseAll();
    if (car.go) rig_.scene().Destroy(car.go);
    car = Car{};
    rig_.seconds(0.5f);  // the axes centre again
}

bool Feel::guide(Car& car, const Vec3& heading, float speed, float limit,
                 const std::function<bool()>& reached) {
    hold(Key::Up, true);
    const int frames = static_cast<int>(limit / kDt);
    for (int f = 0; f < frames; ++f) {
        if (reached()) return true;
        for (Rigidbody* b : car.bodies) {
            const float vy = b->velocity().y;
            b->setVelocity(heading * speed + Vec3(0, vy, 0));
            b->setAngularVelocity(Vec3(0));
        }
        rig_.frames(1);
    }
    return reached();
}

// ---- straight on: no key, the car holds its heading ----

void Feel::straightRows(int index) {
    // The first long straight lane piece of a street.
    const City& city = rig_.city();
    Vec3 start(0), along(0);
    bool found = false;
    if (city.roads)
        for (const auto& lane : city.roads->lanes()) {
            if (lane.kind == RoadGraph::LaneKind::Narrow) continue;
            for (std::size_t i = 0; i + 1 < lane.points.size() && !found; ++i) {
                const Vec3 a = lane.points[i], b = lane.points[i + 1];
                if (glm::length(flat(b - a)) < 60) continue;
                along = unitFlat(b - a);
                start = a + along * 4.0f;
                found = true;
            }
            if (found) break;
        }
    struct Case {
        float kmh;
        bool up;  // Up held to keep the speed, else no key at all
    };
    for (const Case& c : {Case{40, false}, Case{25, true}}) {
        char what[64];
        std::snprintf(what, sizeof what, "%s at %.0f km/h on a street, 5 s",
                      c.up ? "Up held" : "no key", c.kmh);
        if (!found) {
            missing(index, "straight", what);
            continue;
        }
        Car car = spawn(start, along);
        const float v = c.kmh / 3.6f;
        guide(car, along, v, 0.6f, [] { return false; });
        const float yaw0 = car.yaw();
        for (int f = 0; f < static_cast<int>(5.0f / kDt); ++f) {
            hold(Key::Up, c.up && car.speed() < v);
            rig_.frames(1);
        }
        const float turned = std::fabs(wrap180(car.yaw() - yaw0));
        add(index, "straight", what, "heading change", turned, "deg", "<= 0.5", turned <= 0.5f);
        remove(car);
    }
}

// ---- kerbs: every angle, town speeds ----

void Feel::kerbRows(int index) {
    const VehicleDescription& d = vehicleDescriptions()[std::size_t(index)];
    const Vec3 h = d.bodySize * 0.5f;
    for (float kmh : {10.0f, 20.0f, 40.0f})
        for (float deg : {10.0f, 30.0f, 60.0f, 90.0f}) {
            char what[64];
            std::snprintf(what, sizeof what, "%.0f km/h at %.0f deg", kmh, deg);
            const float v = kmh / 3.6f, a = deg * kDeg2Rad;
            const float run = v * 0.15f + 0.2f;
            std::optional<Site> site;
            Vec3 centre(0), heading(0);
            for (const Site& k : kerbs_) {
                kerbApproach(k, a, h, run, centre, heading);
                if (standsFree(d, centre, heading, -0.03f, 0.03f)) {
                    site = k;
                    break;
                }
            }
            if (!site) {
                missing(index, "kerb", what);
                continue;
            }
            Car car = spawn(centre, heading);
            auto depth = [&] { return depthPast(car, *site); };
            guide(car, heading, v, 3, [&] { return depth() >= 0; });
            const float entry = car.speed();
            float least = entry;
            for (int f = 0; f < static_cast<int>(1.0f / kDt) && depth() < 2.2f; ++f) {
                rig_.frames(1);
                least = std::min(least, car.speed());
            }
            const float kept = entry > 0.1f ? least / entry * 100 : 0;
            add(index, "kerb", what, "least speed after the kerb, share of entry", kept, "%",
                ">= 50 (climbs or glances off)", kept >= 50);
            remove(car);
        }
}

// ---- glancing hits on posts, trunks and bollards ----

void Feel::propRows(int index, City::Prop::Kind kind, const char* test) {
    const VehicleDescription& d = vehicleDescriptions()[std::size_t(index)];
    const Vec3 h = d.bodySize * 0.5f;
    const City& city = rig_.city();
    struct Case {
        float kmh, deg, overlap;
    };
    const Case cases[] = {{20, 10, 0.15f}, {20, 20, 0.15f}, {20, 30, 0.15f}, {20, 10, 0.3f},
                          {20, 20, 0.3f},  {20, 30, 0.3f},  {10, 20, 0.15f}, {40, 20, 0.15f}};
    for (const Case& cs : cases) {
        char what[80];
        std::snprintf(what, sizeof what, "%.0f km/h at %.0f deg, %.0f cm overlap", cs.kmh, cs.deg,
                      cs.overlap * 100);
        const float v = cs.kmh / 3.6f, a = cs.deg * kDeg2Rad;
        const City::Prop* prop = nullptr;
        Vec3 centre(0), heading(0), axis(0);
        float radius = 0;
        for (const City::Prop& p : city.props) {
            if (prop) break;
            if (p.kind != kind || p.toRoad == Vec3(0)) continue;
            bool alone = true;
            for (const City::Prop& o : city.props)
                if (&o != &p && glm::length(flat(o.base - p.base)) < 5) alone = false;
            if (!alone) continue;
            // Along the kerb with the pavement on the right, turned towards it.
            const Vec3 t = glm::cross(kUp, p.toRoad);
            heading = glm::normalize(t * std::cos(a) - p.toRoad * std::sin(a));
            const Vec3 right = rightOf(heading);
            // At bumper height.
            const float y = std::min(0.5f, p.h);
            radius = p.r0 + (p.r1 - p.r0) * y / p.h;
            const float lateral = h.x + radius - cs.overlap;
            axis = p.base;
            // From the road: as far back as it takes to start with every wheel on it.
            for (float run = v * 0.15f + 0.2f; run < 24; run += 0.5f) {
                centre = flat(p.base) - right * lateral - heading * (h.z + radius + run);
                if (standsFree(d, centre, heading, -0.03f, 0.03f)) {
                    if (pathClear(centre, p.base + heading * (2 * h.z + 4), &p, h.x + 0.5f))
                        prop = &p;
                    break;
                }
            }
        }
        if (!prop) {
            missing(index, test, what);
            continue;
        }
        Car car = spawn(centre, heading);
        guide(car, heading, v, 8, [&] { return car.distanceTo(axis) <= radius + 0.03f; });
        const float entry = car.speed();
        float least = entry;
        bool touched = false;
        for (int f = 0; f < static_cast<int>(0.8f / kDt); ++f) {
            rig_.frames(1);
            least = std::min(least, car.speed());
            const float gap = car.distanceTo(axis) - radius;
            touched = touched || gap < 0.03f;
            if (touched && gap > 0.3f) break;  // off it
        }
        const float kept = entry > 0.1f ? least / entry * 100 : 0;
        add(index, test, what, "least speed after the hit, share of entry", kept, "%",
            ">= 40 (deflected, not stopped)", kept >= 40);
        remove(car);
    }
}

// ---- steering taps, through the keys ----

void Feel::steerRows(int index) {
    // The open ground outside the city wall: room for any turn.
    const Vec3 start(kCityMinX - 70, 0, kCityMinZ - 60);
    const Vec3 north(0, 0, 1);
    for (float kmh : {0.0f, 20.0f, 40.0f, 60.0f})
        for (float tap : {0.3f, 1.0f}) {
            char what[64];
            if (kmh == 0)
                std::snprintf(what, sizeof what, "%.1f s tap from rest, Up held", tap);
            else
                std::snprintf(what, sizeof what, "%.1f s tap at %.0f km/h", tap, kmh);
            Car car = spawn(start, north);
            const float v = kmh / 3.6f;
            if (kmh > 0) guide(car, north, v, 0.6f, [] { return false; });
            const float yaw0 = car.yaw();
            auto cruise = [&] { hold(Key::Up, kmh == 0 || car.speed() < v); };
            hold(Key::Right, true);
            // At speed the lock a tap reaches is only a few degrees: the wheels answer once
            // they reach a quarter of it.
            std::vector<float> lock;
            for (int f = 0; f < static_cast<int>(tap / kDt + 0.5f); ++f) {
                cruise();
                rig_.frames(1);
                lock.push_back(std::fabs(car.frontSteer()));
            }
            // The lock held after 0.3 s, so short and long taps are judged alike.
            float peak = 0;
            const std::size_t early = std::min(lock.size(), static_cast<std::size_t>(0.3f / kDt));
            for (std::size_t f = 0; f < early; ++f) peak = std::max(peak, lock[f]);
            const float threshold = std::max(0.2f, 0.25f * peak);
            float answer = -1;
            for (std::size_t f = 0; f < lock.size() && answer < 0; ++f)
                if (lock[f] >= threshold) answer = float(f + 1) * kDt;
            hold(Key::Right, false);
            float centred = -1, settled = -1;
            for (int g = 0; g < static_cast<int>(1.0f / kDt); ++g) {
                cruise();
                rig_.frames(1);
                if (centred < 0 && std::fabs(car.frontSteer()) <= 0.5f)
                    centred = float(g + 1) * kDt;
                if (settled < 0 && std::fabs(car.body->angularVelocity().y) * kRad2Deg < 1)
                    settled = float(g + 1) * kDt;
            }
            const float turned = wrap180(car.yaw() - yaw0);
            add(index, "steer", what, "wheels answer (a quarter of the 0.3 s lock)", answer, "s",
                "<= 0.1", answer >= 0 && answer <= 0.1f);
            add(index, "steer", what, "wheels straight after release", centred, "s", "<= 0.25",
                centred >= 0 && centred <= 0.25f);
            // Letting go ends the turn: the car does not carry on yawing.
            if (kmh > 0 && tap > 0.5f)
                add(index, "steer", what, "turning under 1 deg/s after release", settled, "s",
                    "<= 0.5", settled >= 0 && settled <= 0.5f);
            // What the tap turns, 1 s after release.
            float lo = 0, hi = 0;
            if (kmh == 0) {
                lo = tap < 0.5f ? 0.3f : 3;
                hi = 90;
            } else if (tap < 0.5f) {
                // A heavy vehicle at 60 km/h turns under a degree from a short tap: still a
                // lane correction.
                lo = kmh >= 60 ? 0.5f : 1.0f;
                // A tap that reached full lock at town speed swung a small car 17 degrees.
                hi = kmh <= 20 ? 10.0f : 12.0f;
            } else {
                lo = kmh <= 20 ? 12.0f : kmh <= 40 ? 8.0f : 5.0f;
                hi = kmh <= 20 ? 90.0f : kmh <= 40 ? 60.0f : 40.0f;
            }
            char line[48];
            std::snprintf(line, sizeof line, "%.1f .. %.0f", lo, hi);
            add(index, "steer", what, "heading turned", turned, "deg", line,
                turned >= lo && turned <= hi);
            remove(car);
        }
}

// ---- against a wall: reverse out, or steer out ----

// Frees the car after a head-on stop: backs it off with Down, or (when not square) drives it
// off with Up and the steering key away from the obstacle. `took` is -1 when it never got free.
float Feel::getFree(Car& car, bool reverse, Key steer, const std::function<bool()>& clear) {
    const Vec3 pinned = car.pos();
    hold(Key::Up, !reverse);
    hold(Key::Down, reverse);
    if (!reverse) hold(steer, true);
    for (int f = 0; f < static_cast<int>(4 / kDt); ++f) {
        rig_.frames(1);
        if (glm::length(flat(car.pos() - pinned)) >= 1.0f && clear()) return float(f + 1) * kDt;
    }
    return -1;
}

void Feel::wallRows(int index) {
    const VehicleDescription& d = vehicleDescriptions()[std::size_t(index)];
    const float v = 15 / 3.6f;
    const char* what = "15 km/h head-on, pinned 1 s, then Down";
    std::optional<Site> site;
    Vec3 centre(0), heading(0), face(0);
    for (const Site& k : kerbs_) {
        if (k.wall < 4) continue;
        face = k.at - k.n * k.wall;
        heading = -k.n;
        centre = face + k.n * (d.bodySize.z * 0.5f + v * 0.15f + 0.2f);
        // A long vehicle may stand with its rear wheels down on the road.
        if (standsFree(d, centre, heading, -0.03f, 0.18f, 0.17f)) {
            site = k;
            break;
        }
    }
    if (!site) {
        missing(index, "wall", what);
        return;
    }
    Car car = spawn(centre, heading);
    auto gap = [&] {
        float m = 1e9f;
        for (const Vec3& c : car.corners()) m = std::min(m, glm::dot(c - face, site->n));
        return m;
    };
    guide(car, heading, v, 3, [&] { return gap() <= 0.05f; });
    rig_.seconds(1.0f);  // Up held against it
    const float took = getFree(car, true, Key::Down, [] { return true; });
    const float limitBack = vehicleDescriptions()[std::size_t(index)].heavy ? 1.6f : 1.2f;
    char line[32];
    std::snprintf(line, sizeof line, "<= %.1f", limitBack);
    add(index, "wall", what, "time to back 1 m", took, "s", line, took >= 0 && took <= limitBack);
    remove(car);
}

// ---- square on into a post: off the centre it glances off, dead centre Down backs out ----

void Feel::postHeadOnRows(int index) {
    const VehicleDescription& d = vehicleDescriptions()[std::size_t(index)];
    const City& city = rig_.city();
    const float v = 15 / 3.6f;
    const float limitBack = d.heavy ? 1.6f : 1.2f;
    for (int action = 0; action < 2; ++action) {
        // Dead centre the flat of the nose stops it; a tenth of the width in from the side the
        // rounded corner meets the post.
        const float off = action == 0 ? 0.0f : d.bodySize.x * 0.4f;
        const char* what = action == 0 ? "15 km/h square on, dead centre, pinned 1 s, then Down"
                                       : "15 km/h square on, a tenth in from the side, Up held";
        const City::Prop* prop = nullptr;
        Vec3 centre(0), heading(0);
        for (const City::Prop& p : city.props) {
            if (p.kind != City::Prop::Kind::Post || p.toRoad == Vec3(0)) continue;
            heading = -p.toRoad;
            // From the road: a post stands back from the kerb.
            const float back = std::max(d.bodySize.z * 0.5f + p.r0 + v * 0.15f + 0.2f,
                                        p.kerb + d.bodySize.z * 0.5f + 0.3f);
            centre = flat(p.base) - rightOf(heading) * off - heading * back;
            if (standsFree(d, centre, heading, -0.03f, 0.03f) &&
                pathClear(centre, p.base, &p, d.bodySize.x * 0.5f + 1.0f)) {
                prop = &p;
                break;
            }
        }
        if (!prop) {
            missing(index, "post square", what);
            continue;
        }
        Car car = spawn(centre, heading);
        guide(car, heading, v, 3, [&] { return car.distanceTo(prop->base) <= prop->r0 + 0.03f; });
        if (action == 0) {
            rig_.seconds(1.0f);
            const float took = getFree(car, true, Key::Down, [] { return true; });
            char line[32];
            std::snprintf(line, sizeof line, "<= %.1f", limitBack);
            add(index, "post square", what, "time to back 1 m", took, "s", line,
                took >= 0 && took <= limitBack);
        } else {
            const float entry = car.speed();
            const Vec3 hit = car.pos();
            float least = entry;
            for (int f = 0; f < static_cast<int>(0.8f / kDt); ++f) {
                rig_.frames(1);
                least = std::min(least, car.speed());
                // Off it, or past it (the building behind the pavement is another matter).
                if (car.distanceTo(prop->base) > prop->r0 + 0.3f) break;
                if (glm::dot(car.pos() - hit, heading) > 0.8f) break;
            }
            const float kept = entry > 0.1f ? least / entry * 100 : 0;
            add(index, "post square", what, "least speed after the hit, share of entry", kept, "%",
                ">= 40 (deflected, not stopped)", kept >= 40);
        }
        remove(car);
    }
}

void Feel::restReverseRow(int index) {
    const bool heavy = vehicleDescriptions()[std::size_t(index)].heavy;
    const float limitBack = heavy ? 2.5f : 1.5f;
    const Vec3 start(kCityMinX - 70, 0, kCityMinZ - 60);
    Car car = spawn(start, Vec3(0, 0, 1));
    const Vec3 from = car.pos();
    hold(Key::Down, true);
    float took = -1;
    for (int f = 0; f < static_cast<int>(4 / kDt); ++f) {
        rig_.frames(1);
        if (glm::length(flat(car.pos() - from)) >= 3) {
            took = float(f + 1) * kDt;
            break;
        }
    }
    char line[32];
    std::snprintf(line, sizeof line, "<= %.1f", limitBack);
    add(index, "reverse", "from rest on open ground, Down", "time to back 3 m", took, "s", line,
        took >= 0 && took <= limitBack);
    remove(car);
}

// ---- the way out of every spawn point a vehicle may get ----

void Feel::spawnRows(int index) {
    const City& city = rig_.city();
    const bool heavy = vehicleDescriptions()[std::size_t(index)].heavy;
    // Small vehicles may start anywhere; heavy ones only at the big points.
    const int first = heavy ? kCitySmallSpawnPoints : 0;
    const int last = heavy ? kCitySpawnPoints : kCitySmallSpawnPoints;
    const int stride = heavy ? 3 : 1;  // the big points are alike: every third is enough
    int tried = 0, out = 0, upAlone = 0;
    std::string stuck;
    for (int i = first; i < last && i < int(city.spawnPoints.size()); i += stride) {
        const GameObject* sp = city.spawnPoints[std::size_t(i)].get();
        if (!sp) continue;
        ++tried;
        bool any = false;
        for (int steer = 0; steer < 3 && !any; ++steer) {
            Car car;
            car.go =
                rig_.spawn(index, sp->transform().position(), yawOf(sp->transform().forward()));
            if (!car.go) break;
            car.d = &vehicleDescriptions()[std::size_t(index)];
            car.body = car.go->GetComponent<Rigidbody>();
            rig_.seconds(0.6f);
            const Vec3 from = car.pos();
            hold(Key::Up, true);
            if (steer == 1) hold(Key::Left, true);
            if (steer == 2) hold(Key::Right, true);
            // Away, and still going: not pinned against the first thing it meets.
            bool away = false;
            for (int f = 0; f < static_cast<int>(3.0f / kDt) && !away; ++f) {
                rig_.frames(1);
                away = glm::length(flat(car.pos() - from)) >= 8 && car.speed() > 2;
            }
            any = away;
            if (away && steer == 0) ++upAlone;
            remove(car);
        }
        if (any) {
            ++out;
        } else if (stuck.size() < 60) {
            stuck += (stuck.empty() ? " (stuck at " : ", ") + std::to_string(i);
        }
    }
    if (!stuck.empty()) stuck += ")";
    const std::string what = std::string(heavy ? "big" : "small") + " points" + stuck;
    add(index, "spawn", what, "points left with Up and one steering key, share",
        tried ? 100.0f * float(out) / float(tried) : 0, "%", "100", tried > 0 && out == tried);
    add(index, "spawn", std::string(heavy ? "big" : "small") + " points",
        "points left with Up alone, share", tried ? 100.0f * float(upAlone) / float(tried) : 0, "%",
        ">= 90", tried > 0 && upAlone * 10 >= tried * 9);
}

// ---- at an angle into a wall, a building's corner or a kerb: it stays on its wheels ----

namespace {
constexpr float kUprightCos = 0.9397f;  // 20 degrees
constexpr float kRollWatch = 4.0f;      // s after the hit
float tiltOf(const Car& car) {
    return std::acos(std::clamp(car.go->transform().up().y, -1.0f, 1.0f)) * kRad2Deg;
}
}  // namespace

float Feel::backOnWheels(Car& car, float upFor, float steerFor, Key steer, float& peak) {
    hold(Key::Up, true);
    if (steerFor > 0) hold(steer, true);
    float lastOver = 0;
    int grounded = 0;  // the most wheels down in one frame of the last half second
    peak = tiltOf(car);
    const int frames = static_cast<int>(kRollWatch / kDt);
    for (int f = 0; f < frames; ++f) {
        if (steerFor > 0 && float(f) * kDt >= steerFor) hold(steer, false);
        if (float(f) * kDt >= upFor) hold(Key::Up, false);
        rig_.frames(1);
        peak = std::max(peak, tiltOf(car));
        if (car.go->transform().up().y < kUprightCos) lastOver = float(f + 1) * kDt;
        if (f >= frames - static_cast<int>(0.5f / kDt)) {
            int down = 0;
            for (const WheelCollider* w : car.wheels) down += w->isGrounded() ? 1 : 0;
            grounded = std::max(grounded, down);
        }
    }
    if (car.go->transform().up().y < kUprightCos || grounded < 3) return -1;
    return lastOver;
}

void Feel::rollRows(int index) {
    const VehicleDescription& d = vehicleDescriptions()[std::size_t(index)];
    const Vec3 h = d.bodySize * 0.5f;
    auto wallAt = [&](const Site& k, float v, float y) {
        RaycastHit hit;
        if (!physics_.Raycast(k.at + k.along * v + Vec3(0, y, 0), -k.n, hit, 20)) return -1.0f;
        return hit.distance;
    };
    // A straight building face from v0 to v1 along the kerb, `k.wall` behind it.
    auto straightWall = [&](const Site& k, float v0, float v1) {
        for (float v = v0; v <= v1; v += 0.5f)
            for (float y : {0.6f, 2.0f})
                if (std::fabs(wallAt(k, v, y) - k.wall) > 0.3f) return false;
        return true;
    };
    // A car hit faster than town speeds must not even go over 45 degrees.
    bool fast = false;
    auto row = [&](const std::string& what, Car& car, float steerFor, Key steer) {
        float peak = 0;
        // Up held through the hit and a second after it, as a startled player does.
        const float took = backOnWheels(car, 1.0f, steerFor, steer, peak);
        char measure[80];
        std::snprintf(measure, sizeof measure, "last over 20 deg after the hit (most %.0f deg)",
                      peak);
        add(index, "roll", what, measure, took, "s",
            fast ? "0 .. 2, never over 45 deg" : "0 .. 2 (on its wheels, driving)",
            took >= 0 && took <= 2 && (!fast || peak <= 45));
        remove(car);
    };
    const float run0 = 0.3f;
    // A bus turned 60 degrees or more to the kerb reaches across the street, and none passes a
    // corner that close: it meets walls at 30 degrees, along and kerbs.
    const bool longBody = d.bodySize.z > 8;
    // Cars also at 65 km/h, into a wall at 60 degrees and past a corner: the hits that threw
    // them highest.
    std::vector<float> speeds{15, 25, 35, 50};
    if (!d.heavy) speeds.push_back(65);
    for (float kmh : speeds) {
        const float v = kmh / 3.6f;
        fast = kmh > 60;
        // Over the kerb and the pavement into a building's face at 30, 60 and 90 degrees.
        for (float deg : {30.0f, 60.0f, 90.0f}) {
            if (longBody && deg > 45) continue;
            if (fast && deg != 60) continue;
            char what[64];
            std::snprintf(what, sizeof what, "%.0f km/h into a wall at %.0f deg, Up held", kmh,
                          deg);
            const float a = deg * kDeg2Rad;
            std::optional<Site> site;
            Vec3 centre(0), heading(0);
            for (const Site& k : kerbs_) {
                if (k.wall < 2.5f || k.wall > 8) continue;
                kerbApproach(k, a, h, v * 0.15f + run0, centre, heading);
                const float hitAlong = k.wall / std::tan(a);
                if (!straightWall(k, -2, hitAlong + h.z + 2)) continue;
                if (!pathClear(centre, k.at + k.along * hitAlong - k.n * k.wall, nullptr,
                               h.x + 0.6f))
                    continue;
                if (standsFree(d, centre, heading, -0.03f, 0.03f)) {
                    site = k;
                    break;
                }
            }
            if (!site) {
                missing(index, "roll", what);
                continue;
            }
            Car car = spawn(centre, heading);
            auto depth = [&] { return depthPast(car, *site); };
            // Held at the speed over the kerb and the pavement up to the wall.
            guide(car, heading, v, 8, [&] { return depth() >= site->wall - 0.3f; });
            row(what, car, 0, Key::Up);
        }
        // Past a building's corner on the way into a side street, its front corner clipping it.
        if (!longBody) {
            char what[80];
            std::snprintf(what, sizeof what, "%.0f km/h clipping a building corner by 40 cm", kmh);
            std::optional<Site> site;
            Vec3 centre(0), heading(0);
            for (const Site& k : kerbs_) {
                if (site) break;
                if (k.wall < 2.5f || k.wall > 8 || !straightWall(k, -2, 0)) continue;
                // Where the face ends along the kerb.
                float end = -1;
                for (float u = 0.5f; u <= 40 && end < 0; u += 0.25f) {
                    const float w = wallAt(k, u, 1.0f);
                    if (w < 0 || w > k.wall + 3)
                        end = u - 0.125f;
                    else if (std::fabs(w - k.wall) > 0.05f)
                        break;  // a step, not a corner
                }
                if (end < 0) continue;
                const Vec3 corner = k.at + k.along * end - k.n * k.wall;
                // Across the pavement, turned 20 degrees away from the building.
                const float a = 20 * kDeg2Rad;
                heading = glm::normalize(-k.n * std::cos(a) + k.along * std::sin(a));
                Vec3 away = rightOf(heading);
                if (glm::dot(away, k.along) < 0) away = -away;
                const float back = (k.wall + 1.0f) / std::cos(a) + h.z + v * 0.15f + run0;
                centre = flat(corner) + away * (h.x - 0.4f) - heading * back;
                if (!standsFree(d, centre, heading, -0.03f, 0.03f)) continue;
                if (!pathClear(centre, flat(corner) + away * h.x + heading * 6.0f, nullptr,
                               h.x + 0.6f))
                    continue;
                site = k;
            }
            if (!site) {
                missing(index, "roll", what);
            } else {
                Car car = spawn(centre, heading);
                auto depth = [&] { return depthPast(car, *site); };
                guide(car, heading, v, 8, [&] { return depth() >= site->wall - 0.3f; });
                row(what, car, 0, Key::Up);
            }
        }
        if (fast) continue;
        // Along a building's face on the pavement, steering into it at full lock.
        {
            char what[80];
            std::snprintf(what, sizeof what, "%.0f km/h along a wall, steering into it 1.5 s", kmh);
            std::optional<Site> site;
            Vec3 centre(0), heading(0);
            for (const Site& k : kerbs_) {
                if (k.wall < 2.6f || k.wall > 8 || !straightWall(k, -2, 16)) continue;
                heading = k.along;
                centre = k.at - k.n * (k.wall - h.x - 0.3f) - k.along * (v * 0.3f);
                if (!pathClear(centre, centre + k.along * 16.0f, nullptr, h.x + 0.3f)) continue;
                if (standsFree(d, centre, heading, 0.12f, 0.18f)) {
                    site = k;
                    break;
                }
            }
            if (!site) {
                missing(index, "roll", what);
            } else {
                Car car = spawn(centre, heading);
                guide(car, heading, v, 0.3f, [] { return false; });
                // The wall is on the right.
                row(what, car, 1.5f, Key::Right);
            }
        }
        // Onto a kerb at 20 degrees, steering back off it at full lock.
        {
            char what[80];
            std::snprintf(what, sizeof what, "%.0f km/h onto a kerb at 20 deg, steering away 1 s",
                          kmh);
            const float a = 20 * kDeg2Rad;
            std::optional<Site> site;
            Vec3 centre(0), heading(0);
            for (const Site& k : kerbs_) {
                kerbApproach(k, a, h, v * 0.15f + run0, centre, heading);
                if (standsFree(d, centre, heading, -0.03f, 0.03f)) {
                    site = k;
                    break;
                }
            }
            if (!site) {
                missing(index, "roll", what);
                continue;
            }
            Car car = spawn(centre, heading);
            auto depth = [&] { return depthPast(car, *site); };
            guide(car, heading, v, 3, [&] { return depth() >= 0; });
            // The pavement is on the right of the heading: steer left, back to the road.
            row(what, car, 1.0f, Key::Left);
        }
    }
}

}  // namespace

std::vector<int> feelVehicles() {
    // Pebble (the smallest), Meridian (mid), Courier Van, Tow Pickup (trailer), City Bus.
    return {0, 10, 35, 37, 39};
}

std::vector<FeelRow> Feel::run(int index, const std::vector<std::string>& tests) {
    rows_.clear();
    tests_ = tests;
    index_ = index;
    if (index < 0 || index >= vehicleTemplateCount()) return rows_;
    if (wanted("kerb")) kerbRows(index);
    if (wanted("post")) propRows(index, City::Prop::Kind::Post, "post");
    if (wanted("trunk")) propRows(index, City::Prop::Kind::Trunk, "trunk");
    if (wanted("bollard")) propRows(index, City::Prop::Kind::Bollard, "bollard");
    if (wanted("post square")) postHeadOnRows(index);
    if (wanted("wall")) wallRows(index);
    if (wanted("reverse")) restReverseRow(index);
    if (wanted("spawn")) spawnRows(index);
    if (wanted("roll")) rollRows(index);
    if (wanted("steer")) steerRows(index);
    if (wanted("straight")) straightRows(index);
    return rows_;
}

std::vector<FeelRow> measureFeel(DriveRig& rig, int index, const std::vector<std::string>& tests) {
    Feel feel(rig);
    return feel.run(index, tests);
}

std::vector<FeelRow> measureFeel(DriveRig& rig, int index) {
    return measureFeel(rig, index, {});
}

namespace {
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}
}  // namespace

std::string formatFeel(const std::vector<FeelRow>& rows, bool csv) {
    std::string out;
    char buf[512];
    if (csv) {
        out += "index,vehicle,test,case,measure,value,unit,pass_line,pass\n";
        for (const auto& r : rows) {
            std::snprintf(buf, sizeof buf, "%d,%s,%s,%s,%s,%.2f,%s,%s,%d\n", r.index,
                          csvField(r.vehicle).c_str(), csvField(r.test).c_str(),
                          csvField(r.what).c_str(), csvField(r.measure).c_str(), r.value,
                          csvField(r.unit).c_str(), csvField(r.line).c_str(), r.pass ? 1 : 0);
            out += buf;
        }
        return out;
    }
    std::snprintf(buf, sizeof buf, "%-12s %-12s %-40s %-44s %8s %-4s %-30s %s\n", "vehicle", "test",
                  "case", "measure", "value", "unit", "pass line", "result");
    out += buf;
    for (const auto& r : rows) {
        std::snprintf(buf, sizeof buf, "%-12s %-12s %-40s %-44s %8.2f %-4s %-30s %s\n",
                      r.vehicle.c_str(), r.test.c_str(), r.what.c_str(), r.measure.c_str(), r.value,
                      r.unit.c_str(), r.line.c_str(), r.pass ? "pass" : "FAIL");
        out += buf;
    }
    return out;
}

int runFeel(bool csv) {
    Clock::fix(1000);
    Log::setMinLevel(LogLevel::Error);
    Platform platform;
    platform.headless = true;
    DriveRig rig(platform, true);
    std::vector<FeelRow> rows;
    for (int index : feelVehicles()) {
        auto r = measureFeel(rig, index);
        rows.insert(rows.end(), r.begin(), r.end());
    }
    std::fputs(formatFeel(rows, csv).c_str(), stdout);
    int bad = 0;
    for (const auto& r : rows) bad += r.pass ? 0 : 1;
    if (bad) std::fprintf(stderr, "%d of %zu rows fail\n", bad, rows.size());
    return bad ? 1 : 0;
}

}  // namespace tv
