/*
 * Keeps the picture state up to date: mesh bounds and ids, material copies, camera matrices, and
 * the playback of particles, spins and clips. Renderer::bounds moves a mesh's box into the world,
 * and Camera::sees tests such a box against planes taken from the cached matrices. Playback
 * advances by the scene's deltaTime in Update. Particle systems idle their hooks while stopped or
 * paused, and animators do so while an active lead turns them.
 */
#include "platform/render.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace tv {

namespace {
std::atomic<std::uint64_t> g_meshIds{1};
}

// A turned box is no longer axis-aligned, so its eight corners are transformed and boxed again.
// Bits 0, 1 and 2 of i choose max or min in x, y and z: i = 5 is max.x, min.y, max.z.
Bounds Bounds::transformed(const Mat4& m) const {
    Bounds b;
    bool first = true;
    for (int i = 0; i < 8; ++i) {
        Vec3 c((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
        Vec3 w = Vec3(m * Vec4(c, 1));
        if (first) {
            // Starting from the first corner matters: the default box sits at the origin and would
            // stretch the result to include it.
            b.min = b.max = w;
            first = false;
        } else {
            b.Encapsulate(w);
        }
    }
    return b;
}

void Mesh::recalcBounds() {
    if (positions.empty()) {
        bounds = {};
        return;
    }
    bounds.min = bounds.max = positions[0];
    for (auto& p : positions) bounds.Encapsulate(p);
}

MeshPtr makeMesh(Mesh m) {
    m.recalcBounds();
    // Ids start at 1, so 0 stays the mark of a mesh that did not come through here. The counter is
    // atomic, so calls from several threads get different ids.
    m.id = g_meshIds.fetch_add(1);
    return std::make_shared<const Mesh>(std::move(m));
}

Material& Renderer::material() {
    if (materials_.empty()) {
        materials_.push_back(std::make_shared<Material>());
        instanced_.push_back(true);
    }
    // sharedMaterials() hands out the list itself, so it can change length without the flags; they
    // are brought back to the same size before use.
    instanced_.resize(materials_.size(), false);
    if (!instanced_[0]) {
        materials_[0] = std::make_shared<Material>(*materials_[0]);
        instanced_[0] = true;
    }
    return *materials_[0];
}

void Renderer::setSharedMaterial(MaterialPtr m) {
    if (materials_.empty()) {
        materials_.push_back(std::move(m));
        instanced_.push_back(false);
    } else {
        materials_[0] = std::move(m);
        instanced_.resize(materials_.size(), false);
        // Clearing the flag makes the next material() call copy again instead of writing into the
        // shared material.
        instanced_[0] = false;
    }
}

std::vector<MaterialPtr>& Renderer::materials() {
    instanced_.resize(materials_.size(), false);
    for (std::size_t i = 0; i < materials_.size(); ++i) {
        if (!instanced_[i] && materials_[i]) {
            materials_[i] = std::make_shared<Material>(*materials_[i]);
            instanced_[i] = true;
        }
    }
    return materials_;
}

Bounds Renderer::bounds() const {
    if (!mesh) {
        Vec3 p = transform().position();
        return {p, p};
    }
    return mesh->bounds.transformed(transform().localToWorldMatrix());
}

bool Renderer::isVisible() const {
    if (!isActiveAndEnabled() || !mesh) return false;
    Bounds b = bounds();
    // The mask keeps the shift within 0..31, as a shift by 32 or more is undefined; layer 8 gives
    // bit 256.
    const std::uint32_t bit = 1u << (static_cast<unsigned>(gameObject().layer()) & 31u);
    for (auto* cam : scene().FindObjectsOfType<Camera>())
        if (cam->isActiveAndEnabled() && (cam->cullingMask & bit) && cam->sees(b)) return true;
    return false;
}

Mat4 Camera::viewMatrix() const {
    // Cameras look along +z in their own frame; the view flips to the GL convention.
    const Transform& t = transform();
    const std::uint64_t v = t.poseVersion();
    if (v == cached_.viewVersion) return cached_.view;
    Mat4 world = glm::translate(Mat4(1), t.position()) * glm::mat4_cast(t.rotation());
    // The scene is left-handed (+x right, +y up, +z forward) as the game expects; mirroring
    // z keeps +x on the right of the picture (the backend flips its front-face winding).
    Mat4 flip = glm::scale(Mat4(1), Vec3(1, 1, -1));
    // With z mirrored, a point 10 units ahead of the camera gets a view z of -10, as the GL-style
    // projections expect. Only position and rotation enter, so the object's scale does not affect
    // the view.
    cached_.view = glm::inverse(world * flip);
    cached_.viewVersion = v;
    return cached_.view;
}

Mat4 Camera::projectionMatrix() const {
    // Each value the matrix depends on must be in this array or compared beside it; otherwise
    // changing it would return the old matrix.
    const float settings[5] = {fieldOfView, aspect, nearClipPlane, farClipPlane, orthographicSize};
    if (cached_.hasProjection && cached_.orthographic == orthographic &&
        std::memcmp(settings, cached_.settings, sizeof settings) == 0)
        return cached_.projection;
    if (orthographic) {
        float h = orthographicSize, w = h * aspect;
        cached_.projection = glm::ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
    } else {
        cached_.projection =
            glm::perspective(fieldOfView * kDeg2Rad, aspect, nearClipPlane, farClipPlane);
    }
    cached_.hasProjection = true;
    cached_.orthographic = orthographic;
    std::memcpy(cached_.settings, settings, sizeof settings);
    return cached_.projection;
}

bool Camera::sees(const Bounds& b) const {
    Mat4 vp = projectionMatrix() * viewMatrix();
    // Gribb-Hartmann planes against the box's positive vertex.
    Vec4 rows[4] = {glm::row(vp, 0), glm::row(vp, 1), glm::row(vp, 2), glm::row(vp, 3)};
    // Clip space keeps -w <= x <= w, so w + x >= 0 is the left plane and w - x >= 0 the right one;
    // y and z work the same way. Only the sign of the distance is used, so the planes need no
    // normalising.
    Vec4 planes[6] = {rows[3] + rows[0], rows[3] - rows[0], rows[3] + rows[1],
                      rows[3] - rows[1], rows[3] + rows[2], rows[3] - rows[2]};
    for (auto& p : planes) {
        // Takes the corner farthest along the plane's normal: if even that one is outside, the
        // whole box is. A box near a frustum edge can pass each plane and still be out of view, so
        // true means "possibly seen".
        Vec3 pv(p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y,
                p.z >= 0 ? b.max.z : b.min.z);
        if (glm::dot(Vec3(p), pv) + p.w < 0) return false;
    }
    return true;
}

Vec3 Camera::WorldToViewportPoint(const Vec3& p) const {
    Vec4 v = viewMatrix() * Vec4(p, 1);
    Vec4 c = projectionMatrix() * v;
    // A point level with a perspective camera has w near 0 and no usable projection; it gets the
    // picture's centre with depth 0.
    if (std::fabs(c.w) < 1e-9f) return {0.5f, 0.5f, 0};
    Vec3 ndc = Vec3(c) / c.w;
    return {ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, -v.z};
}

Camera* Camera::main(const Scene& scene) {
    for (auto* c : scene.FindObjectsOfType<Camera>())
        if (c->isActiveAndEnabled() && c->CompareTag("MainCamera")) return c;
    return nullptr;
}

void ParticleSystem::forEach(bool withChildren, void (ParticleSystem::*fn)()) {
    if (!withChildren) {
        (this->*fn)();
        return;
    }
    for (auto* ps : gameObject().GetComponentsInChildren<ParticleSystem>(true)) (ps->*fn)();
}

// The old paused_ decides both steps, so it is cleared after them. Resuming keeps the time and
// throws no burst, a start from rest sets the time to 0, and a Play while already playing bursts
// again but keeps the time.
void ParticleSystem::playSelf() {
    if (settings.burstOnPlay > 0 && !paused_) Emit(settings.burstOnPlay);
    if (!playing_ || paused_) time_ = paused_ ? time_ : 0;
    playing_ = true;
    emitting_ = true;
    paused_ = false;
    setHooksIdle(false);
}
void ParticleSystem::stopSelf() {
    emitting_ = false;
    playing_ = false;
    paused_ = false;
    setHooksIdle(true);
}
void ParticleSystem::pauseSelf() {
    // A stopped system is not marked paused, so its next Play counts as a fresh start with its
    // burst.
    if (playing_) paused_ = true;
    setHooksIdle(true);
}

void ParticleSystem::Play(bool withChildren) {
    forEach(withChildren, &ParticleSystem::playSelf);
}
void ParticleSystem::Stop(bool withChildren, bool) {
    forEach(withChildren, &ParticleSystem::stopSelf);
}
void ParticleSystem::Pause(bool withChildren) {
    forEach(withChildren, &ParticleSystem::pauseSelf);
}
void ParticleSystem::Emit(int count) {
    if (count <= 0) return;
    emitted_ += count;
    pendingBurst += count;
}

void ParticleSystem::Update() {
    if (!playing_ || paused_) return;
    time_ += scene().time().deltaTime;
    // Emission ends at duration, but the system counts as playing until the last particles have
    // lived out: with both settings at 1, emitting stops at 1 s and playing at 2 s.
    if (!settings.loop && time_ >= settings.duration) {
        emitting_ = false;
        if (time_ >= settings.duration + settings.startLifetime) {
            playing_ = false;
            setHooksIdle(true);
        }
    }
}

void ParticleSystem::OnEnable() {
    if (playOnEnable) playSelf();
}

void ParticleSystem::OnDisable() {
    stopSelf();
}

namespace {

constexpr float kTurn = 6.28318531f;

// Within one turn, as fmod gives it (fmod is exact: it changes only angles a turn or more).
float wrapTurn(float a) {
    return std::abs(a) < kTurn ? a : std::fmod(a, kTurn);
}

}  // namespace

Animator::Animator(const Animator& o)
    : ComponentT<Animator>(o), speed(o.speed), spinAxis(o.spinAxis), spinRate(o.spinRate) {
    rest_ = o.rest_;
    angle_ = o.angle_;
    // The copy has neither lead nor followers, so it must run its own Update whatever idle state
    // came with the base.
    setHooksIdle(false);
}

void Animator::OnEnable() {
    rest_ = transform().localRotation();
    angle_ = 0;
    followLead();
    for (auto& f : followers_)
        if (Animator* a = f.get()) a->followLead();
}

// Wakes the followers, which relies on isActiveAndEnabled already being false for this animator;
// otherwise followLead would leave them idle with nothing turning them.
void Animator::OnDisable() {
    for (auto& f : followers_)
        if (Animator* a = f.get()) a->followLead();
}

void Animator::OnDestroy() {
    leaveGroup();
}

void Animator::followLead() {
    const Animator* lead = lead_.get();
    setHooksIdle(lead && lead->isActiveAndEnabled());
}

// Cuts the links in both directions. When a lead leaves, its group dissolves and each follower
// goes back to its own Update.
void Animator::leaveGroup() {
    if (Animator* lead = lead_.get()) std::erase(lead->followers_, Ref<Animator>(this));
    lead_ = nullptr;
    auto followers = std::move(followers_);
    followers_.clear();
    for (auto& f : followers)
        if (Animator* a = f.get()) {
            a->lead_ = nullptr;
            a->followLead();
        }
    followLead();
}

void Animator::playTogether(const std::vector<Animator*>& group) {
    Animator* lead = nullptr;
    for (Animator* a : group) {
        if (!a) continue;
        // Leaving first keeps an animator from staying in its old lead's follower list, where two
        // leads would turn it.
        a->leaveGroup();
        if (!lead) {
            lead = a;
            continue;
        }
        a->lead_ = lead;
        lead->followers_.emplace_back(a);
        a->followLead();
    }
}

void Animator::play(float dt) {
    const float step = spinRate * speed * dt;
    if (step == 0) return;
    // The pose is rebuilt from rest_ and the total angle, so rounding does not pile up in the
    // rotation. A step of 0.5 from 6 rad wraps to about 0.217.
    angle_ = wrapTurn(angle_ + step);
    transform().setLocalRotation(rest_ * glm::angleAxis(angle_, glm::normalize(spinAxis)));
}

void Animator::Update() {
    const float dt = scene().time().deltaTime;
    if (followers_.empty()) return play(dt);
    // Followers are compared with the angle from before this step, since angle_ has moved on by
    // then. Those in step receive a copy of the new angle, so the exact comparison holds again
    // next frame.
    const float before = angle_;
    const float step = spinRate * speed * dt;
    Quat turn{1, 0, 0, 0};
    if (step != 0) {
        angle_ = wrapTurn(angle_ + step);
        turn = glm::angleAxis(angle_, glm::normalize(spinAxis));
        transform().setLocalRotation(rest_ * turn);
    }
    for (auto& f : followers_) {
        Animator* a = f.get();
        if (!a || !a->isActiveAndEnabled()) continue;
        // In step: the same clip at the same speed from the same angle turns the same way.
        if (a->angle_ == before && a->speed == speed && a->spinRate == spinRate &&
            a->spinAxis == spinAxis) {
            if (step == 0) continue;
            a->angle_ = angle_;
            a->transform().setLocalRotation(a->rest_ * turn);
        } else {
            a->play(dt);
        }
    }
}

// Restarts from time 0 even in mid-play and counts each call; an empty name keeps the current
// clip.
bool Animation::Play(const std::string& name) {
    if (!name.empty()) clip = name;
    playing_ = true;
    t_ = 0;
    ++plays_;
    return true;
}

void Animation::Update() {
    if (!playing_) return;
    t_ += scene().time().deltaTime;
    if (t_ >= length) playing_ = false;
}

}  // namespace tv
