/*
 * Keeps one arrowhead on the roof of the run's active vehicle. Each LateUpdate decides whether it
 * shows, measures the vehicle's colliders when the vehicle is a new one, then moves the mark with
 * it. The measurements are cached against measured_, so clearing that forces a fresh measurement.
 */
#include "shell/NoseMark.h"

#include <algorithm>
#include <utility>

#include "gameplay/VehsMonitor.h"
#include "platform/physics.h"

namespace tv {

MeshPtr NoseMark::buildMesh() {
    Mesh mesh;
    Mesh* m = &mesh;
    m->name = "Nose Mark";
    auto tri = [&](float y, float half, float tip, float tail, const Color& c) {
        const auto base = static_cast<std::uint32_t>(m->positions.size());
        for (const Vec3 p : {Vec3(0, y, tip), Vec3(half, y, tail), Vec3(-half, y, tail)}) {
            m->positions.push_back(p);
            m->normals.push_back(Vec3(0, 1, 0));
            m->colors.push_back(c);
        }
        // Facing up: seen from above, not culled.
        m->indices.insert(m->indices.end(), {base, base + 1, base + 2});
    };
    // The face is smaller than the outline, leaving a dark rim. LateUpdate keeps the vertical
    // scale at 1, so the gap between them stays the same on any roof.
    tri(0, 0.5f, 0.5f, -0.5f, Color(0.08f, 0.09f, 0.11f));
    tri(0.01f, 0.36f, 0.34f, -0.4f, Color(1, 1, 1));
    return makeMesh(std::move(mesh));
}

void NoseMark::LateUpdate() {
    Renderer* r = mark.get();
    if (!r) return;
    VehsMonitor* vm = run.get();
    CameraRig* cam = rig.get();
    GameObject* car = vm ? vm->currentActveh.get() : nullptr;
    const bool show = car && cam && cam->mode == CameraRig::TopDown;
    r->setEnabled(show);
    if (!show) return;
    if (!(measured_ == car)) {
        // The roof of the body's solid box: the cabin's top on a car, the roof of a van or bus.
        measured_ = car;
        Bounds b{Vec3(0), Vec3(0)};
        bool any = false;
        for (Collider* c : car->GetComponentsInChildren<Collider>()) {
            // Triggers and parts with a body of their own would swell the box.
            if (c->isTrigger() || c->attachedRigidbody() != car->GetComponent<Rigidbody>())
                continue;
            const Bounds cb = c->boundsIn(car->transform());
            // The first box replaces the zero one, which would otherwise pull the vehicle's origin
            // into the result.
            if (!any) b = cb;
            b.Encapsulate(cb.min);
            b.Encapsulate(cb.max);
            any = true;
        }
        const Vec3 size = any ? b.size() : Vec3(1.8f, 1.4f, 4);
        const Vec3 c = any ? b.center() : Vec3(0, 0.7f, 0);
        at_ = Vec3(c.x, c.y + size.y * 0.5f + 0.03f, c.z);
        // A box 1.8 wide and 4 long gives a mark 1.44 by 2.4; one 12 long is capped at 3.
        scale_ = Vec3(std::min(size.x * 0.8f, 2.0f), 1, std::min(size.z * 0.6f, 3.0f));
    }
    Transform& t = r->transform();
    t.setPositionAndRotation(car->transform().TransformPoint(at_), car->transform().rotation());
    t.setLocalScale(scale_);
}

void NoseMark::OnDisable() {
    if (Renderer* r = mark.get()) r->setEnabled(false);
    measured_ = nullptr;
}

void NoseMark::OnCloned(const CloneMap& m) {
    m.fix(run);
    m.fix(rig);
    m.fix(mark);
    measured_ = nullptr;
}

}  // namespace tv
