/*
 * Turns a table of vehicle descriptions into ready-made scene objects that serve as templates. The
 * table is made once, cars first and heavy vehicles after them, and a template's index is its row
 * there. Building one reads its row and creates a root with the body collider, then its children
 * in a fixed order: body, lights, locators, wheels, a trailer if it tows one, and extras last. The
 * drive, events, suspension and recolouring components are then pointed at those parts. Child
 * order matters because other code finds the parts by position, so a new child must not shift the
 * existing ones.
 */
#include "content/vehicle_templates.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "content/vehicle_bumpers.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/primitives.h"
#include "platform/render.h"
#include "platform/sound_synth.h"
#include "platform/trail.h"
#include "platform/wheel_collider.h"
#include "vehicles/CarAudio.h"
#include "vehicles/CarController.h"
#include "vehicles/CarEvents.h"
#include "vehicles/CarSelfRighting.h"
#include "vehicles/CarUserControl.h"
#include "vehicles/ColorChanger.h"
#include "vehicles/DriverSeat.h"
#include "vehicles/EasySuspension.h"
#include "vehicles/RearWheelDrive.h"
#include "vehicles/SkidTrail.h"
#include "vehicles/TrackerShadow.h"
#include "vehicles/WheelEffects.h"
#include "vehicles/trailerEvent.h"

namespace tv {

namespace {

using D = CarDriveType;

// Paint choices, one set per family so a street shows a mix.
const std::vector<Color> kBright{{0.85f, 0.16f, 0.13f}, {0.12f, 0.38f, 0.8f}, {0.95f, 0.75f, 0.1f},
                                 {0.2f, 0.65f, 0.3f},   {0.92f, 0.92f, 0.9f}, {0.55f, 0.2f, 0.6f}};
// In these sets the first colour is the one a template is painted with at first; the full set goes
// to its ColorChanger.
const std::vector<Color> kSober{{0.15f, 0.15f, 0.17f}, {0.7f, 0.71f, 0.73f}, {0.35f, 0.1f, 0.12f},
                                {0.15f, 0.25f, 0.4f},  {0.9f, 0.9f, 0.88f},  {0.3f, 0.35f, 0.3f}};
const std::vector<Color> kTaxi{{0.98f, 0.78f, 0.05f}, {0.95f, 0.6f, 0.05f}, {0.96f, 0.85f, 0.2f}};
const std::vector<Color> kWork{{0.95f, 0.95f, 0.95f},
                               {0.9f, 0.45f, 0.1f},
                               {0.2f, 0.45f, 0.75f},
                               {0.8f, 0.15f, 0.1f},
                               {0.25f, 0.5f, 0.3f}};

// One family of cars: the base values; variants (below) nudge them.
struct Family {
    // Start of the vehicle's name; addCars appends the variant's suffix, which is empty for the
    // first variant.
    const char* name;
    // Copied for each variant before it is changed, so the nudges never add up from one variant to
    // the next.
    VehicleDescription base;
};

// In this and the other descriptions, lengths are measured from a root at ground level: axleZ is
// positive towards the nose, bodyLift is the underside's height, and track is the full distance
// between left and right wheel centres. Fields left unset keep the defaults of VehicleDescription.
VehicleDescription mini() {
    VehicleDescription d;
    d.mass = 850;
    d.bodySize = {1.6f, 1.25f, 3.4f};
    d.bodyLift = 0.3f;
    d.centreOfMass = {0, 0.35f, 0.1f};
    d.axleZ = {1.1f, -1.1f};
    d.track = 1.38f;
    d.wheelRadius = 0.3f;
    d.driveType = D::FrontWheelDrive;
    d.fullTorque = 450;
    d.brakeTorque = 900;
    d.topSpeed = 100;
    d.accelerationSpeed = 4.6f;
    d.maxSteerAngle = 34;
    d.steerHelper = 0.7f;
    d.realAcceleration = 1.5f;
    d.stoper = 1.2f;
    d.colours = kBright;
    return d;
}

VehicleDescription hatch() {
    VehicleDescription d;
    d.mass = 1050;
    d.bodySize = {1.72f, 1.35f, 3.95f};
    d.bodyLift = 0.32f;
    d.centreOfMass = {0, 0.38f, 0.1f};
    d.axleZ = {1.25f, -1.25f};
    d.track = 1.48f;
    d.wheelRadius = 0.32f;
    d.driveType = D::FrontWheelDrive;
    d.fullTorque = 520;
    d.brakeTorque = 1100;
    d.topSpeed = 110;
    d.accelerationSpeed = 4.3f;
    d.maxSteerAngle = 32;
    d.steerHelper = 0.65f;
    d.realAcceleration = 1.45f;
    d.colours = kBright;
    return d;
}

VehicleDescription sedan() {
    VehicleDescription d;
    d.mass = 1300;
    d.bodySize = {1.8f, 1.38f, 4.55f};
    d.bodyLift = 0.33f;
    d.centreOfMass = {0, 0.4f, 0.05f};
    d.axleZ = {1.42f, -1.4f};
    d.track = 1.55f;
    d.wheelRadius = 0.34f;
    d.driveType = D::RearWheelDrive;
    d.fullTorque = 600;
    d.brakeTorque = 1300;
    d.topSpeed = 120;
    d.accelerationSpeed = 4.0f;
    d.maxSteerAngle = 30;
    d.steerHelper = 0.6f;
    d.realAcceleration = 1.4f;
    d.colours = kSober;
    return d;
}

VehicleDescription coupe() {
    VehicleDescription d;
    d.mass = 1250;
    d.bodySize = {1.86f, 1.18f, 4.35f};
    d.bodyLift = 0.26f;
    d.centreOfMass = {0, 0.34f, 0};
    d.axleZ = {1.38f, -1.35f};
    d.track = 1.6f;
    d.wheelRadius = 0.34f;
    d.driveType = D::RearWheelDrive;
    d.fullTorque = 700;
    d.brakeTorque = 1500;
    d.topSpeed = 140;
    d.accelerationSpeed = 5.0f;
    d.maxSteerAngle = 30;
    d.steerHelper = 0.65f;
    d.realAcceleration = 1.6f;
    d.downforce = 150;
    d.colours = kBright;
    return d;
}

// Starts from the sedan, so a change to the sedan's size, axles, torque or brakes reaches the taxi
// too; just the values set here stay its own.
VehicleDescription taxi() {
    VehicleDescription d = sedan();
    d.mass = 1350;
    d.driveType = D::FrontWheelDrive;
    d.topSpeed = 115;
    d.accelerationSpeed = 4.1f;
    d.colours = kTaxi;
    return d;
}

VehicleDescription suv() {
    VehicleDescription d;
    d.mass = 1800;
    d.bodySize = {1.95f, 1.7f, 4.7f};
    d.bodyLift = 0.42f;
    d.centreOfMass = {0, 0.45f, 0.05f};
    d.axleZ = {1.45f, -1.45f};
    d.track = 1.68f;
    d.wheelRadius = 0.4f;
    d.driveType = D::FourWheelDrive;
    d.fullTorque = 800;
    d.brakeTorque = 1800;
    d.topSpeed = 115;
    d.accelerationSpeed = 3.7f;
    d.maxSteerAngle = 29;
    d.steerHelper = 0.6f;
    d.realAcceleration = 1.4f;
    d.colours = kSober;
    return d;
}

VehicleDescription pickup() {
    VehicleDescription d;
    d.mass = 1900;
    d.bodySize = {1.95f, 1.6f, 5.25f};
    d.bodyLift = 0.42f;
    d.centreOfMass = {0, 0.45f, 0.2f};
    d.axleZ = {1.65f, -1.6f};
    d.track = 1.68f;
    d.wheelRadius = 0.4f;
    d.driveType = D::RearWheelDrive;
    d.fullTorque = 850;
    d.brakeTorque = 1900;
    d.topSpeed = 110;
    d.accelerationSpeed = 3.5f;
    d.maxSteerAngle = 28;
    d.steerHelper = 0.55f;
    d.realAcceleration = 1.35f;
    d.colours = kWork;
    return d;
}

// Gives 7 families of 5 variants, 35 rows, with variant k of family f at index 5 * f + k, so "Cab
// Classic" is 24. Inserting a family or a variant moves the index of what follows.
void addCars(std::vector<VehicleDescription>& out) {
    const Family families[] = {{"Pebble", mini()},  {"Sparrow", hatch()}, {"Meridian", sedan()},
                               {"Vesper", coupe()}, {"Cab", taxi()},      {"Ridge", suv()},
                               {"Hauler", pickup()}};
    const char* suffix[] = {"", " S", " LX", " GT", " Classic"};
    for (const Family& f : families) {
        for (int k = 0; k < 5; ++k) {
            VehicleDescription d = f.base;
            d.name = std::string(f.name) + suffix[k];
            // Variants: a little heavier and quicker up the range, the classic slower.
            d.mass *= 1.0f + 0.03f * float(k);
            // Sedans, from a base of 120, get 120, 124, 128, 132 and then 110 for the classic.
            d.topSpeed += k == 4 ? -10.0f : 4.0f * float(k);
            // The GT alone gets a stronger push and the classic a weaker one: sedans run at 4.0,
            // 4.0, 4.0, 4.4 and 3.7.
            d.accelerationSpeed += k == 3 ? 0.4f : (k == 4 ? -0.3f : 0.0f);
            d.fullTorque += 20.0f * float(k);
            out.push_back(d);
        }
    }
    // The buggy drives with the simple wheel drive: mile-per-hour cap and a direct push.
    VehicleDescription& buggy = out[4];
    // Row 4 was pushed as "Pebble Classic", so size, paint, mass (850 * 1.12 = 952) and torque
    // (450 + 80 = 530) still come from there. This needs the list to be empty when addCars starts.
    // The reference points into the vector, so nothing may be pushed while it is in use.
    buggy.name = "Pebble Buggy";
    buggy.simpleDrive = true;
    buggy.speedType = SpeedType::MPH;
    // In miles per hour, about 97 km/h.
    buggy.topSpeed = 60;
    buggy.accelerationSpeed = 4.2f;
    buggy.driveType = D::RearWheelDrive;
    buggy.brakeTorque = 1200;
    buggy.maxSteerAngle = 32;
}

// Derives much of a heavy vehicle from a few sizes so the proportions stay consistent. A City Bus
// with mass 9000, width 2.5 and wheel radius 0.5 gets a body lift of 0.6, a centre of mass 0.7 up,
// a track of 2.2 and a brake torque of 10800.
VehicleDescription heavy(const char* name, float mass, Vec3 size, std::vector<float> axles,
                         float radius, float top, float accel, float steer, float torque) {
    VehicleDescription d;
    d.name = name;
    d.mass = mass;
    d.bodySize = size;
    d.bodyLift = radius * 1.2f;
    d.centreOfMass = {0, radius * 1.4f, 0};
    d.axleZ = std::move(axles);
    // Keeps the wheel centres 0.15 m inside the body's sides.
    d.track = size.x - 0.3f;
    d.wheelRadius = radius;
    d.wheelMass = 60;
    // Taken as radians per second by buildWheels: 8 gives a static sag of 9.81 / 64, about 0.15 m.
    d.naturalFrequency = 8;
    d.dampingRatio = 0.9f;
    d.driveType = D::RearWheelDrive;
    d.fullTorque = torque;
    d.brakeTorque = mass * 1.2f;
    d.topSpeed = top;
    d.accelerationSpeed = accel;
    d.maxSteerAngle = steer;
    d.steerHelper = 0.5f;
    d.tractionControl = 0.2f;
    d.realAcceleration = 1.3f;
    d.downforce = 60;
    d.stoper = 0.65f;  // long, heavy stops
    d.loud = true;
    // Selects the slower reverse pace and the tall box shape with a windscreen, and is passed on
    // to CarEvents. It is separate from loud, which sets the engine sound's pitch.
    d.heavy = true;
    d.colours = kWork;
    d.skidPersist = 10;
    return d;
}

// These 7 rows follow the 35 cars, so they take indices 35 to 41, with the Tow Pickup at 37.
void addHeavy(std::vector<VehicleDescription>& out) {
    out.push_back(
        heavy("Courier Van", 2400, {2.0f, 2.2f, 5.0f}, {1.75f, -1.6f}, 0.38f, 95, 3.0f, 30, 650));
    out.push_back(
        heavy("Box Van", 3500, {2.2f, 2.8f, 6.0f}, {2.1f, -1.9f}, 0.42f, 90, 2.7f, 30, 700));
    VehicleDescription tow =
        heavy("Tow Pickup", 2600, {2.0f, 1.8f, 5.4f}, {1.7f, -1.6f}, 0.42f, 90, 3.0f, 30, 700);
    // Must be set before the push, which stores a copy; setReverse and the template builder later
    // read the flag from that copy.
    tow.trailer = true;
    out.push_back(tow);
    out.push_back(heavy("Delivery Truck", 6000, {2.4f, 3.0f, 7.5f}, {2.8f, -1.9f, -3.1f}, 0.5f, 80,
                        2.4f, 30, 750));
    out.push_back(
        heavy("City Bus", 9000, {2.5f, 3.1f, 11.0f}, {3.7f, -2.9f}, 0.5f, 75, 2.2f, 34, 750));
    out.push_back(heavy("Dump Truck", 8000, {2.5f, 3.0f, 7.8f}, {2.9f, -1.8f, -3.1f}, 0.55f, 75,
                        2.2f, 30, 750));
    out.push_back(
        heavy("Coach", 11000, {2.5f, 3.4f, 12.0f}, {4.2f, -2.6f, -3.9f}, 0.52f, 85, 2.1f, 34, 800));
}

// Reverse is motor torque only, on every wheel: each vehicle gets what backs it (and its
// trailer) at a set pace from rest, so a car gets clear of a wall in a second and a bus out
// of a dead end.
constexpr float kReverseAccelCar = 4.5f;    // m/s^2
// Less than half the cars' pace, which keeps the torque per wheel moderate for masses up to 11000
// kg.
constexpr float kReverseAccelHeavy = 2.0f;  // m/s^2
// Shared by the reverse torque, the trailer's rigid body and its springs, so the three stay in
// step when it changes.
constexpr float kTrailerMass = 700;         // kg

// Force is mass times acceleration, torque is force times wheel radius, and the result is split
// over the vehicle's own wheels. The base Pebble needs 850 * 4.5 * 0.3 / 4, about 287 per wheel.
// The Tow Pickup counts its trailer's mass but not the trailer's wheels: 3300 * 2 * 0.42 / 4 =
// 693.
void setReverse(VehicleDescription& d, float accel) {
    const float mass = d.mass + (d.trailer ? kTrailerMass : 0.0f);
    // Two wheels per axle; a description without axles would make this zero and the division below
    // meaningless.
    const float wheels = float(2 * d.axleZ.size());
    d.reverseTorque = mass * accel * d.wheelRadius / wheels;
}

// Cars must come first, since addCars rewrites row 4 of the list. Reverse torque comes last
// because it depends on the final mass, axles, wheel radius and trailer flag.
std::vector<VehicleDescription> makeTable() {
    std::vector<VehicleDescription> t;
    addCars(t);
    addHeavy(t);
    for (std::size_t i = 0; i < t.size(); ++i)
        setReverse(t[i], t[i].heavy ? kReverseAccelHeavy : kReverseAccelCar);
    return t;
}

// Makes a new material at each call, even for a name used before. Parts share one just when they
// are handed the same pointer.
MaterialPtr material(const std::string& name, const Color& c, bool unlit = false) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->color = c;
    m->unlit = unlit;
    return m;
}

// Both factors are below one half, so a flat strip remains on the front between the rounded edges.
// A sedan gets min(0.54, 0.62) = 0.54, while the low coupe is limited by its height: min(0.56,
// 0.53) = 0.53.
float bodyEdgeRadius(const Vec3& size) {
    return std::min(0.3f * size.x, 0.45f * size.y);
}

// A body's collider: rounded corners and edges, so a post or a kerb met off-centre pushes the
// body aside instead of stopping its flat face, and a surface that slides along walls.
void bodySurface(Collider& col) {
    col.setFriction(0.2f);
    // A hit should not throw the body back.
    col.setBounciness(0.0f);
}

// The size goes into the object's local scale, so anything parented under a part is stretched with
// it. Parts get a renderer and no collider; collision shapes are added separately.
GameObject* boxPart(Scene& scene, Transform* parent, const std::string& name, const Vec3& centre,
                    const Vec3& size, const MaterialPtr& mat) {
    GameObject* g = scene.CreateGameObject(name, parent);
    g->transform().setLocalPosition(centre);
    g->transform().setLocalScale(size);
    auto* r = g->AddComponent<Renderer>();
    r->mesh = primitives::cube();
    r->setSharedMaterial(mat);
    return g;
}

// Reuses a live root of that name, so repeated builds collect in one place. One already queued for
// destruction is passed over, since templates put under it would vanish with it.
GameObject* holder(Scene& scene, const char* name) {
    for (GameObject* g : scene.roots())
        if (g->name() == name && !g->destroyQueued()) return g;
    GameObject* g = scene.CreateGameObject(name);
    // Being under an inactive parent keeps the templates out of play until they are copied
    // elsewhere.
    g->SetActive(false);
    return g;
}

// The mark every wheel lays: one shared template per holder.
GameObject* skidMarkTemplate(Scene& scene, Transform* parent, float persist) {
    // The lifetime is cut to whole seconds for the name, so 10.2 and 10.7 would share one
    // template, with the lifetime of whichever was built first.
    const std::string name = "Skid Mark " + std::to_string(int(persist));
    if (Transform* t = parent->Find(name)) return &t->gameObject();
    GameObject* g = scene.CreateGameObject(name, parent);
    auto* trail = g->AddComponent<TrailRenderer>();
    trail->time = persist;
    trail->width = 0.22f;
    g->AddComponent<SkidTrail>()->m_PersistTime = persist;
    return g;
}

// Sets the starting look of each kind; callers may overwrite any setting on the returned system,
// as the explosion does.
ParticleSystem* particles(Scene& scene, Transform* parent, const char* name,
                          ParticleSystem::Settings::Kind kind, bool loop, float rate) {
    GameObject* g = scene.CreateGameObject(name, parent);
    auto* ps = g->AddComponent<ParticleSystem>();
    ps->settings.kind = kind;
    ps->settings.loop = loop;
    ps->settings.emissionRate = rate;
    if (kind == ParticleSystem::Settings::Kind::Dirt) {
        ps->settings.startColor = {0.42f, 0.3f, 0.18f, 1};
        ps->settings.gravity = 1;  // falls back as thrown earth does
        ps->settings.startSpeed = 3;
        ps->settings.startSize = 0.2f;
    } else if (kind == ParticleSystem::Settings::Kind::Smoke) {
        ps->settings.startColor = {0.85f, 0.85f, 0.85f, 0.6f};
        ps->settings.startLifetime = 1.5f;
        ps->settings.startSize = 1.0f;
    } else if (kind == ParticleSystem::Settings::Kind::Fire) {
        ps->settings.startColor = {1, 0.5f, 0.1f, 1};
        ps->settings.startSpeed = 6;
        ps->settings.startSize = 1.5f;
        ps->settings.maxParticles = 120;
    }
    return ps;
}

// A replayed wheel spins as if driven at this speed at animation speed 1 (twice it at 2).
constexpr float kWheelSpinKmh = 20;

// The tyre with a hub bar across both faces, so a turning wheel shows that it turns. Its
// animator spins it in replays.
GameObject* wheelModel(Scene& scene, Transform* parent, const VehicleDescription& d,
                       const MaterialPtr& tyre) {
    // The cylinder's axis lies along x, so the x scale is the tyre's width and y and z its
    // diameter: a radius of 0.3 gives a wheel 0.21 wide and 0.6 across.
    GameObject* model = scene.CreateGameObject("Model", parent);
    auto* r = model->AddComponent<Renderer>();
    r->mesh = primitives::cylinder();
    r->setSharedMaterial(tyre);
    model->transform().setLocalScale(
        Vec3(d.wheelRadius * 0.7f, d.wheelRadius * 2, d.wheelRadius * 2));
    // Made once and shared by every wheel built, unlike the tyre material.
    static const MaterialPtr hub = material("wheel hub", {0.62f, 0.63f, 0.66f});
    // These are fractions of the tyre, because the hub is a child of the scaled model. At 1.06 of
    // the width it stands a little out of both faces; at exactly 1 it would lie flush with them.
    boxPart(scene, &model->transform(), "Hub", Vec3(0), Vec3(1.06f, 0.16f, 0.78f), hub);
    auto* anim = model->AddComponent<Animator>();
    anim->spinAxis = Vec3(1, 0, 0);
    // Speed over radius gives radians per second: 20 km/h is 5.56 m/s, so a 0.34 m wheel turns at
    // about 16.3. The floor of 0.05 keeps a zero radius from dividing by zero.
    anim->spinRate = kWheelSpinKmh / 3.6f / std::max(d.wheelRadius, 0.05f);
    return model;
}

// Colliders, models and effects match by index: axle by axle in the order given, left before
// right. When wheels are built without models, the models list holds nulls to keep that match,
// while anims stays empty.
struct BuiltWheels {
    std::vector<Ref<WheelCollider>> colliders;
    std::vector<Ref<GameObject>> models;
    std::vector<Ref<WheelEffects>> effects;
    std::vector<Ref<Animator>> anims;
};

// Wheels hang at their rest height, so a template placed on the ground barely settles.
void buildWheels(Scene& scene, Transform* parent, const VehicleDescription& d,
                 const std::vector<float>& axles, float sprungShare, GameObject* skidMark,
                 ParticleSystem* smoke, BuiltWheels& out, const std::string& prefix,
                 bool models = true) {
    // The sag under static load: a spring of stiffness m * w^2 carrying m * g gives by g / w^2,
    // whatever the mass. The frequency must not be zero.
    const float rest = 9.81f / (d.naturalFrequency * d.naturalFrequency);
    const MaterialPtr tyre = material(d.name + " tyre", {0.08f, 0.08f, 0.09f});
    const char* side[] = {"L", "R"};
    for (std::size_t a = 0; a < axles.size(); ++a) {
        for (int s = 0; s < 2; ++s) {
            const float x = (s == 0 ? -0.5f : 0.5f) * d.track;
            GameObject* w =
                scene.CreateGameObject(prefix + "Wheel " + std::to_string(a) + side[s], parent);
            // One sag above the wheel's radius, so a wheel hanging that far below the collider
            // just touches the root's ground level.
            w->transform().setLocalPosition(Vec3(x, d.wheelRadius + rest, axles[a]));
            auto* wc = w->AddComponent<WheelCollider>();
            wc->radius = d.wheelRadius;
            wc->mass = d.wheelMass;
            wc->suspensionDistance = 2 * rest;
            // Stiffness from the wanted frequency and the mass this wheel carries, with damping as
            // the given share of critical, 2 * ratio * sqrt(k * m). A City Bus wheel carries 2250
            // kg, so k = 2250 * 64 = 144000 and the damper is 1.8 * 18000 = 32400.
            const float k = sprungShare * d.naturalFrequency * d.naturalFrequency;
            wc->suspensionSpring = {k, 2 * d.dampingRatio * std::sqrt(k * sprungShare),
                                    d.targetPosition};
            wc->forwardFriction = {0.2f, 1.0f, 0.5f, 0.75f, d.realAcceleration};
            // The same curve both ways, so a description's realAcceleration changes grip in
            // corners as well as when pulling or braking.
            wc->sidewaysFriction = wc->forwardFriction;

            GameObject* model = nullptr;
            Animator* anim = nullptr;
            // The simple drive asks for no models, as it places copies of its own wheel shape.
            if (models) {
                model = wheelModel(scene, &w->transform(), d, tyre);
                anim = model->GetComponent<Animator>();
            }

            particles(scene, &w->transform(), "Dirt", ParticleSystem::Settings::Kind::Dirt, true,
                      25);
            auto* fx = w->AddComponent<WheelEffects>();
            fx->skidTrailTemplate = skidMark;
            // One smoke system serves all wheels of a vehicle, its trailer's included.
            fx->skidParticles = smoke;

            out.colliders.push_back(wc);
            // Pushed even when null, so that index i means the same wheel in the three lists.
            out.models.push_back(model);
            out.effects.push_back(fx);
            if (anim) out.anims.push_back(anim);
        }
    }
}

// Builds the trailer as a second rigid body behind the vehicle, joined at the tail by a hinge
// about the vertical axis. Its wheels carry it but are not handed to the vehicle's controller;
// TrackerShadow learns of its body and wheel animators.
void buildTrailer(Scene& scene, GameObject& root, Rigidbody& body, const VehicleDescription& d,
                  GameObject* skidMark, ParticleSystem* smoke, const MaterialPtr& paint,
                  TrackerShadow& ts) {
    const float len = 4.0f, gap = 1.2f;
    const Vec3 size{d.bodySize.x - 0.1f, 1.6f, len};
    // Half the vehicle, the gap and half the trailer: for the Tow Pickup -(2.7 + 1.2 + 2.0) =
    // -5.9.
    const float z = -(d.bodySize.z * 0.5f + gap + len * 0.5f);
    GameObject* t = scene.CreateGameObject("Trailer", &root.transform());
    t->setTag("vehicle");
    t->transform().setLocalPosition(Vec3(0, 0, z));
    auto* rb = t->AddComponent<Rigidbody>();
    rb->setMass(kTrailerMass);
    // Slightly ahead of the axle at -0.3, so a little of the weight rests on the hitch.
    rb->setCenterOfMass(Vec3(0, d.wheelRadius + 0.3f, -0.2f));
    auto* col = t->AddComponent<BoxCollider>();
    col->setCenter(Vec3(0, d.bodyLift + size.y * 0.5f, 0));
    col->setSize(size);
    col->setEdgeRadius(bodyEdgeRadius(size));
    bodySurface(*col);
    boxPart(scene, &t->transform(), "Box", col->center(), size, paint);
    boxPart(scene, &t->transform(), "Drawbar", Vec3(0, d.bodyLift + 0.1f, len * 0.5f + gap * 0.5f),
            Vec3(0.15f, 0.12f, gap), material(d.name + " drawbar", {0.2f, 0.2f, 0.2f}));
    auto* hinge = t->AddComponent<HingeJoint>();
    hinge->connectedBody = &body;
    // In the trailer's own space, at the drawbar's front end. For the Tow Pickup that is 3.2 ahead
    // of the trailer's centre, and -5.9 + 3.2 = -2.7 is exactly the vehicle's tail. Changing the
    // length or gap here must keep this sum.
    hinge->anchor = Vec3(0, d.bodyLift + 0.1f, len * 0.5f + gap);
    hinge->axis = Vec3(0, 1, 0);
    hinge->useLimits = true;
    hinge->minAngle = -70;
    hinge->maxAngle = 70;
    t->AddComponent<trailerEvent>();
    BuiltWheels tw;
    VehicleDescription wd = d;
    // A single axle, so each of its two wheels carries half the trailer's mass. The prefix keeps
    // the wheel names apart from the vehicle's.
    buildWheels(scene, &t->transform(), wd, {-0.3f}, kTrailerMass / 2, skidMark, smoke, tw,
                "Trailer ");
    // Appended after the vehicle's own animators, so the caller must have filled the list already;
    // assigning it later would drop the trailer's wheels.
    ts.wheelsAnim.insert(ts.wheelsAnim.end(), tw.anims.begin(), tw.anims.end());
    ts.trailer = true;
    ts.trailerBody = rb;
}

}  // namespace

// Built on first use and kept until the program ends, so references to its rows stay valid.
const std::vector<VehicleDescription>& vehicleDescriptions() {
    static const std::vector<VehicleDescription> table = makeTable();
    return table;
}

int vehicleTemplateCount() {
    return static_cast<int>(vehicleDescriptions().size());
}

// An index outside the table logs a warning and returns null. Each valid call builds another root,
// even for an index built before. With no parent given it goes under the shared inactive holder; a
// caller passing its own parent has to keep that one inactive. The parent also collects skid mark
// and wheel shape templates, so its children are not just vehicles.
GameObject* buildVehicleTemplate(Scene& scene, int index, Transform* parent) {
    const auto& table = vehicleDescriptions();
    if (index < 0 || index >= static_cast<int>(table.size())) {
        Log::warning("no vehicle template " + std::to_string(index));
        return nullptr;
    }
    const VehicleDescription& d = table[std::size_t(index)];
    Scene::BuildScope scope(scene);
    if (!parent) parent = &holder(scene, "Vehicle Templates")->transform();

    GameObject* root = scene.CreateGameObject(d.name, parent);
    root->setTag("vehicle");
    auto* body = root->AddComponent<Rigidbody>();
    body->setMass(d.mass);
    body->setAngularDrag(0.1f);
    auto* col = root->AddComponent<BoxCollider>();
    // The root's origin is at ground level, so the box is raised by the lift and half its height:
    // a sedan's centre is at 0.33 + 0.69 = 1.02.
    const Vec3 bodyCentre(0, d.bodyLift + d.bodySize.y * 0.5f, 0);
    col->setCenter(bodyCentre);
    col->setSize(d.bodySize);
    col->setEdgeRadius(bodyEdgeRadius(d.bodySize));
    bodySurface(*col);

    // Child 0: what is seen and heard of the body.
    GameObject* look = scene.CreateGameObject("Body", &root->transform());
    const MaterialPtr paint =
        material(d.name + " paint", d.colours.empty() ? Color::white() : d.colours[0]);
    const MaterialPtr glass = material(d.name + " glass", {0.12f, 0.16f, 0.2f});
    const bool boxy = d.heavy;
    // Cars leave the upper 45 percent for the cabin: a 1.38 m sedan has a 0.76 m lower box and
    // 0.62 m above it.
    const float lowerH = boxy ? d.bodySize.y * 0.85f : d.bodySize.y * 0.55f;
    // Just the painted boxes are listed, since the ColorChanger gets this list; glass and bumpers
    // keep their own materials.
    std::vector<Ref<GameObject>> panels;
    panels.push_back(boxPart(scene, &look->transform(), "Lower",
                             Vec3(0, d.bodyLift + lowerH * 0.5f, 0),
                             Vec3(d.bodySize.x, lowerH, d.bodySize.z), paint));
    if (boxy) {
        // Covers the height from 55 to 85 percent of the body, ending level with the top of the
        // lower box, and stands 1 cm out of the front so it is not hidden inside.
        boxPart(scene, &look->transform(), "Windscreen",
                Vec3(0, d.bodyLift + d.bodySize.y * 0.7f, d.bodySize.z * 0.5f - 0.05f),
                Vec3(d.bodySize.x * 0.9f, d.bodySize.y * 0.3f, 0.12f), glass);
    } else {
        const float cabinLen = d.bodySize.z * 0.5f;
        panels.push_back(boxPart(
            scene, &look->transform(), "Cabin",
            Vec3(0, d.bodyLift + lowerH + (d.bodySize.y - lowerH) * 0.5f, -d.bodySize.z * 0.05f),
            Vec3(d.bodySize.x * 0.88f, d.bodySize.y - lowerH, cabinLen), paint));
        // Slightly wider and longer than the cabin, so the glass shows as a band around it, from
        // 15 to 75 percent of the cabin's height.
        boxPart(
            scene, &look->transform(), "Windows",
            Vec3(0, d.bodyLift + lowerH + (d.bodySize.y - lowerH) * 0.45f, -d.bodySize.z * 0.05f),
            Vec3(d.bodySize.x * 0.9f, (d.bodySize.y - lowerH) * 0.6f, cabinLen * 1.02f), glass);
    }
    // Bumpers: round bars low across the nose and the tail, a little proud of the body and
    // no wider than its flat front. A wall met head-on or at an angle pushes there, near the
    // height of the centre of mass, instead of high on the rounded front: that threw the
    // nose up and rolled a car clipping a corner. Drawn as the band that stands proud.
    {
        const float r = std::clamp(d.bodySize.y * 0.24f, 0.25f, 0.3f);
        // Half the width of the flat front, for a sedan 0.9 - 0.54 = 0.36; the floor keeps a bar
        // on very narrow bodies.
        const float half = std::max(d.bodySize.x * 0.5f - bodyEdgeRadius(d.bodySize), 0.1f);
        // The height of the slice of the round bar that sticks out of the body, a chord of its
        // circle. With r = 0.3 and 0.05 proud it is 2 * sqrt(0.09 - 0.0625), about 0.33.
        const float band = 2 * std::sqrt(r * r - (r - kBumperProud) * (r - kBumperProud));
        const MaterialPtr trim = material(d.name + " bumper", {0.12f, 0.12f, 0.13f});
        for (float end : {1.0f, -1.0f}) {
            // Sunk by its radius less the proud part, so its outermost point is 0.05 beyond the
            // body's end, and its underside is level with the body's.
            const Vec3 at(0, d.bodyLift + r, end * (d.bodySize.z * 0.5f - r + kBumperProud));
            GameObject* bar = scene.CreateGameObject(end > 0 ? "Front Bumper" : "Rear Bumper",
                                                     &look->transform());
            bar->transform().setLocalPosition(at);
            auto* cap = bar->AddComponent<CapsuleCollider>();
            cap->setDirection(CapsuleCollider::Axis::X);
            cap->setRadius(r);
            // The height includes both round ends, so a sedan's bar is 2 * (0.36 + 0.3) = 1.32
            // long, well inside its 1.8 width.
            cap->setHeight(2 * (half + r));
            bodySurface(*cap);
            boxPart(scene, &bar->transform(), "Bar", Vec3(0),
                    Vec3(2 * (half + r * 0.5f), band, 2 * r), trim);
        }
    }
    ParticleSystem* smoke = particles(scene, &look->transform(), "Smoke",
                                      ParticleSystem::Settings::Kind::Smoke, false, 0);
    // A fireball thrown out at once and burning on a moment, with dark smoke that outlasts it.
    ParticleSystem* explosion = particles(scene, &look->transform(), "Explosion",
                                          ParticleSystem::Settings::Kind::Fire, false, 60);
    explosion->settings.duration = 0.6f;
    // With 60 a second for 0.6 s on top, one blast makes about 81 particles, inside the cap of 120
    // set for fire.
    explosion->settings.burstOnPlay = 45;
    explosion->settings.startSize = 2.2f;
    explosion->settings.startSpeed = 5;
    explosion->settings.startLifetime = 1.1f;
    {
        ParticleSystem* fumes = particles(scene, &explosion->transform(), "Explosion Smoke",
                                          ParticleSystem::Settings::Kind::Smoke, false, 14);
        fumes->settings.duration = 2.5f;
        // About 45 in total with the 35 emitted over 2.5 s, under the cap of 80. The last smoke
        // fades after some 5.5 s, the last flame after 1.7.
        fumes->settings.burstOnPlay = 10;
        fumes->settings.startColor = {0.16f, 0.15f, 0.14f, 0.85f};
        fumes->settings.startSize = 2.4f;
        fumes->settings.startLifetime = 3;
        fumes->settings.startSpeed = 2.5f;
        fumes->settings.maxParticles = 80;
    }
    GameObject* skidObj = scene.CreateGameObject("Skid Sound", &look->transform());
    auto* skid = skidObj->AddComponent<AudioSource>();
    skid->clip = synthClip("skid");
    skid->loop = true;
    GameObject* zone = scene.CreateGameObject("Close Zone", &look->transform());
    zone->setTag("close event");
    auto* zc = zone->AddComponent<BoxCollider>();
    zc->setIsTrigger(true);
    zc->setCenter(bodyCentre);
    // Reaches 0.8 m past the body on each side and end and 0.2 m above and below. As a trigger it
    // detects neighbours without pushing them.
    zc->setSize(d.bodySize + Vec3(1.6f, 0.4f, 1.6f));

    // Child 1: the night lights (at least one child; the first goes when the trip ends).
    GameObject* lights = scene.CreateGameObject("Lights", &root->transform());
    // The whole group is switched as one, so both lamps and their lights appear together.
    lights->SetActive(false);
    {
        GameObject* head = scene.CreateGameObject("Headlights", &lights->transform());
        head->transform().setLocalPosition(
            Vec3(0, d.bodyLift + d.bodySize.y * 0.35f, d.bodySize.z * 0.5f + 0.05f));
        auto* l = head->AddComponent<Light>();
        l->type = Light::Type::Spot;
        l->color = {1, 0.95f, 0.8f, 1};
        l->intensity = 2;
        l->range = 25;
        l->spotAngle = 50;
        boxPart(scene, &head->transform(), "Lamps", Vec3(0),
                Vec3(d.bodySize.x * 0.8f, 0.12f, 0.04f),
                material(d.name + " lamp", {1, 1, 0.85f}, true));
        GameObject* tail = scene.CreateGameObject("Tail Lights", &lights->transform());
        tail->transform().setLocalPosition(
            Vec3(0, d.bodyLift + d.bodySize.y * 0.35f, -d.bodySize.z * 0.5f - 0.05f));
        auto* tl = tail->AddComponent<Light>();
        tl->color = {1, 0.1f, 0.05f, 1};
        tl->range = 6;
        boxPart(scene, &tail->transform(), "Lamps", Vec3(0), Vec3(d.bodySize.x * 0.8f, 0.1f, 0.04f),
                material(d.name + " tail", {1, 0.1f, 0.05f}, true));
    }

    // Child 2: the active-vehicle and finished-vehicle markers, both hidden until used.
    GameObject* locators = scene.CreateGameObject("Locators", &root->transform());
    const float top = d.bodyLift + d.bodySize.y;
    for (int i = 0; i < 2; ++i) {
        GameObject* m = scene.CreateGameObject(i == 0 ? "Active Locator" : "Passive Locator",
                                               &locators->transform());
        m->setLayer(Camera::kMinimapLayer);
        m->transform().setLocalPosition(Vec3(0, top + 1.8f, 0));
        m->transform().setLocalScale(Vec3(i == 0 ? 1.2f : 0.8f));
        auto* r = m->AddComponent<Renderer>();
        r->mesh = primitives::sphere();
        r->castShadows = false;
        r->setSharedMaterial(i == 0 ? material("active locator", {0.2f, 0.95f, 0.4f}, true)
                                    : material("passive locator", {0.6f, 0.6f, 0.65f}, true));
        m->SetActive(false);
    }

    // Child 3: the wheels.
    GameObject* wheelsObj = scene.CreateGameObject("Wheels", &root->transform());
    GameObject* skidMark = skidMarkTemplate(scene, parent, d.skidPersist);
    BuiltWheels wheels;
    // Splits the body's mass evenly over the wheels, wherever the axles stand: 1300 / 4 = 325 for
    // a sedan, 6000 / 6 = 1000 for the three-axle Delivery Truck.
    const float share = d.mass / float(2 * d.axleZ.size());
    buildWheels(scene, &wheelsObj->transform(), d, d.axleZ, share, skidMark, smoke, wheels, "",
                !d.simpleDrive);

    auto* ts = root->AddComponent<TrackerShadow>();
    // Assigned before the trailer is built, because buildTrailer appends to this list.
    ts->wheelsAnim = wheels.anims;
    if (d.trailer) buildTrailer(scene, *root, *body, d, skidMark, smoke, paint, *ts);

    // Last child: a cosmetic part the spawner takes off when the trip is over.
    GameObject* extras = scene.CreateGameObject("Extras", &root->transform());
    // Extras must stay the last child, at index 4, or 5 behind a trailer, so any new child of the
    // root has to be created before it.
    boxPart(scene, &extras->transform(), "Antenna",
            Vec3(d.bodySize.x * 0.3f, top + 0.3f, -d.bodySize.z * 0.3f), Vec3(0.03f, 0.6f, 0.03f),
            material("antenna", {0.1f, 0.1f, 0.1f}));

    // Before the drive, so the drive finds it at creation.
    root->AddComponent<DriverSeat>();
    auto* ev = root->AddComponent<CarEvents>();
    ev->explosion = explosion;
    ev->loud = d.loud;
    ev->maxtorque = d.fullTorque;  // also for the simple drive, which has no driver control
    ev->heavy = d.heavy;

    if (d.simpleDrive) {
        auto* rwd = root->AddComponent<RearWheelDrive>();
        rwd->maxAngle = d.maxSteerAngle;
        rwd->m_CarDriveType = d.driveType;
        rwd->m_SpeedType = d.speedType;
        rwd->m_FullTorqueOverAllWheels = d.fullTorque;
        rwd->m_Topspeed = d.topSpeed;
        rwd->m_BrakeTorque = d.brakeTorque;
        rwd->m_ReverseTorque = d.reverseTorque;
        rwd->m_Downforce = d.downforce;
        rwd->accelerationSpeed = d.accelerationSpeed;
        // The simple drive poses its own copies of this model.
        const std::string shapeName = d.name + " wheel shape";
        // Looked up by name under the parent, so building the same vehicle there again reuses the
        // shape instead of adding another.
        Transform* shape = parent->Find(shapeName);
        rwd->wheelShape =
            shape ? &shape->gameObject()
                  : wheelModel(scene, parent, d, material(d.name + " tyre", {0.08f, 0.08f, 0.09f}));
        // A new shape starts out named "Model"; without this the next lookup would miss it.
        if (!shape) rwd->wheelShape->setName(shapeName);
        // Set straight on the body here; the other branch passes both values to CarController
        // instead.
        body->setCenterOfMass(d.centreOfMass);
        body->setDrag(d.mover);
    } else {
        auto* cc = root->AddComponent<CarController>();
        // Counts the vehicle's own wheels, trailer excluded, and matches the length of the three
        // lists assigned below.
        cc->WheelNum = static_cast<int>(wheels.colliders.size());
        cc->m_CarDriveType = d.driveType;
        cc->m_WheelColliders = wheels.colliders;
        cc->m_WheelMeshes = wheels.models;
        cc->m_WheelEffects = wheels.effects;
        cc->m_CentreOfMassOffset = d.centreOfMass;
        cc->m_MaximumSteerAngle = d.maxSteerAngle;
        cc->m_SteerHelper = d.steerHelper;
        cc->m_TractionControl = d.tractionControl;
        cc->m_Downforce = d.downforce;
        cc->m_BrakeTorque = d.brakeTorque;
        cc->mover = d.mover;
        cc->m_FullTorqueOverAllWheels = d.fullTorque;
        cc->m_ReverseTorque = d.reverseTorque;
        cc->m_SpeedType = d.speedType;
        cc->m_Topspeed = d.topSpeed;
        cc->m_SlipLimit = d.slipLimit;
        cc->stoper = d.stoper;
        cc->accelerationSpeed = d.accelerationSpeed;
        cc->realAcceleration = d.realAcceleration;
        auto* uc = root->AddComponent<CarUserControl>();
        uc->skidAudio = skid;
        auto* audio = root->AddComponent<CarAudio>();
        audio->highAccelClip = synthClip("engine");
        // With the quarter high-pitch share, 4 makes the pitch settle at 1 + speed / flatout;
        // heavy engines sit lower.
        audio->pitchMultiplier = d.loud ? 3.8f : 4.0f;
        audio->flatoutSpeed = d.loud ? 30.0f : 40.0f;
    }
    auto* susp = root->AddComponent<EasySuspension>();
    // The same frequency and damping that buildWheels worked into the springs, so the two agree;
    // change them in the description, not in one place here.
    susp->naturalFrequency = d.naturalFrequency;
    susp->dampingRatio = d.dampingRatio;
    susp->forceShift = d.forceShift;
    root->AddComponent<CarSelfRighting>();

    auto* colours = root->AddComponent<ColorChanger>();
    colours->ObjToRecolor = panels;
    // Emptied first, so the choices are exactly the description's. The first repeats the starting
    // paint's colour, and a description without colours leaves the list empty and the body white.
    colours->ObjMaterials.clear();
    for (std::size_t i = 0; i < d.colours.size(); ++i)
        colours->ObjMaterials.push_back(
            material(d.name + " paint " + std::to_string(i), d.colours[i]));
    return root;
}

// Builds the table in order, so entry i is the template of vehicle i. A second call adds another
// full set beside the first.
std::vector<GameObject*> buildVehicleTemplates(Scene& scene, Transform* parent) {
    std::vector<GameObject*> out;
    for (int i = 0; i < vehicleTemplateCount(); ++i)
        out.push_back(buildVehicleTemplate(scene, i, parent));
    return out;
}

}  // namespace tv
