// The city's props: posts, trunks and bollards (drawn and colliding as the same round
// shapes), street lights, and the hazards with their pieces.
#include <cmath>
#include <string>

#include "content/city_builder.h"
#include "platform/physics.h"

namespace tv::citybuild {

// Files one round obstacle in the Props batch, in solids_ and in the city's prop list, so the
// three agree on where it stands. The callers here draw the same post again into the Opaque batch.
// h must not be zero, because the taper is divided by it.
void CityBuilder::prop(City::Prop::Kind kind, const Vec3& base, float r0, float r1, float h,
                       float below, const Vec3& toRoad, float kerb) {
    MeshBuilder& mb = batches_.at(Batches::Props, base);
    // The taper carries on under the base, so the radius at base itself stays r0. A full-size
    // trunk goes from 0.22 to 0.16 over 2.9 m, a slope of about -0.0207, so 0.2 m down the radius
    // is about 0.224.
    const float slope = (r1 - r0) / h;
    mb.cylinder(glm::translate(Mat4(1), base - Vec3(0, below, 0)), r0 - slope * below, r1,
                h + below, kPropSides, Color::white());
    const float r = std::max(r0, r1);
    solids_.push_back({base - Vec3(r, below, r), base + Vec3(r, h, r)});
    city_.props.push_back({kind, base, r0, r1, h, toRoad, kerb});
}

// Makes a box collider standing on pos, files it under its tag and keeps its ground footprint for
// nearHazard. size is meant before the turn by yaw; checkGameLevel later reads the lists by tag
// and wants a collider on the entries.
GameObject* CityBuilder::hazard(const std::string& tag, const Vec3& pos, const Vec3& size,
                                bool trigger, float yaw) {
    auto& list = city_.hazards[tag];
    GameObject* go =
        scene_.CreateGameObject(tag + " " + std::to_string(list.size()), &hazardRoot_->transform());
    go->setTag(tag);
    go->transform().setPosition(pos);
    go->transform().setRotation(quatFromEuler(Vec3(0, yaw, 0)));
    auto* bc = go->AddComponent<BoxCollider>();
    bc->setIsTrigger(trigger);
    bc->setSize(size);
    // The box is centred half its height up, so pos is the middle of its base and not of its
    // volume.
    bc->setCenter(Vec3(0, size.y * 0.5f, 0));
    list.push_back(go);
    const float hx = size.x * 0.5f, hz = size.z * 0.5f;
    // The footprint stays axis-aligned, so yaw is taken to the nearest quarter turn. 90 gives 135,
    // which is over 90, and x and z swap; 180 gives 225 - 180 = 45, and they do not.
    const bool turned = std::fmod(std::fabs(yaw) + 45.0f, 180.0f) > 90.0f;
    hazardRects_.push_back(turned ? Rect{pos.x - hz, pos.z - hx, pos.x + hz, pos.z + hx}
                                  : Rect{pos.x - hx, pos.z - hz, pos.x + hx, pos.z + hz});
    return go;
}

// Sees only hazards made so far, so whatever must keep clear of one has to be placed after it. A
// point inside a footprint has distance 0 and counts as near for any positive clearance.
bool CityBuilder::nearHazard(float x, float z, float clearance) const {
    for (const Rect& r : hazardRects_)
        if (distanceToRect(r, x, z) < clearance) return true;
    return false;
}

// Holes in the pavements where the road works are; built before the street lights, which
// keep clear of them.
void CityBuilder::buildRoadWorks() {
    std::vector<std::pair<int, int>> sides;
    for (int k = 0; k < static_cast<int>(blocks_.size()); ++k) {
        const Block& b = blocks_[static_cast<std::size_t>(k)];
        if (b.kind != BlockKind::Buildings) continue;
        for (int s = 0; s < 4; ++s)
            if (s != b.bays && b.alley < 0) sides.push_back({k, s});
    }
    // At most seven pits. Each pick leaves the list, so a side never gets two, and the loop ends
    // early if the sides run out.
    for (int n = 0; n < 7 && !sides.empty(); ++n) {
        const int pick = rng_.Range(0, static_cast<int>(sides.size()));
        // k and s are copies, not references into the vector, so they stay good after the erase
        // below.
        const auto [k, s] = sides[static_cast<std::size_t>(pick)];
        sides.erase(sides.begin() + pick);
        const Block& b = blocks_[static_cast<std::size_t>(k)];
        const bool alongX = s < 2;
        const float lo = alongX ? b.road.x0 : b.road.z0, hi = alongX ? b.road.x1 : b.road.z1;
        // The 14 m margins keep pits away from the corners, and so apart from a pit on the
        // adjoining side. The range needs a side longer than 28 m.
        const float u = rng_.Range(lo + 14, hi - 14);
        const float edge = s == kSouth   ? b.road.z0
                           : s == kNorth ? b.road.z1
                           : s == kWest  ? b.road.x0
                                         : b.road.x1;
        const float inward = (s == kSouth || s == kWest) ? 1.0f : -1.0f;
        // 1.1 is half the pit's 2.2 m width and 0.3 the gap to the road, so the pit lies from 0.3
        // to 2.5 m in, within a 3 m pavement.
        const float v = edge + inward * (0.3f + 1.1f);
        const Vec3 c = alongX ? Vec3(u, kKerb, v) : Vec3(v, kKerb, u);
        buildHole(c, alongX ? Vec3(1, 0, 0) : Vec3(0, 0, 1));
    }
}

void CityBuilder::buildBollards(const Block& b, const std::vector<Rect>& bays) {
    if (b.bays < 0) return;
    const Rect& R = b.road;
    // Bollards on the islands between bays keep the spots car-sized; they stand at the
    // islands' inner ends, out of the way of a car pulling out along the kerb.
    for (std::size_t k = 0; k <= bays.size(); ++k) {
        // There is one bollard more than there are bays: five bays get six. The last pass reuses
        // the last bay for its far end, so bays must not be empty and must run from the side's low
        // end upwards.
        const Rect& ref = bays[std::min(k, bays.size() - 1)];
        const bool alongX = b.bays < 2;
        const float u = k < bays.size() ? (alongX ? ref.x0 : ref.z0) - kBayIsland / 2
                                        : (alongX ? ref.x1 : ref.z1) + kBayIsland / 2;
        const float edge = b.bays == kSouth   ? R.z0
                           : b.bays == kNorth ? R.z1
                           : b.bays == kWest  ? R.x0
                                              : R.x1;
        // Moves inward from the road edge: plus kBollardIn on the south and west sides, minus on
        // the north and east.
        const float v = edge - (b.bays == kSouth || b.bays == kWest ? -1.0f : 1.0f) * kBollardIn;
        const Vec3 p = alongX ? Vec3(u, kKerb, v) : Vec3(v, kKerb, u);
        // Passing kKerb as the depth carries the colliding shape from the pavement's top down to
        // height 0.
        prop(City::Prop::Kind::Bollard, p, 0.13f, 0.11f, 0.9f, kKerb, sideNormal(b.bays),
             kBollardIn);
        batches_.at(Batches::Opaque, p)
            .cylinder(glm::translate(Mat4(1), p), 0.13f, 0.11f, 0.9f, kPropSides,
                      Color(0.3f, 0.3f, 0.32f));
    }
}

void CityBuilder::buildStreetFurniture(const Block& b) {
    // Street lights along each side facing a street, on the kerb side of the pavement.
    const Rect& R = b.road;
    for (int side = 0; side < 4; ++side) {
        const bool alongX = side < 2;
        const float lo = alongX ? R.x0 : R.z0, hi = alongX ? R.x1 : R.z1;
        const Vec3 n = sideNormal(side);
        const float edge = side == kSouth   ? R.z0
                           : side == kNorth ? R.z1
                           : side == kWest  ? R.x0
                                            : R.x1;
        const float inward = (side == kSouth || side == kWest) ? 1.0f : -1.0f;
        // A side with bays has their depth counted in its pavement width, so width alone could
        // pass it off as an avenue.
        const bool avenue = b.pave[side] >= kAvenuePavement && b.bays != side;
        const bool trees = avenue && b.kind != BlockKind::GasStation;
        const float startOff = rng_.Range(8.0f, 14.0f);
        for (float along = lo + startOff; along < hi - 6; along += 30) {
            // On an avenue, halfway between two of its trees, clear of their crowns.
            float u = along;
            if (trees) {
                // Trees stand at lo + 9 + 15n, so the midpoints are lo + 16.5 + 15m, and the lamp
                // snaps to the nearest. With lo = 0, along = 40 gives round(1.57) = 2 and u =
                // 46.5, between the trees at 39 and 54.
                u = lo + 16.5f + 15 * std::round((along - lo - 16.5f) / 15);
                // An early start can round to the midpoint before the first tree: along = 8 gives
                // 1.5, too near the corner, so it moves on to 16.5.
                if (u < lo + 6) u += 15;
                if (u > hi - 6) continue;
            }
            // Well back from the kerb: a car a metre off its line onto the pavement passes it.
            const float in = b.bays == side ? kBayDepth + kLampIn : kLampIn;
            const float v = edge + inward * in;
            const Vec3 p = alongX ? Vec3(u, kKerb, v) : Vec3(v, kKerb, u);
            bool skip = false;
            if (b.alley >= 0) {
                const Alley& a = alleys_[static_cast<std::size_t>(b.alley)];
                const float ac = a.alongZ ? p.x : p.z;
                // An alley along z opens onto the south and north sides, which run along x, so
                // only sides crossing the alley are tested. Lamps keep 3 m from its edge, 5 m from
                // its centre line.
                if ((a.alongZ == alongX) && std::fabs(ac - a.pos) < kAlleyHalf + 3) skip = true;
            }
            if (b.kind == BlockKind::GasStation && side == b.forecourt) skip = true;
            if (nearHazard(p.x, p.z, 3.0f)) skip = true;
            // The true distance from the road edge goes along, so a lamp set back behind bays gets
            // a longer arm.
            if (!skip) buildStreetLight(p, n, in);
        }
        // Trees line the avenues.
        if (trees) {
            for (float u = lo + 9; u < hi - 7; u += 15) {
                const float v = edge + inward * kAvenueTreeIn;
                const Vec3 p = alongX ? Vec3(u, kKerb, v) : Vec3(v, kKerb, u);
                // A skipped tree takes nothing from rng_, so moving a hazard can change the random
                // draws for everything built after it.
                bool skip = nearHazard(p.x, p.z, 3.0f);
                if (b.alley >= 0) {
                    const Alley& a = alleys_[static_cast<std::size_t>(b.alley)];
                    const float ac = a.alongZ ? p.x : p.z;
                    if ((a.alongZ == alongX) && std::fabs(ac - a.pos) < kAlleyHalf + 3) skip = true;
                }
                if (!skip) buildTree(p, 0.8f, true, n, kAvenueTreeIn);
            }
        }
    }
}

// Takes three random draws per tree, for leaf colour, crown radius and crown shape; their order is
// part of the city's repeatable layout. toRoad and kerb matter only when collider is true.
void CityBuilder::buildTree(const Vec3& base, float scale, bool collider, const Vec3& toRoad,
                            float kerb) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, base);
    // Tall enough that the crown clears a car's roof and the trunk shows below it from the
    // camera behind the car: what stops a car is seen.
    const float trunkH = 2.9f * scale;
    mb.cylinder(glm::translate(Mat4(1), base), 0.22f * scale, 0.16f * scale, trunkH, kPropSides,
                kTrunk);
    const Color leaf =
        kFoliage[static_cast<std::size_t>(rng_.Range(0, static_cast<int>(kFoliage.size())))];
    const float r = rng_.Range(1.6f, 2.3f) * scale;
    if (rng_.value() < 0.5f) {
        // A round crown: two cones back to back, open where they meet, so a camera passing
        // through it sees no band inside.
        mb.cylinder(glm::translate(Mat4(1), base + Vec3(0, trunkH + r * 0.9f, 0)), r, 0, r * 1.2f,
                    7, leaf, false, true);
        // The lower cone starts 0.2r below the trunk's top and is 1.1r high, so its wide rim ends
        // at 0.9r, just where the upper cone begins.
        mb.cylinder(glm::translate(Mat4(1), base + Vec3(0, trunkH - r * 0.2f, 0)), r * 0.35f, r,
                    r * 1.1f, 7, shade(leaf, 0.9f), true, false);
        city_.treeCrowns.push_back({base + Vec3(0, trunkH + r * 0.9f, 0), r * 1.2f});
    } else {
        mb.cylinder(glm::translate(Mat4(1), base + Vec3(0, trunkH * 0.85f, 0)), r, 0, r * 2.6f, 7,
                    leaf);
        // The recorded point is 0.8r above the cone's base, in its wide lower part and not at half
        // its 2.6r height.
        city_.treeCrowns.push_back({base + Vec3(0, trunkH * 0.85f + r * 0.8f, 0), r * 1.2f});
    }
    // The trunk as drawn; the crown above has none (vehicles pass under it).
    if (collider)
        prop(City::Prop::Kind::Trunk, base, 0.22f * scale, 0.16f * scale, trunkH, 0.2f, toRoad,
             kerb);
}

// towardRoad must be a level unit vector, since the arm's length is measured along it. kerb is the
// pole's distance from the road edge, so the lamp's middle hangs 0.9 m over the road.
void CityBuilder::buildStreetLight(const Vec3& base, const Vec3& towardRoad, float kerb) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, base);
    constexpr float h = 6.5f;
    mb.cylinder(glm::translate(Mat4(1), base), 0.14f, 0.1f, h, kPropSides, kPole);
    // The arm reaches the lamp out over the road's edge.
    const float arm = kerb + 0.9f;
    const Vec3 headPos = base + towardRoad * arm + Vec3(0, h - 0.15f, 0);
    // Turns the boxes' long z axis towards the road: +z gives 0 degrees, +x gives 90.
    const float yaw = std::atan2(towardRoad.x, towardRoad.z) * kRad2Deg;
    mb.box(placeYaw(base + towardRoad * (arm * 0.5f) + Vec3(0, h - 0.05f, 0), yaw),
           Vec3(0.1f, 0.1f, arm), kPole);
    mb.box(placeYaw(headPos, yaw), Vec3(0.35f, 0.16f, 0.7f), Color(0.35f, 0.36f, 0.38f));
    prop(City::Prop::Kind::Post, base, 0.14f, 0.1f, h, 0.1f, towardRoad, kerb);
    // The night: a glowing lens and a light.
    batches_.at(Batches::Glow, headPos)
        .box(placeYaw(headPos - Vec3(0, 0.06f, 0), yaw), Vec3(0.28f, 0.08f, 0.6f), kLampGlow);
    GameObject* go = scene_.CreateGameObject("Street Light " + std::to_string(city_.streetLights),
                                             &nightRoot_->transform());
    // The light sits 0.3 m under the lamp's middle, below both the housing and the lens, about 6 m
    // above the base.
    go->transform().setPosition(headPos - Vec3(0, 0.3f, 0));
    auto* light = go->AddComponent<Light>();
    light->type = Light::Type::Point;
    light->color = Color(1.0f, 0.82f, 0.55f);
    light->intensity = 1.4f;
    light->range = 16;
    ++city_.streetLights;
}

void CityBuilder::buildPool(const Rect& r) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, r.cx(), r.cz());
    const float y = kKerb;
    // Rim, flush enough to drive over: the water is what gets you.
    mb.boxMinMax(Vec3(r.x0 - 0.5f, y, r.z0 - 0.5f), Vec3(r.x1 + 0.5f, y + 0.12f, r.z0), kStone);
    mb.boxMinMax(Vec3(r.x0 - 0.5f, y, r.z1), Vec3(r.x1 + 0.5f, y + 0.12f, r.z1 + 0.5f), kStone);
    // The first two strips already fill the corners, so these two run only between z0 and z1 and
    // do not overlap them.
    mb.boxMinMax(Vec3(r.x0 - 0.5f, y, r.z0), Vec3(r.x0, y + 0.12f, r.z1), kStone);
    mb.boxMinMax(Vec3(r.x1, y, r.z0), Vec3(r.x1 + 0.5f, y + 0.12f, r.z1), kStone);
    mb.flat(Vec3(r.cx(), y + 0.01f, r.cz()), r.w(), r.d(), Color(0.12f, 0.3f, 0.45f));
    // The heights are stepped so no faces coincide: floor at 0.01, water at 0.08, rim top at 0.12
    // above the pavement.
    batches_.at(Batches::Water, r.cx(), r.cz())
        .flat(Vec3(r.cx(), y + 0.08f, r.cz()), r.w(), r.d(), kWater);
    // The trigger covers the water only, so a vehicle on the rim alone has not reached it.
    hazard("pool trap", Vec3(r.cx(), y, r.cz()), Vec3(r.w(), 1.5f, r.d()), true);
}

void CityBuilder::buildFountain(const Vec3& c) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, c);
    const Vec3 base = c + Vec3(0, kKerb, 0);
    mb.cylinder(glm::translate(Mat4(1), base), 5.2f, 5.2f, 0.3f, 16, kStone);
    batches_.at(Batches::Water, c)
        .cylinder(glm::translate(Mat4(1), base + Vec3(0, 0.3f, 0)), 4.7f, 4.7f, 0.02f, 16, kWater);
    mb.cylinder(glm::translate(Mat4(1), base), 0.7f, 0.5f, 2.2f, 8, kStone);
    mb.cylinder(glm::translate(Mat4(1), base + Vec3(0, 2.2f, 0)), 0.4f, 1.6f, 0.5f, 10, kStone);
    // A square stands in for the round basin: its sides lie 3.8 m out, inside the water's 4.7 m,
    // while its corners reach about 5.4 m.
    hazard("pool trap", base, Vec3(7.6f, 1.5f, 7.6f), true);
}

// c lies on the pavement's top, which is not cut: the pit is a dark sheet laid over a dirt one,
// and the trigger does the rest. along picks which axis gets the 3 m length.
void CityBuilder::buildHole(const Vec3& c, const Vec3& along) {
    // Road works: an open pit with barriers round it.
    const bool alongX = std::fabs(along.x) > 0.5f;
    const float lx = alongX ? 3.0f : 2.2f, lz = alongX ? 2.2f : 3.0f;
    MeshBuilder& mb = batches_.at(Batches::Opaque, c);
    mb.flat(Vec3(c.x, c.y + 0.02f, c.z), lx + 0.6f, lz + 0.6f, kDirt);
    mb.flat(Vec3(c.x, c.y + 0.04f, c.z), lx, lz, Color(0.05f, 0.04f, 0.04f));
    const Color stripe(0.95f, 0.35f, 0.1f);
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sz = -1; sz <= 1; sz += 2) {
            const Vec3 p = c + Vec3(sx * (lx / 2 + 0.4f), 0, sz * (lz / 2 + 0.4f));
            mb.box(p + Vec3(0, 0.5f, 0), Vec3(0.1f, 1.0f, 0.1f), Color(0.9f, 0.9f, 0.9f));
        }
    // Boards stand on the post lines, 0.4 m outside the pit, and are 0.8 m longer than it to reach
    // from post to post. They are only drawn; no collider is made for them.
    mb.box(c + Vec3(0, 0.85f, -(lz / 2 + 0.4f)), Vec3(lx + 0.8f, 0.2f, 0.05f), stripe);
    mb.box(c + Vec3(0, 0.85f, lz / 2 + 0.4f), Vec3(lx + 0.8f, 0.2f, 0.05f), stripe);
    mb.box(c + Vec3(-(lx / 2 + 0.4f), 0.85f, 0), Vec3(0.05f, 0.2f, lz + 0.8f), stripe);
    mb.box(c + Vec3(lx / 2 + 0.4f, 0.85f, 0), Vec3(0.05f, 0.2f, lz + 0.8f), stripe);
    hazard("death trap", c, Vec3(lx, 2.0f, lz), true);
}

void CityBuilder::buildPipeShaft(const Vec3& c) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, c);
    mb.cylinder(glm::translate(Mat4(1), c), 1.1f, 1.1f, 0.35f, 12, Color(0.6f, 0.6f, 0.58f));
    // The dark disc starts a millimetre above the rim's top, so the two faces do not flicker
    // against each other.
    mb.cylinder(glm::translate(Mat4(1), c + Vec3(0, 0.351f, 0)), 0.85f, 0.85f, 0.01f, 12,
                Color(0.04f, 0.04f, 0.05f));
    hazard("death trap", c, Vec3(2.0f, 2.0f, 2.0f), true);
}

void CityBuilder::buildGasTank(const Vec3& c, bool alongX) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, c);
    const float yaw = alongX ? 90.0f : 0.0f;
    const float len = 6, r = 1.2f;
    // Lying cylinder on two saddles.
    Mat4 m = placeYaw(c + Vec3(0, 0.6f + r, 0), yaw);
    // Read from the right: the upright cylinder is tipped from +y to +z, then pulled back half its
    // length so it is centred over c, and last lifted and turned by placeYaw.
    m = m * glm::translate(Mat4(1), Vec3(0, 0, -len / 2)) *
        glm::mat4_cast(glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0)));
    mb.cylinder(m, r, r, len, 12, Color(0.93f, 0.93f, 0.9f));
    for (int s = -1; s <= 1; s += 2) {
        // The offset is in world axes and must be swapped by hand; yaw turns only the saddle
        // itself. The saddles reach 0.8 m up, 0.2 m into the tank's underside at 0.6 m.
        const Vec3 off = alongX ? Vec3(s * len * 0.3f, 0.4f, 0) : Vec3(0, 0.4f, s * len * 0.3f);
        mb.box(placeYaw(c + off, yaw), Vec3(2.0f, 0.8f, 0.4f), Color(0.45f, 0.45f, 0.47f));
    }
    mb.box(placeYaw(c + Vec3(0, 0.6f + 2 * r + 0.15f, 0), yaw), Vec3(0.4f, 0.3f, 0.6f),
           Color(0.8f, 0.15f, 0.1f));
    // Solid, unlike the pits and pools, so vehicles hit it. The size is given lengthwise in z and
    // hazard turns it: with alongX the footprint becomes 6 m in x by 2.4 m in z.
    hazard("gas trap", c, Vec3(2 * r, 0.6f + 2 * r, len), false, yaw);
}

}  // namespace tv::citybuild
