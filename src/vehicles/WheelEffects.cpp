/*
 * Drives one wheel's smoke, skid mark and dirt spray. EmitTyreSmoke emits a particle per call and
 * starts the coroutine that hangs a mark under the wheel; EndSkidTrail hands that mark to the
 * scene's shared parent and schedules its destruction. The skidding flag ties the two together:
 * while it is set no second mark starts, and ending a skid that is not running does nothing.
 */
#include "vehicles/WheelEffects.h"

#include "platform/log.h"
#include "platform/render.h"
#include "platform/wheel_collider.h"

namespace tv {

namespace {
constexpr const char* kDetachedName = "Skid Trails - Detached";

// One detached parent per scene; the scene owns it like any object.
struct DetachedParent : SceneSystem {
    Ref<GameObject> node;
};
}  // namespace

GameObject* WheelEffects::skidTrailsDetachedParent(Scene& scene, bool create) {
    auto* holder = scene.system<DetachedParent>();
    if (!holder) {
        if (!create) return nullptr;
        holder = scene.emplaceSystem<DetachedParent>();
    }
    // The holder can exist with an empty node; only a call with create fills it, so other callers
    // must expect null.
    if (!holder->node && create) holder->node = scene.CreateGameObject(kDetachedName);
    return holder->node.get();
}

void WheelEffects::Awake() {
    dirtParticles = GetComponentInChildren<ParticleSystem>();
    dirteing = false;
}

void WheelEffects::Start() {
    if (ParticleSystem* ps = skidParticles.get())
        ps->Stop();
    else
        Log::warning(std::string(" no particle system found on car to generate smoke particles") +
                     " [" + transform().root()->gameObject().name() + "]");
    if (ParticleSystem* ps = dirtParticles.get())
        ps->Stop();
    else
        Log::warning(std::string(" no particle system found on car to generate dirt particles") +
                     " [" + transform().root()->gameObject().name() + "]");
    m_WheelCollider = GetComponent<WheelCollider>();
    // Made up front because EndSkidTrail asks for the parent without create.
    skidTrailsDetachedParent(scene(), true);
}

void WheelEffects::EmitTyreSmoke() {
    const WheelCollider* w = m_WheelCollider.get();
    if (ParticleSystem* ps = skidParticles.get(); ps && w) {
        // The vehicle's smoke is shared, so it is moved to this wheel's lowest point before the
        // particle leaves.
        ps->transform().setPosition(transform().position() - transform().up() * w->radius);
        ps->Emit(1);
    }
    if (!skidding) StartCoroutine(StartSkidTrail());
}

Routine WheelEffects::StartSkidTrail() {
    // Set before the template check, so a missing template does not restart the coroutine on later
    // calls of the same skid.
    skidding = true;
    const GameObject* tmpl = skidTrailTemplate.get();
    if (!tmpl) {
        Log::warning("WheelEffects " + name() + ": no skid-mark template");
        co_return;
    }
    GameObject* mark =
        scene().Instantiate(*tmpl, transform().position(), transform().rotation(), nullptr);
    m_SkidTrail = mark;
    while (!m_SkidTrail) co_await NextFrame{};
    const float r = m_WheelCollider ? m_WheelCollider->radius : 0.0f;
    mark->transform().SetParent(&transform(), true);
    mark->transform().setLocalPosition(Vec3(0, -r, 0));
}

void WheelEffects::EndSkidTrail() {
    if (!skidding) return;
    skidding = false;
    GameObject* mark = m_SkidTrail.get();
    if (!mark) return;
    // Taken off the wheel first, so the mark stays on the road during the delay instead of
    // travelling on with the car.
    if (GameObject* parent = skidTrailsDetachedParent(scene()))
        mark->transform().SetParent(&parent->transform(), true);
    scene().Destroy(mark, 10);
}

void WheelEffects::EmitTyreDirt() {
    dirteing = true;
    if (ParticleSystem* ps = dirtParticles.get()) ps->Play(true);
}

void WheelEffects::StopTyreDirt() {
    dirteing = false;
    if (ParticleSystem* ps = dirtParticles.get()) ps->Stop(true, false);
}

void WheelEffects::OnCloned(const CloneMap& m) {
    m.fix(skidTrailTemplate);
    m.fix(skidParticles);
    m.fix(dirtParticles);
    m.fix(m_SkidTrail);
    m.fix(m_WheelCollider);
}

}  // namespace tv
