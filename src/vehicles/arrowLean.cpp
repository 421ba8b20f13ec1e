#include "vehicles/arrowLean.h"

#include <algorithm>
#include <cmath>

#include "platform/physics.h"
#include "platform/render.h"

namespace tv {

namespace {

Vec3 flatDir(const Vec3& v) {
    const Vec3 f(v.x, 0, v.z);
    const float l = glm::length(f);
    return l > 1e-5f ? f / l : Vec3(0, 0, 1);
}

}  // namespace

void arrowLean::lean(const Vec3& camPos) {
    Transform& tr = transform();
    // In the arrow's own frame, so the lean follows the arrow's turn in the same frame.
    const Vec3 d = tr.parent()->InverseTransformDirection(camPos - tr.position());
    const Vec3 flat(d.x, 0, d.z);
    const float across = glm::length(flat);
    if (across < 1e-3f) {
        tr.setLocalRotation(Quat(1, 0, 0, 0));
        return;
    }
    // From below the lean goes past the level: the head rises until the top faces the camera,
    // so an arrow over the horizon still reads as pointing away, not upside down.
    const float seen = glm::degrees(std::atan2(d.y, across));
    const float tilt = std::clamp(minView - seen, 0.0f, maxLean);
    const Vec3 axis = glm::cross(Vec3(0, 1, 0), flat / across);
    tr.setLocalRotation(glm::angleAxis(glm::radians(tilt), axis));
}

arrowLean::Extent arrowLean::measure() const {
    Extent e{1e9f, -1e9f};
    const Camera* cam = Camera::main(scene());
    const Renderer* r = GetComponent<Renderer>();
    if (!cam || !r || !r->mesh) return {};
    const Mat4 m = transform().localToWorldMatrix();
    float left = 1e9f, right = -1e9f;
    for (const Vec3& p : r->mesh->positions) {
        const Vec3 v = cam->WorldToViewportPoint(Vec3(m * Vec4(p, 1)));
        e.lo = std::min(e.lo, v.y);
        e.hi = std::max(e.hi, v.y);
        left = std::min(left, v.x);
        right = std::max(right, v.x);
    }
    e.wide = right - left;
    return e;
}

void arrowLean::LateUpdate() {
    Transform& tr = transform();
    Transform* parent = tr.parent();
    Camera* cam = Camera::main(scene());
    if (!parent || !cam) return;
    const Vec3 camPos = cam->transform().position();
    const Vec3 camFwd = cam->transform().forward();
    const float lookDown = glm::degrees(std::asin(std::clamp(-camFwd.y, -1.0f, 1.0f)));
    const Vec3 anchor = parent->position();
    // The arrow rides on the finish indicator, which rides on the vehicle.
    const Transform* fi = parent->parent();
    const Transform* veh = fi ? fi->parent() : nullptr;
    const bool snap = !placed_ || veh != vehicle_;
    vehicle_ = veh;
    placed_ = true;

    float scale = 1;
    Vec3 want = anchor;
    if (lookDown >= steepView && veh) {
        // From above: just behind the vehicle, over the road it came along.
        scale = std::clamp(glm::length(camPos - anchor) / fullSizeAt, 1.0f, maxGrowth);
        float back = 2.5f;
        if (const auto* box = veh->gameObject().GetComponent<BoxCollider>())
            back = box->size().z * 0.5f - box->center().z;
        const float half = 1.4f * scale;  // the model's half length
        const Vec3 f = flatDir(veh->forward());
        want = veh->position() - f * (back + behindGap + half) + Vec3(0, 1.5f, 0);
        tr.setLocalScale(Vec3(scale));
    } else {
        // Along the street: over the vehicle, its foot just above the horizon, its head under
        // the display's top plates; what is below the horizon is the road.
        const float horizon = cam->WorldToViewportPoint(camPos + flatDir(camFwd) * 900.0f).y;
        const bool band = horizon + horizonGap < bandTop - 0.05f;
        const float target = band ? horizon + horizonGap : bandTop;
        auto place = [&](float y) {
            tr.setPosition(Vec3(anchor.x, y, anchor.z));
            lean(camPos);
            const Extent e = measure();
            return band ? e.lo - target : e.hi - target;
        };
        auto solve = [&] {
            // Secant on the height; the miss is monotonic in it while the model is ahead.
            float y0 = camPos.y, y1 = camPos.y + 1.0f;
            float f0 = place(y0), f1 = place(y1);
            for (int i = 0; i < 5 && std::fabs(f1) > 1e-4f; ++i) {
                if (std::fabs(f1 - f0) < 1e-6f) break;
                const float y2 = y1 - f1 * (y1 - y0) / (f1 - f0);
                y0 = y1;
                f0 = f1;
                y1 = std::clamp(y2, anchor.y - 2.0f, camPos.y + 12.0f);
                f1 = place(y1);
            }
            return y1;
        };
        tr.setLocalScale(Vec3(1));
        float y = solve();
        // Never larger on screen than its place allows (the band, or a plain size limit when
        // the camera is lifted close over the vehicle).
        const Extent e = measure();
        const float room = band ? std::min(bandTop - target, maxTall) : maxTall;
        const float tall = e.hi - e.lo;
        const float fit =
            std::min(tall > room ? room / tall : 1.0f, e.wide > maxWide ? maxWide / e.wide : 1.0f);
        if (fit < 1) {
            scale = std::max(band ? minScale : 0.15f, fit);
            tr.setLocalScale(Vec3(scale));
            y = solve();
        }
        want = Vec3(anchor.x, y, anchor.z);
    }

    // Eased in the arrow's frame, so a change of view does not sweep it across the screen but
    // the vehicle's own motion is followed at once.
    const Vec3 offset = want - anchor;
    const float dt = scene().time().deltaTime;
    if (snap || glm::length(offset - offset_) > 15)
        offset_ = offset;
    else
        offset_ += (offset - offset_) * std::min(1.0f, follow * dt);
    tr.setPosition(anchor + offset_);
    lean(camPos);
}

}  // namespace tv
