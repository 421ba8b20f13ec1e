#include "gameplay/KeyboardPilot.h"

#include <algorithm>
#include <cmath>

#include "gameplay/Autopilot.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/route_line.h"
#include "gameplay/spawner.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/platform.h"
#include "vehicles/CarEvents.h"
#include "vehicles/TrackerShadow.h"

namespace tv {

// A box on the ground: centre, unit forward, half length and half width.
struct KeyboardPilot::GroundBox {
    Vec3 c, f;
    float hl, hw;
};

namespace {

constexpr float kKmh = 3.6f;

Vec3 flat(const Vec3& v) {
    return Vec3(v.x, 0, v.z);
}

float flatLength(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}

Vec3 flatDir(const Vec3& v) {
    const float l = flatLength(v);
    return l > 1e-6f ? Vec3(v.x / l, 0, v.z / l) : Vec3(0, 0, 1);
}

// To the right of a ground direction.
Vec3 rightOf(const Vec3& d) {
    return Vec3(d.z, 0, -d.x);
}

float wrapDeg(float a) {
    while (a > 180) a -= 360;
    while (a < -180) a += 360;
    return a;
}

using GroundBox = KeyboardPilot::GroundBox;

bool overlap(const GroundBox& a, const GroundBox& b) {
    const Vec3 d = b.c - a.c;
    const Vec3 ar = rightOf(a.f), br = rightOf(b.f);
    for (const Vec3& axis : {a.f, ar, b.f, br}) {
        const float ra =
            a.hl * std::fabs(glm::dot(a.f, axis)) + a.hw * std::fabs(glm::dot(ar, axis));
        const float rb =
            b.hl * std::fabs(glm::dot(b.f, axis)) + b.hw * std::fabs(glm::dot(br, axis));
        if (std::fabs(glm::dot(d, axis)) > ra + rb) return false;
    }
    return true;
}

// Another vehicle's footprint where it stands now (a car's size when it has no box).
GroundBox groundBoxOf(const GameObject& go) {
    GroundBox b;
    b.f = flatDir(go.transform().forward());
    b.hl = 2.2f;
    b.hw = 0.9f;
    Vec3 centre(0);
    if (const auto* box = go.GetComponent<BoxCollider>()) {
        b.hl = box->size().z * 0.5f;
        b.hw = box->size().x * 0.5f;
        centre = box->center();
    }
    b.c = flat(go.transform().TransformPoint(centre));
    return b;
}

}  // namespace

// ---- the route, by arc length ----

Vec3 KeyboardPilot::pointAt(float s, Vec3* dir) const {
    if (dir) *dir = fwd_;
    if (route_.size() < 2) return route_.empty() ? pos_ : route_.front();
    const std::size_t i = segmentAt(along_, s);
    const Vec3 a = route_[i], b = route_[i + 1];
    const float seg = along_[i + 1] - along_[i];
    const Vec3 d = seg > 1e-6f ? flat(b - a) / seg : fwd_;
    if (dir) *dir = flatDir(d);
    return a + d * (s - along_[i]);
}

float KeyboardPilot::project(const Vec3& p, float from, float ahead) const {
    if (route_.size() < 2) return 0;
    const float lo = std::max(0.0f, from - 3.0f), hi = from + ahead;
    float best = from, bestD = 1e30f;
    for (std::size_t i = 0; i + 1 < route_.size(); ++i) {
        if (along_[i + 1] < lo) continue;
        if (along_[i] > hi) break;
        const Vec3 a = flat(route_[i]), ab = flat(route_[i + 1]) - a;
        const float l2 = glm::dot(ab, ab);
        const float t = l2 > 0 ? std::clamp(glm::dot(flat(p) - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
        const float d = flatLength(a + ab * t - flat(p));
        if (d < bestD) {
            bestD = d;
            best = along_[i] + t * (along_[i + 1] - along_[i]);
        }
    }
    return best;
}

// ---- a trip ----

void KeyboardPilot::beginTrip(GameObject& veh) {
    vehicle_ = &veh;
    queue_.clear();
    press(Keys{});
    intent_ = Keys{};
    stillFor_ = reverseLeft_ = 0;
    offset_ = offsetUntil_ = 0;
    const spawner* sp = run ? run->Spawner.get() : nullptr;
    small_ = !sp || !sp->heavyVehicle(sp->rdmveh);
    if (const auto* box = veh.GetComponent<BoxCollider>()) {
        halfLength_ = box->size().z * 0.5f;
        halfWidth_ = box->size().x * 0.5f;
    }
    if (sp && sp->specficfinisher)
        goal_ = sp->specficfinisher->transform().position();
    else
        Log::warning("KeyboardPilot: the trip has no finish point; driving nowhere");
    {
        const Vec3 start = veh.transform().position();
        // The lose screen's replay: the same vehicle from the same place (to a new finish).
        const int replays = run ? run->limit : 0;
        const bool again = replays > lastReplays_ && flatLength(start - lastStart_) < 3;
        lastReplays_ = replays;
        tries_ = again ? tries_ + 1 : 1;
        if (!again) lostOnTime_ = false;
        lossSeen_ = false;
        lastStart_ = start;
        const KeyboardPilotSettings& st = settings;
        cruise_ = (small_ ? st.cruise : st.heavyCruise) + (lostOnTime_ ? st.retryHurry : 0.0f);
        margin_ = st.margin + st.retryMargin * static_cast<float>(std::min(tries_ - 1, 2));
    }
    lastYaw_ = 0;
    yawRate_ = 0;
    // Road works, pipe shafts, pools and gas tanks are seen as well as any parked car.
    hazards_.clear();
    for (const char* tag : {"death trap", "pool trap", "gas trap", "fuel trap"})
        for (GameObject* go : scene().FindGameObjectsWithTag(tag)) hazards_.push_back(go);
    seen_.clear();
    if (VehsMonitor* vm = run.get()) {
        auto add = [&](GameObject& go) {
            Seen s;
            s.object = &go;
            s.pos = go.transform().position();
            seen_.push_back(s);
        };
        for (const Ref<TrackerShadow>& r : vm->allVehs) {
            TrackerShadow* ts = r.get();
            if (!ts || &ts->gameObject() == &veh) continue;
            add(ts->gameObject());
            if (Rigidbody* tb = ts->trailerBody.get()) add(tb->gameObject());
        }
    }
    plan(veh);
}

void KeyboardPilot::plan(const GameObject& veh) {
    route_.clear();
    along_.clear();
    sincePlan_ = 0;
    progress_ = 0;
    offset_ = offsetUntil_ = 0;
    if (!routes) return;
    const Transform& t = veh.transform();
    route_ = routes->route(t.position(), flatDir(t.forward()), goal_, false);
    if (route_.size() < 2) {
        route_.clear();
        return;
    }
    along_.assign(route_.size(), 0);
    for (std::size_t i = 1; i < route_.size(); ++i)
        along_[i] = along_[i - 1] + flatLength(route_[i] - route_[i - 1]);
    progress_ = project(t.position(), 0, 30);
    ++replans_;
}

void KeyboardPilot::look(const GameObject& veh, float dt) {
    (void)veh;
    for (Seen& s : seen_) {
        const GameObject* go = s.object.get();
        if (!go || !go->activeInHierarchy()) {
            s.fresh = false;
            continue;
        }
        const Vec3 p = go->transform().position();
        s.vel = s.fresh && dt > 0 ? flat(p - s.pos) / dt : Vec3(0);
        if (flatLength(s.vel) > 40) s.vel = Vec3(0);  // a jump (a replay restarting)
        s.pos = p;
        s.fresh = true;
    }
}

float KeyboardPilot::conflict(float speed, float offset) const {
    const KeyboardPilotSettings& st = settings;
    const float decel = st.stopDecel;
    const float v0 = std::max(speed_, 0.0f);
    const Vec3 here = pointAt(progress_);
    constexpr float kStep = 0.2f;
    float first = 1e9f;
    for (const Seen& o : seen_) {
        const GameObject* go = o.object.get();
        if (!go || !o.fresh) continue;
        if (flatLength(o.pos - pos_) > st.watch || flatLength(o.vel) < 0.3f) continue;
        GroundBox them = groundBoxOf(*go);
        const Vec3 c0 = them.c;
        for (float t = 0; t <= st.foresee + 1e-4f; t += kStep) {
            // Going on at `speed`, or braking to a stop from here.
            const float s =
                speed > 0
                    ? progress_ + std::min(v0, speed) * t + 0.5f * std::max(0.0f, speed - v0) * t
                    : progress_ + std::min(v0 * t - 0.5f * decel * t * t, v0 * v0 / (2 * decel));
            Vec3 dir;
            const Vec3 p = pointAt(s, &dir);
            GroundBox me;
            me.c = flat(pos_ + (p - here) + rightOf(dir) * offset * std::min(1.0f, t));
            me.f = t == 0 ? fwd_ : dir;
            if (st.selfPredict > 0 && t < st.selfPredict) {
                // The car does not follow the route at once: it goes on turning as it turns
                // now, and comes round to the route over the next moments.
                const float d = s - progress_;
                const float k = yawRate_ * kDeg2Rad / std::max(v0, 2.0f);
                const float th = std::atan2(fwd_.x, fwd_.z), th1 = th + k * d;
                const Vec3 dr = std::fabs(k) < 1e-3f
                                    ? flat(pos_) + fwd_ * d
                                    : flat(pos_) + Vec3((std::cos(th) - std::cos(th1)) / k, 0,
                                                        (std::sin(th1) - std::sin(th)) / k);
                const float w = t / st.selfPredict;
                me.c = dr * (1 - w) + me.c * w;
                me.f = flatDir(Vec3(std::sin(th1), 0, std::cos(th1)) * (1 - w) + me.f * w);
            }
            me.hl = halfLength_ + margin_;
            me.hw = halfWidth_ + margin_ * 0.5f;
            them.c = c0 + o.vel * t;
            if (overlap(me, them)) {
                first = std::min(first, t);
                break;
            }
        }
    }
    return first;
}

std::vector<GroundBox> KeyboardPilot::standing(float within) const {
    std::vector<GroundBox> out;
    for (const Seen& o : seen_) {
        const GameObject* go = o.object.get();
        if (!go || !o.fresh || flatLength(o.vel) >= 0.3f) continue;
        if (flatLength(o.pos - pos_) > within) continue;
        out.push_back(groundBoxOf(*go));
    }
    for (const Ref<GameObject>& h : hazards_) {
        const GameObject* go = h.get();
        if (!go || !go->activeInHierarchy()) continue;
        const GroundBox b = groundBoxOf(*go);
        if (flatLength(b.c - flat(pos_)) < within + b.hl + b.hw) out.push_back(b);
    }
    return out;
}

float KeyboardPilot::standingAhead(float offset, float len) const {
    float first = 1e9f;
    for (const GroundBox& them : standing(len + 10)) {
        for (float s = progress_; s < progress_ + len && s < first; s += 1.5f) {
            Vec3 dir;
            const Vec3 p = pointAt(s, &dir);
            GroundBox me;
            me.c = flat(p + rightOf(dir) * offset);
            me.f = dir;
            me.hl = halfLength_ + margin_;
            me.hw = halfWidth_ + margin_ * 0.5f;
            if (overlap(me, them)) {
                first = s;
                break;
            }
        }
    }
    return first;
}

Vec3 KeyboardPilot::aimPoint(float offset) const {
    const KeyboardPilotSettings& st = settings;
    const float look =
        std::clamp(st.lookMin + st.lookPerSpeed * std::max(speed_, 0.0f), st.lookMin, st.lookMax);
    Vec3 dir;
    const Vec3 at = pointAt(progress_ + look, &dir);
    return flat(at + rightOf(dir) * offset);
}

bool KeyboardPilot::clearTo(const Vec3& aim) const {
    // The car swings from its heading onto the aim point: a curve, not the straight line.
    const Vec3 p0 = flat(pos_), p2 = flat(aim);
    const float dist = flatLength(p2 - p0);
    const Vec3 p1 = p0 + fwd_ * (dist * 0.5f);
    for (const GroundBox& them : standing(dist + 8)) {
        Vec3 prev = p0;
        for (int i = 1; i <= 10; ++i) {
            const float t = static_cast<float>(i) / 10;
            const Vec3 q = p0 * ((1 - t) * (1 - t)) + p1 * (2 * t * (1 - t)) + p2 * (t * t);
            GroundBox me;
            me.c = (prev + q) * 0.5f;
            me.f = flatDir(q - prev);
            me.hl = flatLength(q - prev) * 0.5f + halfLength_ * 0.5f;
            me.hw = halfWidth_ + margin_ * 0.5f;
            if (overlap(me, them)) return false;
            prev = q;
        }
    }
    return true;
}

float KeyboardPilot::followSpeed() const {
    // A vehicle ahead going the same way may stop dead (a replay at the end of its trip):
    // the gap to it is kept long enough to stop in, counting the reaction and the brakes.
    const KeyboardPilotSettings& st = settings;
    float best = 1e9f;
    for (const Seen& o : seen_) {
        const GameObject* go = o.object.get();
        if (!go || !o.fresh || flatLength(o.vel) < 0.3f) continue;
        const float d = flatLength(o.pos - pos_);
        if (d > st.followWatch) continue;
        const GroundBox them = groundBoxOf(*go);
        const float at = project(them.c, progress_, st.followWatch);
        if (at <= progress_) continue;
        Vec3 dir;
        const Vec3 p = pointAt(at, &dir);
        if (flatLength(flat(p - them.c)) > halfWidth_ + them.hw + 0.5f) continue;
        if (glm::dot(flatDir(o.vel), dir) < 0.5f) continue;
        const float gap = at - progress_ - halfLength_ - them.hl - margin_;
        if (gap <= 0) return 0;
        const float a = st.stopDecel * st.followBrake, tr = st.followReaction;
        best = std::min(best, -tr * a + std::sqrt(tr * tr * a * a + 2 * a * gap));
    }
    return best;
}

KeyboardPilot::Keys KeyboardPilot::decide(GameObject& veh, float dt) {
    const KeyboardPilotSettings& st = settings;
    const Transform& tr = veh.transform();
    pos_ = tr.position();
    fwd_ = flatDir(tr.forward());
    const Rigidbody* body = veh.GetComponent<Rigidbody>();
    speed_ = body ? glm::dot(flat(body->velocity()), fwd_) : 0.0f;
    const float yaw = std::atan2(fwd_.x, fwd_.z) * kRad2Deg;
    yawRate_ = dt > 0 ? wrapDeg(yaw - lastYaw_) / dt : 0.0f;
    if (std::fabs(yawRate_) > 400) yawRate_ = 0;  // the first look
    lastYaw_ = yaw;
    look(veh, dt);

    sincePlan_ += dt;
    if (route_.size() < 2) {
        if (sincePlan_ > 2) plan(veh);
        Keys k;
        k.down = speed_ > 1;
        return k;
    }
    progress_ = project(pos_, progress_, std::max(8.0f, std::fabs(speed_) * dt * 4 + 6));
    if (flatLength(pointAt(progress_) - pos_) > st.offRoute && sincePlan_ > 1) {
        plan(veh);
        if (route_.size() < 2) return Keys{};
    }

    // Where the route goes, a little ahead; the car's own turn carries on while the hands
    // catch up, so that much is taken off.
    // Something standing on the route ahead (a vehicle parked at the end of its trip): a
    // person picks a side and goes round it.
    if (offset_ != 0 && progress_ > offsetUntil_) offset_ = 0;
    {
        // The finish's trigger reaches 6 m round its point: what stands beyond does not count.
        const float finishEdge = along_.back() - 5;
        const float len = std::min(std::clamp(speed_ * st.roundLook + 12, 14.0f, st.roundLookMax),
                                   finishEdge - progress_);
        float at = len > 0 ? standingAhead(offset_, len) : 1e9f;
        // The route shifted may miss it where the car, cutting in towards its aim, does not.
        if (at > 1e8f && !clearTo(aimPoint(offset_))) at = progress_ + 2;
        if (at < 1e8f) {
            const float past = std::min(at + 2 * halfLength_ + 5, finishEdge) - progress_;
            // Left first; a trip tried again after a loss the other way first.
            const float flip = tries_ % 2 == 0 ? -1.0f : 1.0f;
            const float n = st.roundSide * flip, f = st.roundSideFar * flip;
            for (float side : {-n, n, -f, f, 0.0f}) {
                if (side == offset_) continue;
                if (standingAhead(side, past) > 1e8f && clearTo(aimPoint(side))) {
                    offset_ = side;
                    offsetUntil_ = at + 2 * halfLength_ + 6;
                    break;
                }
            }
        }
    }
    // Something coming head on in the car's own lane (a vehicle going round something on
    // its side): keep right until it is past.
    if (offset_ == 0) {
        for (const Seen& o : seen_) {
            if (!o.object.get() || !o.fresh) continue;
            const Vec3 d = flat(o.pos - pos_);
            const float ahead = glm::dot(d, fwd_),
                        closing = std::max(speed_, 0.0f) - glm::dot(o.vel, fwd_);
            if (ahead < 3 || glm::dot(o.vel, fwd_) > -2 || closing < 1) continue;
            const float meet = ahead / closing;
            const float side = glm::dot(d + o.vel * meet, rightOf(fwd_));
            if (meet < st.headOnTime && std::fabs(side) < halfWidth_ + 1.6f) {
                offset_ = st.headOnSide;
                offsetUntil_ = progress_ + ahead + 2 * halfLength_;
                break;
            }
        }
    }
    const float look =
        std::clamp(st.lookMin + st.lookPerSpeed * std::max(speed_, 0.0f), st.lookMin, st.lookMax);
    Vec3 aimDir;
    const Vec3 aimAt = pointAt(progress_ + look, &aimDir);
    const Vec3 aim = flat(aimAt + rightOf(aimDir) * offset_ - pos_);
    const float bearing = std::atan2(glm::dot(aim, rightOf(fwd_)), glm::dot(aim, fwd_)) * kRad2Deg;

    if (reverseLeft_ > 0) {
        reverseLeft_ -= dt;
        Keys k;
        k.down = true;
        k.right = reverseRight_;
        k.left = !reverseRight_;
        if (reverseLeft_ <= 0) {
            stillFor_ = 0;
            plan(veh);
        }
        intent_ = k;
        return k;
    }

    Keys k;
    const float ahead = bearing - yawRate_ * st.reaction;
    if (intent_.right ? ahead > st.steerOff : ahead > st.steerOn) k.right = true;
    if (intent_.left ? ahead < -st.steerOff : ahead < -st.steerOn) k.left = true;
    if (k.left && k.right) k.left = k.right = false;

    // The speed the corners ahead allow, as far as it can see them.
    // The clock on the screen: short of time, a person drives faster and waits less.
    float cruise = cruise_;
    float cornerMin = st.cornerMin, brakeDecel = st.brakeDecel;
    if (const VehsMonitor* vm = run.get(); vm && vm->timer > 0) {
        const float need = (along_.back() - progress_) / std::max(vm->timer - st.hurryMargin, 1.0f);
        const float top =
            (small_ ? st.hurryCruise : st.hurryHeavyCruise) + (lostOnTime_ ? st.retryHurry : 0.0f);
        cruise = std::clamp(need * kKmh * st.hurryFactor, cruise_, std::max(top, cruise_));
        // Short of time even at the hurried cruise: corners a little faster, brakes later.
        const float h = std::clamp((need * kKmh * st.hurryFactor - top) / 20, 0.0f, 1.0f);
        cornerMin += st.hurryCorner * h;
        brakeDecel += st.hurryBrake * h;
    }
    float want = cruise / kKmh;
    const float reach = std::clamp(speed_ * speed_ / (2 * brakeDecel) + 15, 20.0f, 60.0f);
    const float end = along_.back();
    for (float s = progress_ + 2; s < std::min(progress_ + reach, end); s += 2) {
        Vec3 d0, d1;
        pointAt(s - 3, &d0);
        pointAt(s + 3, &d1);
        const float turn = std::acos(std::clamp(glm::dot(d0, d1), -1.0f, 1.0f));
        if (turn < 0.05f) continue;
        const float vTurn = std::max(cornerMin / kKmh, std::sqrt(st.lateralAccel * 6 / turn));
        want = std::min(want, std::sqrt(vTurn * vTurn + 2 * brakeDecel * (s - progress_)));
    }
    if (std::fabs(bearing) > 35) want = std::min(want, cornerMin / kKmh);
    want = std::min(want, followSpeed());

    // Other vehicles: stop for one that would meet the car, unless stopping meets it too.
    if (const float stopIn = std::min(std::max(6.0f, speed_ * speed_ / (2 * st.brakeDecel) + 4),
                                      along_.back() - 5 - progress_);
        stopIn > 0 && standingAhead(offset_, stopIn) < 1e8f)
        want = 0;  // no way round yet: stop short of it
    const float go = conflict(std::max(want, 2.0f), offset_);
    if (go < st.foresee) {
        const float stop = conflict(0, offset_);
        // What comes from behind or across is got away from, not waited for.
        const float fast = cruise / kKmh;
        const float away = fast > want + 1 ? conflict(fast, offset_) : 0.0f;
        if (stop > go + 0.2f && stop >= away)
            want = 0;
        else if (away > go + 0.2f)
            want = fast;
    }

    const float kmh = speed_ * kKmh, wantKmh = want * kKmh;
    want_ = wantKmh;
    if (want < 0.5f) {
        k.down = kmh > 1;  // the brake; at a standstill it would back up
    } else if (kmh < wantKmh - (intent_.up ? 0 : st.speedBand)) {
        k.up = true;
    } else if (kmh > wantKmh + st.brakeBand) {
        k.down = true;
    }

    // Up down and going nowhere: against something. Back up, the wheels turned so the nose
    // swings towards the way on.
    stillFor_ = k.up && std::fabs(speed_) < 0.3f ? stillFor_ + dt : 0.0f;
    if (stillFor_ > st.stuckAfter) {
        stillFor_ = 0;
        reverseLeft_ = st.reverseFor;
        reverseRight_ = bearing < 0;
        ++reversals_;
    }
    intent_ = k;
    return k;
}

// ---- the hands ----

Key KeyboardPilot::keyFor(DriveAction a) const {
    for (const Binding& b : platform().input.bindings)
        if (b.action == a && b.source == Binding::Source::Key) return b.key;
    return Key::Unknown;
}

void KeyboardPilot::press(const Keys& k) {
    if (k == pressed_ && !(k == Keys{} && holding_)) return;
    Input& in = platform().input;
    const std::pair<DriveAction, bool> keys[] = {{DriveAction::Throttle, k.up},
                                                 {DriveAction::Reverse, k.down},
                                                 {DriveAction::SteerLeft, k.left},
                                                 {DriveAction::SteerRight, k.right}};
    for (auto [action, down] : keys)
        if (Key key = keyFor(action); key != Key::Unknown) in.setKey(key, down);
    pressed_ = k;
    holding_ = !(k == Keys{});
}

void KeyboardPilot::FixedUpdate() {
    VehsMonitor* vm = run.get();
    GameObject* veh = vm ? vm->currentActveh.get() : nullptr;
    const CarEvents* ev = vm ? vm->currentCarEvents.get() : nullptr;
    const bool live = veh && vm->startCountDown && !vm->lose && !vm->activate && ev &&
                      &ev->gameObject() == veh && !ev->check;
    const Rigidbody* body = veh ? veh->GetComponent<Rigidbody>() : nullptr;
    if (vm && vm->lose && !lossSeen_ && vehicle_) {
        // The lose screen says why: the clock, or something met.
        lossSeen_ = true;
        lostOnTime_ = vm->timer <= 0.05f;
    }
    if (!live || !body || body->isKinematic()) {
        queue_.clear();
        if (holding_) press(Keys{});
        if (!veh) vehicle_ = nullptr;
        return;
    }
    if (vehicle_.get() != veh) beginTrip(*veh);
    const float dt = scene().time().fixedDeltaTime;
    const double now = scene().time().time;
    queue_.push_back({now + settings.reaction, decide(*veh, dt)});
    while (!queue_.empty() && queue_.front().at <= now + 1e-6) {
        press(queue_.front().keys);
        queue_.pop_front();
    }
}

void KeyboardPilot::OnDisable() {
    queue_.clear();
    if (holding_) press(Keys{});
}

}  // namespace tv
