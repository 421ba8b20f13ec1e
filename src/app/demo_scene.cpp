/*
 * Builds a small drivable city from primitive shapes, with a day or night sky, traffic, a player's
 * car, cameras and an interface, in variants chosen through DemoOptions. build() creates the
 * objects in order and links them by references; small components then move them frame by frame.
 * Steering and throttle travel through the platform's input axes: the keyboard component and the
 * on-screen pedals write them, DemoDriver reads them and moves the car, and the cameras follow it
 * in LateUpdate. registerDemoScenes() offers the variants by name.
 */
#include "app/demo_scene.h"

#include <cmath>
#include <cstdio>

#include "app/desktop.h"
#include "platform/audio.h"
#include "platform/environment.h"
#include "platform/platform.h"
#include "platform/primitives.h"
#include "platform/render.h"
#include "platform/sound_synth.h"
#include "platform/trail.h"
#include "platform/ui.h"
#include "platform/ui_builder.h"
#include "vehicles/KeyboardDriver.h"

namespace tv::demo {

namespace {

// Building heights and colours come from a hash of the lot, so the city is the same on
// every launch without a generator.
float hash01(int x, int z, int salt) {
    // The products are taken in int before the cast, so the arguments must stay small: a salt of
    // 25 still fits, 26 would overflow. Different salts give one lot independent values for
    // height, width and colour.
    std::uint32_t h =
        std::uint32_t(x * 73856093) ^ std::uint32_t(z * 19349663) ^ std::uint32_t(salt * 83492791);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The low 24 bits are scaled to 0..1 with both ends possible, so a caller that turns the
    // result into an index must allow for exactly 1.
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

// Makes a new material on each call. Callers that want many objects to share one keep the pointer
// and pass it on, as buildCity does for asphalt and paint.
MaterialPtr mat(const Color& c, const Color& emission = Color::clear()) {
    auto m = std::make_shared<Material>();
    m->color = c;
    m->emissionColor = emission;
    return m;
}

// The size becomes the local scale, so anything parented to a box is stretched with it. A null
// material leaves the renderer as it was created, and the renderer is returned so a caller can
// adjust it, for instance turn its shadows off.
Renderer* box(Scene& s, Transform* parent, const std::string& name, const Vec3& pos,
              const Vec3& size, const MaterialPtr& m, const MeshPtr& mesh = primitives::cube()) {
    GameObject* g = s.CreateGameObject(name, parent);
    g->transform().setLocalPosition(pos);
    g->transform().setLocalScale(size);
    auto* r = g->AddComponent<Renderer>();
    r->mesh = mesh;
    if (m) r->setSharedMaterial(m);
    return r;
}

// The other cars go round a square of roads, keeping to their lane.
// A point `u` along the square of roads with half side `half` (counter-clockwise seen from
// above, starting at its (-half, -half) corner), `inset` towards its inside.
Vec3 squarePoint(float u, float inset, float half = 40) {
    // With half 40 a side is 80 long and a lap 320. u = 40 with inset 2.5 falls on side 0 and
    // gives (0, 0, -37.5), the middle of that side. A negative inset lands outside the square.
    const float side = 2 * half;
    u = std::fmod(u, 4 * side);
    // fmod keeps the sign of u, and cars going the other way round have negative positions.
    if (u < 0) u += 4 * side;
    // Adding a lap to a tiny negative u can round to exactly 4 * side, which would give side 4;
    // the min keeps the index inside the tables.
    int k = std::min(3, int(u / side));
    static const Vec3 dirs[4] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
    static const Vec3 sides[4] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
    return sides[k] * (half - inset) + dirs[k] * (u - float(k) * side - half);
}

class DemoCruiser : public ComponentT<DemoCruiser> {
  public:
    float half = 40;  // the square's half side: a multiple of the road spacing
    float speed = 9;  // units per second; negative goes the other way round
    float phase = 0;
    void Update() override {
        // The position follows from the scene time alone and nothing is accumulated, so Update can
        // be called at any moment, even while the scene is being built, and gives the right place.
        float u = phase + speed * float(scene().time().time);
        // The sign of the speed also picks the lane: 2.5 inside the centre line one way and 2.5
        // outside it the other way, so opposing traffic uses opposite halves of the 10 wide road.
        Vec3 p = squarePoint(u, speed >= 0 ? 2.5f : -2.5f, half);
        // A second point half a unit further in the direction of travel gives the heading.
        Vec3 ahead =
            squarePoint(u + (speed >= 0 ? 0.5f : -0.5f), speed >= 0 ? 2.5f : -2.5f, half) - p;
        transform().setPosition(p);
        if (glm::length(ahead) > 1e-4f)
            transform().setRotation(lookRotation(glm::normalize(ahead)));
    }
};

// The player's car: the axes drive it. Until a key or button is touched it drives itself
// round a block, weaving across its lane, so a still picture shows smoke and skid marks.
class DemoDriver : public ComponentT<DemoDriver> {
  public:
    // Goes false on the first axis input and is not set again here, so the player keeps the car
    // from then on.
    bool autopilot = true;
    float maxSpeed = 18;  // units per second
    float speed = 0;
    float yaw = 0;
    // 40 is the middle of the first side, x = 0 on the road at z = -40, where build() puts the
    // player's car.
    float pathPos = 40;  // along the autopilot's square, from its corner
    Ref<Text> axisLabel;
    Ref<AudioSource> engine;
    std::vector<Ref<TrailRenderer>> trails;
    std::vector<Ref<ParticleSystem>> smoke;

    void Start() override {
        // Takes over the heading the car was placed with; the manual branch of Update sets the
        // rotation from yaw alone.
        yaw = transform().eulerAngles().y;
        if (auto* e = engine.get()) e->Play();
    }
    void Update() override {
        Input& in = platform().input;
        const float h = in.GetAxis("Horizontal"), v = in.GetAxis("Vertical");
        const float dt = scene().time().deltaTime;
        if (h != 0 || v != 0) autopilot = false;
        bool skidding;
        if (autopilot) {
            const float t = float(scene().time().time);
            pathPos += 14 * dt;
            Vec3 before = transform().position();
            // The inset swings between 0.9 and 4.1, so the weave stays within one 5 wide lane.
            transform().setPosition(squarePoint(pathPos, 2.5f + 1.6f * std::sin(t * 1.6f)));
            Vec3 moved = transform().position() - before;
            moved.y = 0;
            // A paused frame has dt 0 and would divide by zero, and a move of almost no length has
            // no direction to normalize. In both cases the old speed and heading stand.
            if (dt > 0 && glm::length(moved) > 1e-4f) {
                speed = glm::length(moved) / dt;
                transform().setRotation(lookRotation(glm::normalize(moved)));
                // Keeps yaw in step with the path, so when the player takes over the car carries
                // on from its present heading instead of snapping to an old one.
                yaw = transform().eulerAngles().y;
            }
            // The cosine is the rate of the sine weave above, so the marks appear while the car
            // crosses its lane fastest and stop near the turning points.
            skidding = std::abs(std::cos(t * 1.6f)) > 0.6f;
        } else {
            // Speed closes on the target by a share of the gap: from rest at full throttle a 0.02
            // s step adds 18 * 0.024 = 0.43. The min stops a very long frame from overshooting. A
            // negative axis brakes first and then reverses.
            speed += (v * maxSpeed - speed) * std::min(1.0f, dt * 1.2f);
            // Up to 55 degrees a second, scaled by speed below 4 units per second. A standing car
            // therefore does not turn, and the steering swaps sides in reverse.
            yaw += h * 55 * dt * std::clamp(speed / 4, -1.0f, 1.0f);
            transform().setEulerAngles({0, yaw, 0});
            transform().Translate(transform().forward() * speed * dt);
            skidding = std::abs(h) > 0.45f && std::abs(speed) > 6;
        }
        for (auto& tr : trails)
            if (tr) tr->emitting = skidding;
        for (auto& ps : smoke)
            if (ps) {
                // Play and Stop are called only when the state changes, not on each frame of a
                // skid.
                if (skidding && !ps->isEmitting()) ps->Play();
                if (!skidding && ps->isEmitting()) ps->Stop();
            }
        // The pitch runs from 0.7 at rest to 2.3 at maxSpeed; at 9 units per second it is 1.5. The
        // absolute speed makes reversing sound like driving forward.
        if (auto* e = engine.get()) e->pitch = 0.7f + std::abs(speed) / maxSpeed * 1.6f;
        // The label is missing when the scene is built without its interface, so it is tested
        // before use.
        if (auto* l = axisLabel.get()) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "Horizontal %+.2f   Vertical %+.2f",
                          in.GetAxis("Horizontal"), in.GetAxis("Vertical"));
            l->text = buf;
        }
    }
};

// Places the camera in LateUpdate, after the cars have moved in Update, so the view does not trail
// a frame behind its target.
class DemoCamera : public ComponentT<DemoCamera> {
  public:
    enum class Mode { Orbit, Follow, TopDown } mode = Mode::Follow;
    Ref<GameObject> target;
    void LateUpdate() override {
        Transform& t = transform();
        GameObject* tg = target.get();
        // A camera whose target is absent falls back to the orbit instead of reading a null
        // object.
        if (mode == Mode::Orbit || !tg) {
            // Unscaled time keeps the orbit turning when game time is slowed or stopped. At 0.05
            // radians a second one round takes about 126 seconds.
            float a = 0.6f + 0.05f * float(scene().time().unscaledTime);
            t.setPosition(Vec3(std::cos(a) * 85, 42, std::sin(a) * 85));
            t.LookAt(Vec3(0, 4, 0));
            return;
        }
        Vec3 p = tg->transform().position();
        if (mode == Mode::TopDown) {
            // 60 is above the tallest building buildCity can make, which is 36.
            t.setPosition(p + Vec3(0, 60, 0));
            t.setEulerAngles({90, 0, 0});
        } else {
            Vec3 back = tg->transform().forward();
            // Only the level part of the heading counts, so the camera keeps its distance and
            // height if the car tilts. A car pointing straight up or down has no level part, and
            // +Z is used instead.
            back.y = 0;
            back = glm::length(back) > 1e-3f ? glm::normalize(back) : Vec3(0, 0, 1);
            t.setPosition(p - back * 11.0f + Vec3(0, 5.0f, 0));
            t.LookAt(p + Vec3(0, 1.2f, 0) + back * 4.0f);
        }
    }
};

class DemoMinimap : public ComponentT<DemoMinimap> {
  public:
    Ref<GameObject> target;
    void LateUpdate() override {
        if (auto* tg = target.get())
            transform().setPosition(tg->transform().position() + Vec3(0, 80, 0));
        // Set in world terms every frame, so the map keeps its orientation while the car turns
        // below it.
        transform().setEulerAngles({90, 0, 0});
    }
};

// An on-screen pedal or steering button: pushes its axis while held (several at once).
class DemoPedal : public UIComponent<DemoPedal> {
  public:
    std::string axisName = "Vertical";
    float axisValue = 1;
    bool held = false;
    void OnPointerDown() override { held = true; }
    void OnPointerUp() override { held = false; }
    void Update() override {
        if (!held) return;
        Input& in = platform().input;
        float v = in.GetAxis(axisName);
        // The axis moves 3 a second, so 0 to 1 takes a third of a second. Unscaled time keeps the
        // pedals responding at any game speed.
        float step = 3 * scene().time().unscaledDeltaTime;
        // Steps towards axisValue from either side and the min or max stops exactly on it. Gas and
        // brake held together step the same axis in opposite directions and largely cancel out.
        // Letting go merely ends the pushing; this class does not return the axis to zero.
        in.SetAxis(axisName,
                   axisValue > v ? std::min(axisValue, v + step) : std::max(axisValue, v - step));
    }
    // A pedal hidden while pressed may not get its pointer-up, and would otherwise still push when
    // shown again.
    void OnDisable() override { held = false; }
};

// Sparks from the burning barrel now and then.
class DemoSparks : public ComponentT<DemoSparks> {
  public:
    // Seconds between bursts and seconds left to the next one; the first burst comes early, after
    // 0.2.
    float every = 1.5f, next = 0.2f;
    void Update() override {
        next -= scene().time().deltaTime;
        if (next > 0) return;
        // The countdown restarts from the full interval, so one long frame gives one burst and not
        // several to catch up.
        next = every;
        if (auto* ps = GetComponent<ParticleSystem>()) ps->Emit(40);
    }
};

// The value's sign sets the direction on the axis, so two pedals can share one axis. The arrow
// buttons pass an empty caption and get no label.
void pedal(UiBuilder& ui, Transform* parent, const std::string& name, const Vec2& pos,
           const Vec2& size, const Color& c, const std::string& sprite, const std::string& axis,
           float value, const std::string& caption) {
    Image* img = ui.panel(parent, name, pos, size, c, sprite, true);
    auto* p = img->gameObject().AddComponent<DemoPedal>();
    p->size = size;
    p->axisName = axis;
    p->axisValue = value;
    if (!caption.empty())
        ui.label(&img->gameObject().transform(), name + " caption", caption, {0, 0}, 26,
                 Color::white(), size);
}

void buildCity(Scene& s, bool night) {
    GameObject* city = s.CreateGameObject("City");
    Transform* ct = &city->transform();
    box(s, ct, "Ground", {0, 0, 0}, {700, 1, 700}, mat({0.32f, 0.48f, 0.26f}), primitives::plane());
    auto asphalt = mat({0.24f, 0.24f, 0.26f});
    auto paint = mat({0.9f, 0.9f, 0.85f});
    const int n = 3;  // roads at -120, -80, ..., 120
    for (int i = -n; i <= n; ++i) {
        float c = float(i) * 40;
        box(s, ct, "Road X", {0, 0.02f, c}, {260, 0.04f, 10}, asphalt);
        // One thousandth higher than the crossing road, so the two surfaces do not flicker where
        // they overlap. The painted lines below are offset in the same way.
        box(s, ct, "Road Z", {c, 0.021f, 0}, {10, 0.04f, 260}, asphalt);
        for (float d = -126; d <= 126; d += 8) {
            // Folds d to its distance from the nearest multiple of 40. For d = -118, 138 mod 40 is
            // 18, and 18 - 20 = -2, so the mark is left out; d = -126 gives 6 and is kept.
            if (std::abs(std::fmod(std::abs(d) + 20, 40.0f) - 20) < 6) continue;  // crossings
            box(s, ct, "Line", {d, 0.045f, c}, {3, 0.01f, 0.25f}, paint);
            box(s, ct, "Line", {c, 0.046f, d}, {0.25f, 0.01f, 3}, paint);
        }
    }
    const Color palette[] = {{0.78f, 0.74f, 0.68f},
                             {0.62f, 0.66f, 0.72f},
                             {0.72f, 0.56f, 0.46f},
                             {0.86f, 0.84f, 0.78f},
                             {0.5f, 0.55f, 0.6f}};
    std::vector<MaterialPtr> walls;
    for (auto& c : palette) walls.push_back(mat(c));
    auto glass =
        night ? mat({0.1f, 0.1f, 0.12f}, {0.9f, 0.72f, 0.4f, 0.45f}) : mat({0.3f, 0.38f, 0.48f});
    for (int bx = -n; bx < n; ++bx)
        for (int bz = -n; bz < n; ++bz) {
            // Two buildings a block, leaving the roads clear.
            for (int k = 0; k < 2; ++k) {
                // Heights run from 6 to 36. Multiplying two hashes favours low buildings: 0.5 and
                // 0.5 give 13.5.
                float h = 6 + 30 * hash01(bx, bz, k) * hash01(bz, bx, 7 + k);
                float w = 10 + 6 * hash01(bx, bz, 3 + k);
                // The widest walls, 16, reach 7 + 8 = 15 from the middle of the block, just where
                // the road's edge lies; a larger offset or width would put them on the road. Half
                // the height as y stands the box on the ground.
                Vec3 c(float(bx) * 40 + 20 + (k ? 7.0f : -7.0f), h * 0.5f,
                       float(bz) * 40 + 20 + (k ? -6.0f : 6.0f));
                // The factor stays below 5 so that a hash of exactly 1 still picks the last of the
                // five walls.
                auto& m = walls[std::size_t(hash01(bx, bz, 11 + k) * 4.99f)];
                box(s, ct, "Building", c, {w, h, w}, m);
                // One band every 4 units, ending below the roof: a building 12 high gets bands at
                // 3 and 7. Being 0.1 wider than the walls, they show on all four sides.
                for (float y = 3; y < h - 1; y += 4)
                    box(s, ct, "Windows", c + Vec3(0, y - h * 0.5f, 0), {w + 0.1f, 0.9f, w + 0.1f},
                        glass)
                        ->castShadows = false;
            }
        }
    if (night) {
        auto pole = mat({0.2f, 0.2f, 0.22f});
        auto lamp = mat({1, 0.9f, 0.7f}, {1.0f, 0.85f, 0.55f, 1});
        for (int i = -n; i <= n; i += 1)
            for (int j = -n; j < n; j += 1) {
                Vec3 p(float(i) * 40 + 6, 0, float(j) * 40 + 20);
                box(s, ct, "Lamp Pole", p + Vec3(0, 3, 0), {0.25f, 6, 0.25f}, pole);
                Renderer* bulb = box(s, ct, "Lamp", p + Vec3(0, 6.2f, 0), {0.7f, 0.7f, 0.7f}, lamp,
                                     primitives::sphere());
                bulb->castShadows = false;
                auto* l = bulb->gameObject().AddComponent<Light>();
                l->color = {1, 0.82f, 0.55f};
                l->intensity = 1.4f;
                l->range = 16;
            }
    }
    // A burning barrel by the road: fire, smoke and the odd shower of sparks.
    Renderer* barrel =
        box(s, ct, "Barrel", {14, 0.6f, 8}, {1.0f, 1.2f, 1.0f}, mat({0.55f, 0.2f, 0.12f}));
    GameObject* fire = s.CreateGameObject("Fire", &barrel->transform());
    // Set in world coordinates because the barrel's scale would stretch a local offset. 1.3 is
    // just above the barrel's top at 1.2.
    fire->transform().setPosition({14, 1.3f, 8});
    auto* fps = fire->AddComponent<ParticleSystem>();
    fps->settings.kind = ParticleSystem::Settings::Kind::Fire;
    fps->settings.emissionRate = 40;
    fps->settings.startLifetime = 0.9f;
    fps->settings.startSpeed = 1.6f;
    fps->settings.startSize = 1.1f;
    fps->settings.startColor = {1.0f, 0.75f, 0.3f, 1};
    fps->Play();
    GameObject* sparks = s.CreateGameObject("Sparks", &fire->transform());
    sparks->transform().setLocalPosition({0, 0.2f, 0});
    sparks->transform().setEulerAngles({-70, 0, 0});
    auto* sps = sparks->AddComponent<ParticleSystem>();
    sps->settings.kind = ParticleSystem::Settings::Kind::Spark;
    // No steady stream: the sparks come from the bursts DemoSparks emits.
    sps->settings.emissionRate = 0;
    sps->settings.startLifetime = 0.8f;
    sps->settings.startSpeed = 7;
    sps->settings.startSize = 0.18f;
    sps->settings.gravity = 1;
    sps->settings.startColor = {1.0f, 0.85f, 0.4f, 1};
    sparks->AddComponent<DemoSparks>();
}

// Creates both the day and the night objects whatever the variant, and leaves just one of the two
// active at the end.
void buildSky(Scene& s, bool night) {
    GameObject* day = s.CreateGameObject("worldLight");
    day->transform().setEulerAngles({48, -35, 0});
    auto* sun = day->AddComponent<Light>();
    sun->type = Light::Type::Directional;
    sun->intensity = 1.0f;
    sun->color = {1.0f, 0.96f, 0.88f};
    sun->shadows = true;
    day->AddComponent<Environment>();
    GameObject* nightGo = s.CreateGameObject("nightlights");
    nightGo->transform().setEulerAngles({60, 40, 0});
    auto* env = nightGo->AddComponent<Environment>();
    env->priority = 1;
    env->sunColor = {0.5f, 0.58f, 0.9f};
    env->sunIntensity = 0.15f;
    env->ambient = {0.1f, 0.11f, 0.2f};
    env->skyColor = {0.02f, 0.03f, 0.09f};
    env->fogColor = {0.06f, 0.07f, 0.13f};
    env->fogDensity = 0.006f;
    auto* moon = nightGo->AddComponent<Light>();
    moon->type = Light::Type::Directional;
    moon->intensity = 0.22f;
    moon->color = {0.6f, 0.68f, 1.0f};
    moon->shadows = true;
    day->SetActive(!night);
    nightGo->SetActive(night);
}

}  // namespace

// The car's origin is on the ground between its wheels and its front faces +Z. Position and yaw
// are set in world terms, whatever the parent.
GameObject* addCar(Scene& s, Transform* parent, const Vec3& pos, float yaw, const Color& body) {
    GameObject* car = s.CreateGameObject("Car", parent);
    car->setTag("vehicle");
    car->transform().setPosition(pos);
    car->transform().setEulerAngles({0, yaw, 0});
    Transform* t = &car->transform();
    // These materials are made on the first call and shared by all cars, so changing one through
    // its pointer would change every car.
    static const MaterialPtr glass = mat({0.12f, 0.14f, 0.18f});
    static const MaterialPtr tyre = mat({0.06f, 0.06f, 0.06f});
    static const MaterialPtr head = mat({1, 1, 0.9f}, {1, 0.97f, 0.85f, 1});
    static const MaterialPtr tail = mat({0.6f, 0.05f, 0.05f}, {0.9f, 0.05f, 0.05f, 1});
    Renderer* b = box(s, t, "Body", {0, 0.62f, 0}, {1.8f, 0.6f, 4.0f}, nullptr);
    b->material().color = body;  // every car its own colour, still one batch
    box(s, t, "Cabin", {0, 1.17f, -0.25f}, {1.6f, 0.55f, 2.0f}, glass);
    // An unscaled parent for the lamps; under the stretched body box their sizes and places would
    // be distorted.
    GameObject* lights = s.CreateGameObject("Lights", t);
    box(s, &lights->transform(), "Head L", {-0.6f, 0.7f, 2.0f}, {0.35f, 0.18f, 0.06f}, head)
        ->castShadows = false;
    box(s, &lights->transform(), "Head R", {0.6f, 0.7f, 2.0f}, {0.35f, 0.18f, 0.06f}, head)
        ->castShadows = false;
    box(s, &lights->transform(), "Tail L", {-0.65f, 0.72f, -2.0f}, {0.3f, 0.15f, 0.06f}, tail)
        ->castShadows = false;
    box(s, &lights->transform(), "Tail R", {0.65f, 0.72f, -2.0f}, {0.3f, 0.15f, 0.06f}, tail)
        ->castShadows = false;
    for (int i = 0; i < 4; ++i) {
        // Bit 0 picks the side and bit 1 the axle: 0 is rear left, 3 is front right.
        float x = (i & 1) ? 0.85f : -0.85f, z = (i & 2) ? 1.3f : -1.3f;
        box(s, t, "Wheel", {x, 0.36f, z}, {0.32f, 0.72f, 0.72f}, tyre, primitives::cylinder());
    }
    return car;
}

// Returns the player's car in every variant. The interface comes last because it needs the driver
// and the car that are made before it.
GameObject* build(Scene& s, const DemoOptions& o) {
    Scene::BuildScope scope(s);
    const bool night = o.variant == Variant::Night;
    buildSky(s, night);
    if (o.city) buildCity(s, night);

    GameObject* cars = s.CreateGameObject("Vehicles Parent");
    const Color paints[] = {{0.85f, 0.15f, 0.12f}, {0.15f, 0.35f, 0.8f}, {0.95f, 0.75f, 0.1f},
                            {0.2f, 0.6f, 0.3f},    {0.9f, 0.9f, 0.92f},  {0.5f, 0.2f, 0.6f}};
    for (int i = 0; i < o.cars; ++i) {
        GameObject* c = addCar(s, &cars->transform(), {0, 0, 0}, 0, paints[std::size_t(i) % 6]);
        auto* cr = c->AddComponent<DemoCruiser>();
        // Even cars take the square at 80 and odd ones that at 120. Car 0 runs at -8 and car 1 at
        // 9, so the two squares turn opposite ways.
        cr->half = 40.0f * float(2 + i % 2);  // the player keeps the inner square
        cr->speed = (i % 2 ? 1.0f : -1.0f) * (8.0f + float(i % 4));
        cr->phase = float(i) * 37.0f;
        // Puts the car on its road at once; until the first frame it would otherwise stand at the
        // origin with the others. The three fields above must be set first.
        cr->Update();
    }

    GameObject* player = addCar(s, &cars->transform(), {0, 0, -40}, 90, {0.95f, 0.45f, 0.05f});
    player->setName("Player Car");
    auto* drv = player->AddComponent<DemoDriver>();
    player->AddComponent<KeyboardDriver>();  // no seat here: the keys move the axes themselves
    auto* engine = player->AddComponent<AudioSource>();
    engine->clip = synthClip("engine");
    engine->loop = true;
    engine->volume = 0.6f;
    engine->minDistance = 6;
    drv->engine = engine;
    // One trail and one smoke source at each rear wheel. Neither is started here: DemoDriver
    // switches them with the skidding.
    for (float x : {-0.85f, 0.85f}) {
        GameObject* w = s.CreateGameObject("Skid", &player->transform());
        w->transform().setLocalPosition({x, 0.0f, -1.3f});
        auto* tr = w->AddComponent<TrailRenderer>();
        tr->width = 0.3f;
        tr->emitting = false;
        drv->trails.push_back(tr);
        auto* ps = w->AddComponent<ParticleSystem>();
        ps->settings.kind = ParticleSystem::Settings::Kind::Smoke;
        ps->settings.emissionRate = 25;
        ps->settings.startLifetime = 1.6f;
        ps->settings.startSpeed = 1.2f;
        ps->settings.startSize = 0.9f;
        ps->settings.startColor = {0.85f, 0.85f, 0.85f, 0.9f};
        drv->smoke.push_back(ps);
    }
    if (night) {
        GameObject* beam = s.CreateGameObject("Headlight", &player->transform());
        beam->transform().setLocalPosition({0, 1.0f, 4.5f});
        auto* l = beam->AddComponent<Light>();
        l->color = {1, 0.95f, 0.8f};
        l->intensity = 2.0f;
        l->range = 14;
    }

    GameObject* camGo = s.CreateGameObject("Main Camera");
    camGo->setTag("MainCamera");
    auto* cam = camGo->AddComponent<Camera>();
    cam->fieldOfView = 55;
    cam->farClipPlane = 600;
    auto* follow = camGo->AddComponent<DemoCamera>();
    follow->target = player;
    follow->mode = o.variant == Variant::Menu      ? DemoCamera::Mode::Orbit
                   : o.variant == Variant::TopDown ? DemoCamera::Mode::TopDown
                                                   : DemoCamera::Mode::Follow;
    // A scene without an audio system goes on without a listener.
    if (auto* audio = s.system<AudioSystem>()) audio->listener = camGo;
    if (o.variant == Variant::TopDown) s.CreateGameObject("Clouds")->AddComponent<CloudLayer>();
    if (night) {
        // A child of the camera, so the rain falls in front of the view wherever the car goes.
        GameObject* rain = s.CreateGameObject("rain", &camGo->transform());
        rain->transform().setLocalPosition({0, -2, 8});
        auto* ps = rain->AddComponent<ParticleSystem>();
        ps->settings.kind = ParticleSystem::Settings::Kind::Rain;
        ps->settings.emissionRate = 1800;
        // 1800 drops a second living 1.2 seconds make about 2160 at once, which fits under this
        // limit. Raising the rate or the lifetime calls for raising it too.
        ps->settings.maxParticles = 2400;
        ps->settings.startLifetime = 1.2f;
        ps->settings.startSpeed = 16;
        ps->settings.startSize = 0.05f;
        ps->settings.startColor = {0.75f, 0.8f, 0.95f, 0.7f};
        ps->Play();
        auto* rs = rain->AddComponent<AudioSource>();
        rs->clip = synthClip("rain");
        rs->loop = true;
        rs->spatialBlend = 0;
        rs->volume = 0.4f;
        rs->Play();
    }

    if (!o.ui) return player;
    GameObject* canvas = s.CreateGameObject("Canvas");
    Transform* ct = &canvas->transform();
    UiBuilder ui(s);
    auto* click = canvas->AddComponent<AudioSource>();
    click->clip = synthClip("click");
    click->spatialBlend = 0;
    drv->axisLabel = ui.label(ct, "Axes", "", {0, -335}, 22, {1, 1, 1, 0.85f}, {700, 36});

    if (o.variant == Variant::Menu) {
        ui.panel(ct, "Backdrop", {0, 40}, {760, 560}, {0.05f, 0.07f, 0.12f, 0.55f}, "rounded",
                 true);
        ui.label(ct, "Title", "TARVOCK", {0, 255}, 96, {1.0f, 0.8f, 0.1f}, {800, 120});
        ui.label(ct, "Subtitle", "every trip you drive comes back", {0, 185}, 28, {1, 1, 1, 0.9f},
                 {700, 40});
        GameObject* carousel = s.CreateGameObject("scrollSnap", ct);
        carousel->transform().setLocalPosition({0, 30, 0});
        auto* snap = carousel->AddComponent<ScrollSnap>();
        snap->size = {520, 190};
        // Must match the number of pages the loop below creates; they offer 25, 50 and so on up to
        // 300.
        snap->pageCount = 12;
        for (int p = 0; p < 12; ++p) {
            GameObject* page =
                s.CreateGameObject("Page " + std::to_string(p), &carousel->transform());
            auto* bg = page->AddComponent<Image>();
            bg->size = {400, 170};
            bg->color = {1, 1, 1, 0.12f};
            bg->sprite = "rounded";
            ui.label(&page->transform(), "Count", std::to_string(25 * (p + 1)), {0, 18}, 80,
                     Color::white(), {400, 90});
            ui.label(&page->transform(), "Unit", "vehicles", {0, -50}, 26, {1, 1, 1, 0.8f},
                     {400, 30});
        }
        Image* start =
            ui.panel(ct, "Start", {0, -125}, {300, 80}, {0.18f, 0.62f, 0.3f}, "rounded", true);
        auto* btn = start->gameObject().AddComponent<Button>();
        btn->size = start->size;
        // The listener holds references and tests them on each press, so it does not depend on the
        // sound source or the label still being there.
        Ref<AudioSource> clickRef(click);
        Ref<Text> axes = drv->axisLabel;
        btn->AddListener([clickRef, axes] {
            if (auto* c = clickRef.get()) c->PlayOneShot(c->clip);
            if (auto* a = axes.get()) a->text = "Start pressed";
        });
        ui.label(&start->gameObject().transform(), "Caption", "START", {0, 0}, 42, Color::white(),
                 {300, 80});

        GameObject* tg = s.CreateGameObject("volumeToggle", ct);
        tg->transform().setLocalPosition({-250, -225, 0});
        auto* toggle = tg->AddComponent<Toggle>();
        toggle->size = {200, 50};
        // Shows the switch as on without calling a handler, so building the menu leaves the volume
        // alone.
        toggle->SetIsOnWithoutNotify(true);
        Platform* plat = &s.platform();
        // Captures a plain pointer, so the platform has to outlive this scene.
        toggle->onValueChanged = [plat](bool on) { plat->listenerVolume = on ? 1.0f : 0.0f; };
        ui.label(&tg->transform(), "Label", "Sound", {20, 0}, 30, Color::white(), {160, 50},
                 Text::Align::Left);

        GameObject* dd = s.CreateGameObject("qualityDropDown", ct);
        dd->transform().setLocalPosition({170, -225, 0});
        auto* drop = dd->AddComponent<Dropdown>();
        drop->size = {280, 50};
        drop->options = s.platform().quality.names();
        drop->SetValueWithoutNotify(s.platform().quality.level);
        drop->onValueChanged = [plat](int v) { plat->quality.SetQualityLevel(v); };
        // The menu ends here, so it has no score, minimap or pedals, though the city and the
        // traffic run behind it.
        return player;
    }

    ui.label(ct, "scoreText", "Score 1250", {-440, 318}, 40, Color::white(), {360, 60},
             Text::Align::Left);
    ui.label(ct, "timerText", "0:42", {0, 312}, 60, {1.0f, 0.85f, 0.1f}, {240, 72});
    Text* enc = ui.label(ct, "encouragement", "Close call!", {250, 150}, 52, {1.0f, 0.55f, 0.15f},
                         {420, 70});
    enc->transform().setLocalEulerAngles({0, 0, 10});

    // Minimap: a camera far above the player renders into a texture the UI shows.
    GameObject* mini = s.CreateGameObject("Minimap Camera");
    auto* mcam = mini->AddComponent<Camera>();
    mcam->orthographic = true;
    mcam->orthographicSize = 45;
    mcam->farClipPlane = 200;
    mcam->backgroundColor = {0.2f, 0.3f, 0.2f, 1};
    mcam->ambientFloor = {0.4f, 0.43f, 0.52f};  // the map reads by night
    mcam->targetTexture = std::make_shared<RenderTexture>();
    mcam->targetTexture->width = mcam->targetTexture->height = 256;
    // The panel below shows this texture by using the same name as its sprite; the two must stay
    // equal.
    mcam->targetTexture->name = "minimap";
    mini->AddComponent<DemoMinimap>()->target = player;
    ui.panel(ct, "Minimap Frame", {520, 215}, {212, 212}, {0, 0, 0, 0.8f}, {}, true);
    ui.panel(ct, "Minimap", {520, 215}, {200, 200}, Color::white(), "minimap", true);
    // Fixed at the middle of the map, because the map camera stays centred over the player.
    ui.panel(ct, "Minimap Marker", {520, 215}, {12, 12}, {1.0f, 0.45f, 0.05f}, "circle", true);

    pedal(ui, ct, "Gas", {560, -255}, {120, 150}, {0.2f, 0.7f, 0.3f, 0.75f}, "rounded", "Vertical",
          1, "GAS");
    pedal(ui, ct, "Brake", {420, -270}, {120, 120}, {0.8f, 0.2f, 0.15f, 0.75f}, "rounded",
          "Vertical", -1, "BRAKE");
    pedal(ui, ct, "Left", {-560, -270}, {110, 110}, {1, 1, 1, 0.75f}, "arrowLeft", "Horizontal", -1,
          "");
    pedal(ui, ct, "Right", {-420, -270}, {110, 110}, {1, 1, 1, 0.75f}, "arrowRight", "Horizontal",
          1, "");
    return player;
}

void registerDemoScenes() {
    auto reg = [](const char* name, Variant v) {
        // The variant is captured by value because the builder runs after this function has
        // returned. Options other than the variant keep their defaults.
        registerScene(name, [v](Scene& s) { build(s, DemoOptions{v}); });
    };
    reg("menu", Variant::Menu);
    reg("run", Variant::Run);
    reg("night", Variant::Night);
    reg("topdown", Variant::TopDown);
}

}  // namespace tv::demo
