// The front end: the scene collected into items, and the instances a view draws uploaded
// and issued, one call per mesh.
#include "platform/backends/sdl_gl/gl_renderer_impl.h"

namespace tv::gl {

// Counts how many calls in a row a renderer has kept both its pose and its shadow mesh, and
// returns true once that reaches kSettleFrames and it casts at all. The count goes up once per
// collect(), so it measures runs, not time.
bool GlRenderer::Impl::track(const Renderer& r, const Item& it) {
    const std::uint32_t slot = r.handleSlot();
    if (tracks.size() <= slot) tracks.resize(std::size_t(slot) + 1);
    Track& t = tracks[slot];
    // A slot taken over by another renderer has a new generation; starting afresh keeps it from
    // inheriting the old pose, count and cachedIn.
    if (t.gen != r.handleGen()) t = Track{r.handleGen()};
    const std::uint64_t pose = r.transform().poseVersion();
    const MeshGpu* cast = it.castShadows ? (it.coarse ? it.coarse : it.mesh) : nullptr;
    const bool cached = staticShadow.epoch && t.cachedIn == staticShadow.epoch;
    // Switching castShadows off makes cast null, so it counts as a change just as a move does. If
    // the renderer was in the cached shadow map, that map is now stale.
    if (pose != t.pose || cast != t.shadowMesh) {
        t.pose = pose;
        t.shadowMesh = cast;
        t.still = 0;
        if (cached) staticShadow.dirty = true;
        t.cachedIn = 0;
    } else if (t.still < kSettleFrames) {
        ++t.still;
    }
    if (cached && t.cachedIn) ++staticShadow.seen;
    return cast && t.still >= kSettleFrames;
}

// The epoch is tested first because 0 stands for no cache and is also what track() writes for an
// uncached renderer. The slot is in range for items from collect(), where track() has grown the
// table.
bool GlRenderer::Impl::inStaticShadow(const Item& it) const {
    return staticShadow.epoch && tracks[it.slot].cachedIn == staticShadow.epoch;
}

void GlRenderer::Impl::collect(Scene& scene) {
    items.clear();
    staticShadow.seen = 0;
    static const Material fallback;
    for (Renderer* r : scene.FindObjectsOfType<Renderer>()) {
        if (!r->enabled() || !r->mesh || r->mesh->positions.empty()) continue;
        MeshGpu* g = meshGpu(r->mesh);
        if (g->indexCount == 0) continue;
        MeshGpu* coarse = r->mesh->coarse ? meshGpu(r->mesh->coarse) : nullptr;
        const Material& m = r->sharedMaterial() ? *r->sharedMaterial() : fallback;
        Mat4 M = r->transform().localToWorldMatrix();
        Item it;
        it.mesh = g;
        it.coarse = coarse && coarse->indexCount > 0 ? coarse : nullptr;
        std::memcpy(it.inst.model, glm::value_ptr(M), sizeof it.inst.model);
        const float c[4] = {m.color.r, m.color.g, m.color.b, m.color.a};
        // Alpha is multiplied in here, which frees the fourth number for flags: 1 means unlit and
        // upload() adds 2 for a cut item, so 3 means both.
        const float e[4] = {m.emissionColor.r * m.emissionColor.a,
                            m.emissionColor.g * m.emissionColor.a,
                            m.emissionColor.b * m.emissionColor.a, m.unlit ? 1.0f : 0.0f};
        std::memcpy(it.inst.color, c, sizeof c);
        std::memcpy(it.inst.emission, e, sizeof e);
        it.bounds = r->mesh->bounds.transformed(M);
        it.size = glm::length(it.bounds.size());
        it.transparent = m.transparent;
        it.castShadows = r->castShadows && !m.transparent;
        // The mask keeps the shift below 32; layer 33 would share bit 1 with layer 1.
        it.layerBit = 1u << (static_cast<unsigned>(r->gameObject().layer()) & 31u);
        it.slot = r->handleSlot();
        // Has to follow mesh, coarse and castShadows, from which track() picks the shadow mesh.
        it.settled = track(*r, it);
        items.push_back(it);
    }
    if (staticShadow.epoch && staticShadow.seen != staticShadow.casters)
        staticShadow.dirty = true;  // a cached caster is gone or disabled

    // These pointers lead into the components' own lists, so they hold only until those lists
    // change or the next collect().
    occluderBoxes.clear();
    for (Occluders* o : scene.FindObjectsOfType<Occluders>())
        if (o->isActiveAndEnabled())
            for (const Bounds& b : o->boxes) occluderBoxes.push_back(&b);

    env = Environment::current(scene);
    sunDir = glm::normalize(env.sunDir);
    sunColor = rgb(env.sunColor) * env.sunIntensity;
    sunShadows = true;
    points.clear();
    // The directional light with the highest luminance replaces the environment's sun. The test is
    // strict, so the first of two equals wins and a black light never does.
    float best = 0;
    for (Light* l : scene.FindObjectsOfType<Light>()) {
        if (!l->isActiveAndEnabled() || l->intensity <= 0) continue;
        Vec3 c = rgb(l->color) * l->intensity;
        if (l->type == Light::Type::Directional) {
            float lum = c.r * 0.3f + c.g * 0.59f + c.b * 0.11f;
            if (lum > best) {
                best = lum;
                sunDir = l->transform().forward();
                sunColor = c;
                sunShadows = l->shadows;
            }
        } else {
            PointLight pl{l->transform().position(), std::max(l->range, 0.01f), c};
            if (l->type == Light::Type::Spot) {
                // Full light inside three quarters of the cone, none past its edge.
                const float half = std::clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f * kDeg2Rad;
                // The cone is packed so that dot(cone.xyz, d) + cone.w gives 0 at the edge and 1
                // at three quarters of the half angle. For a spotAngle of 60, outer is 0.866,
                // inner 0.924 and k about 17. The floor of 1e-3 limits k to 1000.
                const float outer = std::cos(half), inner = std::cos(half * 0.75f);
                const float k = 1.0f / std::max(inner - outer, 1e-3f);
                pl.cone = Vec4(l->transform().forward() * k, -outer * k);
            }
            points.push_back(pl);
        }
    }
}

// Turns the visible list into one instance buffer and a group per mesh. Sorting by mesh pointer
// puts equal meshes side by side, so each forms a single run. With nothing visible the groups stay
// empty and issue() draws nothing.
void GlRenderer::Impl::upload(const Vec3* eye) {
    groups.clear();
    if (visible.empty()) return;
    if (record)
        for (const Drawn& d : visible)
            if (MeshPtr m = d.mesh->mesh.lock())
                record->push_back(
                    {recordAs, std::move(m), glm::make_mat4(d.item->inst.model), recordW, recordH});
    std::sort(visible.begin(), visible.end(),
              [](const Drawn& a, const Drawn& b) { return a.mesh < b.mesh; });
    scratch.clear();
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const Item& it = *visible[i].item;
        MeshGpu* mesh = visible[i].mesh;
        scratch.push_back(it.inst);
        if (visible[i].cut) scratch.back().emission[3] += 2;
        float d2 = 0;
        if (eye) {
            // The offset from the eye to the nearest point of the box, zero when the eye is
            // inside. On one axis, an eye at 0 and a box from 3 to 5 give 3.
            const Vec3 c = glm::clamp(*eye, it.bounds.min, it.bounds.max) - *eye;
            d2 = glm::dot(c, c);
        }
        if (groups.empty() || groups.back().mesh != mesh) groups.push_back({mesh, i, 0, d2});
        ++groups.back().count;
        groups.back().near = std::min(groups.back().near, d2);
    }
    // Groups go near to far. Only the groups move: their first index still points at the right run
    // in scratch, which keeps its order.
    if (eye)
        std::stable_sort(groups.begin(), groups.end(),
                         [](const Group& a, const Group& b) { return a.near < b.near; });
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scratch.size() * sizeof(Instance)), scratch.data(),
                 GL_STREAM_DRAW);
}

void GlRenderer::Impl::issue(RenderStats& stats) {
    if (groups.empty()) return;
    for (const Group& g : groups) {
        glBindVertexArray(g.mesh->vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        // OpenGL 3.3 has no base instance for draws, so the six per-instance attributes are
        // pointed at the group's first instance instead, each 16 bytes after the last.
        for (int k = 0; k < 6; ++k)
            glVertexAttribPointer(
                3 + k, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                reinterpret_cast<void*>(g.first * sizeof(Instance) + std::size_t(k) * 16));
        glDrawElementsInstanced(GL_TRIANGLES, g.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                GLsizei(g.count));
        ++stats.drawCalls;
        stats.triangles += std::int64_t(g.mesh->indexCount / 3) * std::int64_t(g.count);
        stats.instances += int(g.count);
    }
    glBindVertexArray(0);
}

// A null eye skips the distance sort and leaves the groups in mesh order.
void GlRenderer::Impl::drawInstanced(RenderStats& stats, const Vec3* eye) {
    upload(eye);
    issue(stats);
}

}  // namespace tv::gl
