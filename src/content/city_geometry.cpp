// The city's geometry from its plan: road surfaces and markings, the blocks' grounds,
// buildings, parks, the gas station and the building site, the edge of town, and the merged
// meshes and colliders at the end.
#include <algorithm>
#include <cmath>
#include <string>

#include "content/city_builder.h"
#include "platform/environment.h"
#include "platform/physics.h"

namespace tv::citybuild {

// Has to run before the first at(): until then cols and rows are 0 and the tile lists are empty.
// Sizes round up, so a 500 m span gives 500 / 40 = 12.5, hence 13 columns. Layers get equal tile
// counts, although Collision and Props put everything in their first tile. The drawn layers carry
// a threshold 1 cm above pavement height for dropping bottom faces; the two collider layers keep a
// plain MeshBuilder.
void Batches::init(float minX, float minZ, float maxX, float maxZ) {
    x0 = minX;
    z0 = minZ;
    cols = static_cast<int>(std::ceil((maxX - minX) / kTile));
    rows = static_cast<int>(std::ceil((maxZ - minZ) / kTile));
    MeshBuilder drawn;
    drawn.hideBottomsBelow = kKerb + 0.01f;
    for (int l = 0; l < kLayers; ++l)
        tiles[l].assign(static_cast<std::size_t>(cols * rows),
                        l == Collision || l == Props ? MeshBuilder{} : drawn);
}

// Picks the merged mesh that takes geometry placed at this point. A piece goes whole into one
// tile, so long roads and big lots may hang over into the next. The reference stays good while
// building, because the lists are sized once by init and nothing here grows them.
MeshBuilder& Batches::at(Layer layer, float x, float z) {
    // One collision mesh for the whole city: the broadphase then has a single static entry
    // to test moving bodies against, where tiles (whose boxes overlap) cost more.
    if (layer == Collision || layer == Props) return tiles[layer][0];
    // 95 m from the origin gives 95 / 40 = 2.375, so column 2. Points outside the grid are clamped
    // into the border tiles, so an index out of range can't arise there. Tiles are stored row by
    // row.
    const int c = std::clamp(static_cast<int>((x - x0) / kTile), 0, cols - 1);
    const int r = std::clamp(static_cast<int>((z - z0) / kTile), 0, rows - 1);
    return tiles[layer][static_cast<std::size_t>(r * cols + c)];
}

// Adds a box that is collided with but not drawn; callers draw the visible shape themselves, often
// with slightly different bounds. `lo` has to be the lower corner on each axis.
void CityBuilder::solid(const Vec3& lo, const Vec3& hi) {
    // Merged into one triangle mesh: a thousand separate boxes cost every moving body a
    // broadphase walk through all of them each step.
    batches_.at(Batches::Collision, (lo.x + hi.x) * 0.5f, (lo.z + hi.z) * 0.5f)
        .boxMinMax(lo, hi, Color::white());
    // The merged mesh can't be taken apart again, so the box is also kept on its own, next to the
    // count.
    solids_.push_back({lo, hi});
    ++staticBoxes_;
}

// A raised block ground (pavement height) with its collider; the top drawn in `top`.
void CityBuilder::blockGround(const Rect& r, const Color& top) {
    // The collider and the drawn box share their top at kKerb, so wheels rest on what is seen. The
    // collider reaches deeper, to -0.2 against -0.05.
    solid(Vec3(r.x0, -0.2f, r.z0), Vec3(r.x1, kKerb, r.z1));
    MeshBuilder& mb = batches_.at(Batches::Opaque, r.cx(), r.cz());
    mb.boxMinMax(Vec3(r.x0, -0.05f, r.z0), Vec3(r.x1, kKerb, r.z1), top);
}

// Lays the flat pieces in order of height: asphalt at 0, markings at kMarkY, mud above the
// markings. Only the mud draws from rng_, so its count of draws affects what is built later.
void CityBuilder::buildRoadSurfaces() {
    // Junction squares.
    for (int i = 0; i < kColumns; ++i)
        for (int j = 0; j < kRows; ++j) {
            // The column's half-width is the square's extent in x and the row's its extent in z,
            // so a street crossing an avenue gives an oblong.
            const float hx = cols_[i].half(), hz = rows_[j].half();
            const Vec3 c(cols_[i].pos, 0, rows_[j].pos);
            batches_.at(Batches::Opaque, c).flat(c, 2 * hx, 2 * hz, kJunctionAsphalt);
            // Zebra crossings on every arm that exists.
            const bool arms[4] = {j > 0, j<kRows - 1, i> 0, i < kColumns - 1};
            // The index doubles as the side constant compared with kSouth and kWest below, so the
            // order of `arms` has to match those values: the two neighbours along z first, then
            // the two along x. Arms at the city's edge are skipped.
            for (int side = 0; side < 4; ++side) {
                if (!arms[side]) continue;
                const bool alongZ = side < 2;  // the arm runs along z
                const float width = alongZ ? 2 * hx : 2 * hz;
                const float sgn = (side == kSouth || side == kWest) ? -1.0f : 1.0f;
                // The crossing begins 0.6 m outside the junction square. Its stripes are 3 m long,
                // hence the centre at start + 1.5.
                const float start = (alongZ ? hz : hx) + 0.6f;
                MeshBuilder& mb = batches_.at(Batches::Opaque, c);
                // Stripes 0.6 m wide with 0.6 m gaps, the first centred 0.5 m in from the road's
                // edge. On an 8 m road u runs -3.5, -2.3, -1.1, 0.1, 1.3, 2.5: six stripes.
                for (float u = -width / 2 + 0.5f; u <= width / 2 - 0.5f; u += 1.2f) {
                    const Vec3 p = alongZ ? Vec3(c.x + u, kMarkY, c.z + sgn * (start + 1.5f))
                                          : Vec3(c.x + sgn * (start + 1.5f), kMarkY, c.z + u);
                    mb.flat(p, alongZ ? 0.6f : 3.0f, alongZ ? 3.0f : 0.6f, kMarking);
                }
                // Stop line across the incoming half.
                const float stopAt = start + 3.5f;
                // Half the road's width: the stop line covers one half, less 0.3 m at each end.
                // The signs in `sl` differ between the axes so that the line falls on the same
                // hand of an arriving driver on all four arms. With its centre at start + 3.5 and
                // 0.4 m of depth, it leaves 0.3 m clear behind the crossing.
                const float lateral = alongZ ? hx : hz;
                const Vec3 sl = alongZ ? Vec3(c.x - sgn * lateral / 2, kMarkY, c.z + sgn * stopAt)
                                       : Vec3(c.x + sgn * stopAt, kMarkY, c.z + sgn * lateral / 2);
                mb.flat(sl, alongZ ? lateral - 0.6f : 0.4f, alongZ ? 0.4f : lateral - 0.6f,
                        kMarking);
            }
        }
    // A segment runs from c0 to c1 along its own axis, with `at` as its fixed coordinate on the
    // other. Alleys are narrow segments: they get their surface and no markings.
    for (const Segment& s : segments_) {
        const float half = s.narrow ? kAlleyHalf : (s.avenue ? kAvenueHalf : kStreetHalf);
        const float len = s.c1 - s.c0;
        const float mid = (s.c0 + s.c1) * 0.5f;
        const Vec3 c = s.vertical ? Vec3(s.at, 0, mid) : Vec3(mid, 0, s.at);
        MeshBuilder& mb = batches_.at(Batches::Opaque, c);
        mb.flat(c, s.vertical ? 2 * half : len, s.vertical ? len : 2 * half,
                s.narrow ? kAlleyAsphalt : kAsphalt);
        if (s.narrow) continue;
        // Turns road coordinates (along, lateral) into world ones, so the markings below are
        // written once for both directions.
        auto at = [&](float along, float lateral, float y) {
            return s.vertical ? Vec3(s.at + lateral, y, along) : Vec3(along, y, s.at + lateral);
        };
        // Looks up the tile from the mark's own position and not the segment's, so dashes on a
        // long road land in the tiles they lie in. Length and width swap with the road's
        // direction.
        auto mark = [&](float along, float lateral, float l, float w, const Color& col) {
            const Vec3 p = at(along, lateral, kMarkY);
            batches_.at(Batches::Opaque, p).flat(p, s.vertical ? w : l, s.vertical ? l : w, col);
        };
        if (s.avenue) {
            // Double yellow in the middle, dashes between the two lanes of each way.
            mark(mid, -0.2f, len - 1, 0.15f, kYellowLine);
            mark(mid, 0.2f, len - 1, 0.15f, kYellowLine);
            // Dashes of 3 m every 9 m, hence the centre at u + 1.5. They start 6 m from one end
            // and stop at least 3 m before the other: a 40 m segment has them at 6, 15, 24 and 33,
            // the last ending at 36.
            for (float u = s.c0 + 6; u < s.c1 - 6; u += 9) {
                mark(u + 1.5f, kAvenueLaneOffset, 3, 0.15f, kMarking);
                mark(u + 1.5f, -kAvenueLaneOffset, 3, 0.15f, kMarking);
            }
            // Edge lines, 0.6 m in from the asphalt's edge. The length less 1 m leaves half a
            // metre free at either end.
            mark(mid, kAvenueHalf - 0.6f, len - 1, 0.12f, kMarking);
            mark(mid, -kAvenueHalf + 0.6f, len - 1, 0.12f, kMarking);
        } else {
            for (float u = s.c0 + 6; u < s.c1 - 6; u += 8) mark(u + 1.5f, 0, 3, 0.15f, kMarking);
            mark(mid, kStreetHalf - 0.45f, len - 1, 0.12f, kMarking);
            mark(mid, -kStreetHalf + 0.45f, len - 1, 0.12f, kMarking);
        }
    }
    // Alley mouths cross the street: fill the gap the two lanes leave there.
    for (const Alley& a : alleys_) {
        const Block& b = blocks_[static_cast<std::size_t>(a.block)];
        for (int end = 0; end < 2; ++end) {
            // A block lies between its own grid line and the next, so `end` 0 and 1 give the two
            // roads the alley opens onto: rows for an alley along z, columns otherwise.
            const GridLine& line = a.alongZ ? rows_[b.j + end] : cols_[b.i + end];
            const Vec3 c = a.alongZ ? Vec3(a.pos, 0, line.pos) : Vec3(line.pos, 0, a.pos);
            batches_.at(Batches::Opaque, c)
                .flat(c, a.alongZ ? 2 * kAlleyHalf : 2 * line.half(),
                      a.alongZ ? 2 * line.half() : 2 * kAlleyHalf, kAsphalt);
        }
    }
    // Mud across the streets under repair: a flat piece the wheels find as ground.
    for (const RoadDirt& dirt : roadDirt_) {
        const Rect& r = dirt.r;
        hazard("slow trap", Vec3(r.cx(), -0.1f, r.cz()), Vec3(r.w(), 0.14f, r.d()), false);
        MeshBuilder& mb = batches_.at(Batches::Opaque, r.cx(), r.cz());
        // Height does the layering: the mud at 0.045 covers the road markings at 0.035, and the
        // darker patches at 0.05 lie on the mud.
        mb.flat(Vec3(r.cx(), 0.045f, r.cz()), r.w(), r.d(), kDirt);
        for (int k = 0; k < 5; ++k) {
            const float x = rng_.Range(r.x0 + 1, r.x1 - 1), z = rng_.Range(r.z0 + 1, r.z1 - 1);
            mb.flat(Vec3(x, 0.05f, z), rng_.Range(0.8f, 2.0f), rng_.Range(0.8f, 2.0f),
                    shade(kDirt, 0.75f), rng_.Range(0.0f, 90.0f));
        }
        // Cones at the four corners, just on the pavement.
        for (int e = 0; e < 2; ++e) {
            // `e` picks the end of the mud and `sgn` the side of the road, half a metre outside
            // it. The cones are cylinders that taper from 0.25 to 0.02 m; they are drawn without a
            // collider.
            for (int sgn = -1; sgn <= 1; sgn += 2) {
                const Vec3 p =
                    dirt.vertical ? Vec3(r.cx() + sgn * (r.w() / 2 + 0.5f), kKerb, e ? r.z1 : r.z0)
                                  : Vec3(e ? r.x1 : r.x0, kKerb, r.cz() + sgn * (r.d() / 2 + 0.5f));
                batches_.at(Batches::Opaque, p)
                    .cylinder(glm::translate(Mat4(1), p), 0.25f, 0.02f, 0.75f, 6,
                              Color(0.95f, 0.45f, 0.1f));
            }
        }
    }
}

// Builds one block from the ground up: pavement with holes cut in it, the bays, then whatever its
// kind puts on the lot, and the street furniture last.
void CityBuilder::buildBlock(const Block& b) {
    const Rect& R = b.road;
    // Pieces of the block at pavement height: the whole block less the alley, the bays and
    // the gas station's forecourt.
    std::vector<Rect> holes;
    Rect alleyRect{};
    if (b.alley >= 0) {
        const Alley& a = alleys_[static_cast<std::size_t>(b.alley)];
        // Runs 1 m past the block at both ends, so the cut goes clean through and no sliver of
        // pavement is left across the alley's mouth.
        alleyRect = a.alongZ ? Rect{a.pos - kAlleyHalf, R.z0 - 1, a.pos + kAlleyHalf, R.z1 + 1}
                             : Rect{R.x0 - 1, a.pos - kAlleyHalf, R.x1 + 1, a.pos + kAlleyHalf};
        holes.push_back(alleyRect);
    }
    const std::vector<Rect> bays = bayRects(b);
    for (const Rect& bay : bays) holes.push_back(bay);
    Rect forecourt{};
    if (b.kind == BlockKind::GasStation) {
        const float depth = 26;
        // The 7 m side margins and the 26 m depth are repeated in buildGasStation, which draws the
        // forecourt; change both together, or the concrete and the hole in the pavement no longer
        // match. The extra metre on the road side cuts right through the kerb.
        forecourt = b.forecourt == kSouth ? Rect{R.x0 + 7, R.z0 - 1, R.x1 - 7, R.z0 + depth}
                                          : Rect{R.x0 + 7, R.z1 - depth, R.x1 - 7, R.z1 + 1};
        holes.push_back(forecourt);
    }
    std::vector<Rect> pieces{R};
    // Each hole is cut from what the earlier ones left, so a hole that crosses several pieces
    // trims them all, and holes may overlap.
    for (const Rect& h : holes) {
        std::vector<Rect> next;
        for (const Rect& p : pieces)
            for (const Rect& q : subtract(p, h)) next.push_back(q);
        pieces = std::move(next);
    }
    for (const Rect& p : pieces) blockGround(p, kPavementCol);

    // Ground of the bays, at road level.
    for (const Rect& bay : bays) {
        const Rect vis = bayDrawnRect(b, bay);
        MeshBuilder& mb = batches_.at(Batches::Opaque, vis.cx(), vis.cz());
        mb.flat(Vec3(vis.cx(), 0.0f, vis.cz()), vis.w(), vis.d(), kAsphalt);
    }
    buildBollards(b, bays);

    const Rect& lot = b.lot;
    switch (b.kind) {
        case BlockKind::Park:
            buildPark(b, lot);
            break;
        case BlockKind::GasStation:
            buildGasStation(b, lot);
            break;
        case BlockKind::Construction:
            buildConstruction(lot);
            break;
        case BlockKind::Buildings: {
            if (b.alley >= 0) {
                const Alley& a = alleys_[static_cast<std::size_t>(b.alley)];
                // Houses keep 0.6 m back from the alley's edge on both sides. An alley close to
                // the lot's border can leave one half without any area; valid() then drops it.
                const float gap = kAlleyHalf + 0.6f;
                Rect l1 = lot, l2 = lot;
                if (a.alongZ) {
                    l1.x1 = a.pos - gap;
                    l2.x0 = a.pos + gap;
                } else {
                    l1.z1 = a.pos - gap;
                    l2.z0 = a.pos + gap;
                }
                if (l1.valid()) buildBuildingsIn(l1);
                if (l2.valid()) buildBuildingsIn(l2);
            } else {
                buildBuildingsIn(lot);
            }
            break;
        }
    }
    buildStreetFurniture(b);
}

// Fills a lot with houses. It serves ordinary blocks, the two halves beside an alley, and the land
// behind the gas station's shop.
void CityBuilder::buildBuildingsIn(const Rect& lot) {
    // Cut the lot into building plots, each at most ~26 m wide, then build on the plots
    // that touch the lot's edge; inner plots stay open as yards.
    std::vector<Rect> plots{lot};
    // Each pass halves the plots that are still too long, until one pass splits nothing. At t =
    // 0.5 a 60 m lot goes to 30 + 30, then to four of 15, and the third pass ends the loop. The
    // guard is just a ceiling.
    for (int guard = 0; guard < 64; ++guard) {
        bool split = false;
        std::vector<Rect> next;
        for (const Rect& p : plots) {
            const bool wide = p.w() >= p.d();
            const float len = wide ? p.w() : p.d();
            if (len > 26) {
                // A cut falls on a side longer than 26 m, so neither part is shorter than 26 *
                // 0.38 = 9.88 m. Cutting the longer side keeps plots from turning into strips.
                const float t = rng_.Range(0.38f, 0.62f);
                Rect a = p, c = p;
                if (wide) {
                    a.x1 = c.x0 = p.x0 + p.w() * t;
                } else {
                    a.z1 = c.z0 = p.z0 + p.d() * t;
                }
                next.push_back(a);
                next.push_back(c);
                split = true;
            } else {
                next.push_back(p);
            }
        }
        plots = std::move(next);
        if (!split) break;
    }
    // Measured from the lot's centre and not from each plot, so the houses of one lot share a
    // height range.
    const float dist = glm::length(Vec3(lot.cx(), 0, lot.cz()) - downtown_);
    for (const Rect& p : plots) {
        const bool edge = p.x0 <= lot.x0 + 0.01f || p.x1 >= lot.x1 - 0.01f ||
                          p.z0 <= lot.z0 + 0.01f || p.z1 >= lot.z1 - 0.01f;
        if (!edge) {
            // A yard: a tree or two on paving.
            MeshBuilder& mb = batches_.at(Batches::Opaque, p.cx(), p.cz());
            mb.flat(Vec3(p.cx(), kKerb + 0.02f, p.cz()), p.w(), p.d(), kLotCol);
            if (p.w() > 6 && p.d() > 6) buildTree(Vec3(p.cx(), kKerb, p.cz()), 0.9f, true);
            continue;
        }
        Rect fp = p;
        // Every side moves in by its own amount, which leaves 0.8 to 2.8 m between neighbouring
        // houses.
        fp.x0 += rng_.Range(0.4f, 1.4f);
        fp.x1 -= rng_.Range(0.4f, 1.4f);
        fp.z0 += rng_.Range(0.4f, 1.4f);
        fp.z1 -= rng_.Range(0.4f, 1.4f);
        // The insets take at most 2.8 m off a side, so plots made by a cut (over 9.88 m) pass; the
        // test catches lots that were narrow from the start.
        if (fp.w() < 5 || fp.d() < 5) continue;
        // Taller towards the centre of town.
        int floors;
        if (dist < 120)
            floors = rng_.Range(6, 17);
        else if (dist < 240)
            floors = rng_.Range(3, 9);
        else
            floors = rng_.Range(2, 5);
        // About one house in eight is half as high, which breaks up the skyline: 9 floors become
        // 4, and 3 become 2 through the lower limit.
        if (rng_.value() < 0.12f) floors = std::max(2, floors / 2);
        const Color col =
            kFacades[static_cast<std::size_t>(rng_.Range(0, static_cast<int>(kFacades.size())))];
        // A pitched roof needs 3 floors or fewer and a tower 8 or more, so the two exclude each
        // other. The random draw is skipped when the floor test fails, so the sequence of draws
        // depends on the height.
        const bool pitched = floors <= 3 && rng_.value() < 0.6f;
        const bool tower = floors >= 8 && rng_.value() < 0.45f && fp.w() > 12 && fp.d() > 12;
        buildBuilding(fp, floors, col, pitched, tower);
    }
}

void CityBuilder::buildBuilding(const Rect& fp, int floors, const Color& col, bool pitched,
                                bool tower) {
    // One metre on top of the floors: 5 floors give 1 + 5 * 3.2 = 17 m.
    const float h = 1.0f + floors * kFloor;
    MeshBuilder& mb = batches_.at(Batches::Opaque, fp.cx(), fp.cz());
    MeshBuilder& glow = batches_.at(Batches::Glow, fp.cx(), fp.cz());
    mb.boxMinMax(Vec3(fp.x0, 0.05f, fp.z0), Vec3(fp.x1, h, fp.z1), col);
    // Has to be the same box as the one drawn above; a larger one would hide things that are in
    // view. The collider below starts a little lower, at road level.
    occluders_.push_back({Vec3(fp.x0, 0.05f, fp.z0), Vec3(fp.x1, h, fp.z1)});
    solid(Vec3(fp.x0, 0, fp.z0), Vec3(fp.x1, h, fp.z1));
    maxHeight_ = std::max(maxHeight_, h);

    // Window bands, floor by floor, broken by piers; some lit at night.
    auto facade = [&](const Vec3& a, const Vec3& along, float len, const Vec3& out, float top,
                      float base, int nfloors) {
        // Leaves 0.8 m at both corners and aims for bands of about 7 m. For a 20 m wall, 18.4 / 7
        // = 2.63 rounds to 3 parts, each (18.4 - 2 * 0.9) / 3 = 5.53 m wide.
        const int parts = std::max(1, static_cast<int>(std::lround((len - 1.6f) / 7.0f)));
        const float gap = 0.9f;
        const float pw = (len - 1.6f - (parts - 1) * gap) / parts;
        // Reached by walls shorter than 2.6 m, which stay blank.
        if (pw < 1.0f) return;
        for (int f = 0; f < nfloors; ++f) {
            // The ground floor has taller panes set lower: 0.7 to 2.7 m above base. The next
            // floor's run from 4.2 to 5.65 m.
            const float y0 = base + 1.0f + f * kFloor + (f == 0 ? -0.3f : 0.0f);
            const float y1 = y0 + (f == 0 ? 2.0f : 1.45f);
            if (y1 > top - 0.4f) break;
            for (int k = 0; k < parts; ++k) {
                const float u0 = 0.8f + k * (pw + gap);
                // Panes stand 4 cm off the wall and lit ones another 4 cm off the pane, so the
                // surfaces don't flicker against each other at a distance.
                const Vec3 p0 = a + along * u0 + out * 0.04f,
                           p1 = a + along * (u0 + pw) + out * 0.04f;
                const Color g = shade(kGlass, 0.9f + 0.2f * rng_.value());
                mb.quad(p0 + Vec3(0, y0, 0), p1 + Vec3(0, y0, 0), p1 + Vec3(0, y1, 0),
                        p0 + Vec3(0, y1, 0), out, g);
                // The lit pane goes in the Glow layer, which finishMeshes hangs under nightRoot_,
                // while the dark glass behind it stays in the city mesh.
                if (rng_.value() < 0.38f) {
                    const Vec3 q0 = p0 + out * 0.04f, q1 = p1 + out * 0.04f;
                    glow.quad(q0 + Vec3(0, y0, 0), q1 + Vec3(0, y0, 0), q1 + Vec3(0, y1, 0),
                              q0 + Vec3(0, y1, 0), out,
                              shade(kLitWindow, 0.75f + 0.25f * rng_.value()));
                }
            }
        }
    };
    auto facades = [&](const Rect& r, float top, float base, int nfloors) {
        // The four walls go round the house in one direction, so `out` lies on the same hand of
        // `along` for each of them. Keep that when adding a wall, as the corner order of the quads
        // follows from it.
        facade(Vec3(r.x0, 0, r.z0), Vec3(1, 0, 0), r.w(), Vec3(0, 0, -1), top, base, nfloors);
        facade(Vec3(r.x1, 0, r.z1), Vec3(-1, 0, 0), r.w(), Vec3(0, 0, 1), top, base, nfloors);
        facade(Vec3(r.x0, 0, r.z1), Vec3(0, 0, -1), r.d(), Vec3(-1, 0, 0), top, base, nfloors);
        facade(Vec3(r.x1, 0, r.z0), Vec3(0, 0, 1), r.d(), Vec3(1, 0, 0), top, base, nfloors);
    };
    facades(fp, h, 0.0f, floors);

    const Color roof = shade(col, 0.72f);
    if (pitched) {
        // The ridge follows the longer side and the slope spans the shorter. Height is 35% of the
        // span up to 4 m: a 10 m span gives 3.5 m, a 12 m span would give 4.2 and is held at 4.
        // The roof overhangs by 0.3 m all round and adds no collider or occluder.
        const bool ridgeZ = fp.d() >= fp.w();
        const float span = ridgeZ ? fp.w() : fp.d();
        const Color tile = kRoofTiles[static_cast<std::size_t>(rng_.Range(0, 3))];
        mb.wedge(placeYaw(Vec3(fp.cx(), h, fp.cz()), ridgeZ ? 0.0f : 90.0f),
                 Vec3(span + 0.6f, std::min(4.0f, span * 0.35f), (ridgeZ ? fp.d() : fp.w()) + 0.6f),
                 tile);
        return;
    }
    // Flat roof: a parapet cap and some plant on top.
    mb.boxMinMax(Vec3(fp.x0 - 0.15f, h, fp.z0 - 0.15f),
                 Vec3(fp.x1 + 0.15f, h + 0.5f, fp.z1 + 0.15f), roof);
    float top = h + 0.5f;
    if (tower) {
        // A margin of 15 to 25% on both sides: on a 20 m front the tower is 10 to 14 m wide.
        const float mx = fp.w() * rng_.Range(0.15f, 0.25f), mz = fp.d() * rng_.Range(0.15f, 0.25f);
        const Rect t{fp.x0 + mx, fp.z0 + mz, fp.x1 - mx, fp.z1 - mz};
        const int extra = rng_.Range(3, 10);
        const float th = extra * kFloor;
        const Color tc = shade(col, 1.06f);
        mb.boxMinMax(Vec3(t.x0, top, t.z0), Vec3(t.x1, top + th, t.z1), tc);
        occluders_.push_back({Vec3(t.x0, top, t.z0), Vec3(t.x1, top + th, t.z1)});
        solid(Vec3(t.x0, top, t.z0), Vec3(t.x1, top + th, t.z1));
        // `facade` puts its first band 1 m above base, less 0.3 for the ground floor. With base a
        // metre below the tower's foot, the windows start 0.3 m down inside the parapet cap, and
        // the floors above line up with the tower's own.
        facades(t, top + th, top - 1.0f, extra);
        top += th;
        mb.boxMinMax(Vec3(t.x0 - 0.1f, top, t.z0 - 0.1f),
                     Vec3(t.x1 + 0.1f, top + 0.4f, t.z1 + 0.1f), roof);
        maxHeight_ = std::max(maxHeight_, top + 0.4f);
        if (rng_.value() < 0.5f) {
            // An antenna.
            mb.cylinder(glm::translate(Mat4(1), Vec3(t.cx(), top + 0.4f, t.cz())), 0.15f, 0.05f,
                        rng_.Range(4.0f, 9.0f), 5, Color(0.7f, 0.7f, 0.72f));
        }
        return;
    }
    const int units = rng_.Range(0, 3);
    for (int k = 0; k < units; ++k) {
        const float sx = rng_.Range(1.5f, 3.5f), sz = rng_.Range(1.5f, 3.0f);
        // Needs the unit's size plus a metre on both sides. Without this test the ranges below
        // would turn inside out on a small roof.
        if (fp.w() < sx + 2 || fp.d() < sz + 2) break;
        const float x = rng_.Range(fp.x0 + 1 + sx / 2, fp.x1 - 1 - sx / 2);
        const float z = rng_.Range(fp.z0 + 1 + sz / 2, fp.z1 - 1 - sz / 2);
        mb.box(Vec3(x, h + 0.9f, z), Vec3(sx, 1.4f, sz), Color(0.62f, 0.63f, 0.64f));
    }
}

// `keepOut` ties the steps together: whatever is placed adds its footprint, and the shaft and
// trees are then tested against it. Large things therefore have to come before small ones.
void CityBuilder::buildPark(const Block& b, const Rect& lot) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, lot.cx(), lot.cz());
    mb.flat(Vec3(lot.cx(), kKerb + 0.02f, lot.cz()), lot.w(), lot.d(), kParkGrass);
    // Gravel paths across, and a ring in the middle.
    const Vec3 c(lot.cx(), kKerb, lot.cz());
    mb.flat(Vec3(c.x, kKerb + 0.04f, c.z), lot.w(), 3.0f, kGravel);
    mb.flat(Vec3(c.x, kKerb + 0.04f, c.z), 3.0f, lot.d(), kGravel);
    // The gravel is 1.5 m to either side of the centre line and the strips 2.5 m, which leaves a
    // free verge for the benches at the end.
    std::vector<Rect> keepOut{{c.x - 2.5f, lot.z0, c.x + 2.5f, lot.z1},
                              {lot.x0, c.z - 2.5f, lot.x1, c.z + 2.5f}};
    if (b.park == 1) {
        buildFountain(c);
        keepOut.push_back(Rect{c.x - 7, c.z - 7, c.x + 7, c.z + 7});
        mb.cylinder(glm::translate(Mat4(1), Vec3(c.x, kKerb, c.z)), 8.5f, 8.5f, 0.05f, 16, kGravel);
    }
    // Quarters of the park: a pool in one, a dirt patch in another, trees elsewhere.
    const Rect quarters[4] = {{lot.x0, lot.z0, c.x - 1.5f, c.z - 1.5f},
                              {c.x + 1.5f, lot.z0, lot.x1, c.z - 1.5f},
                              {lot.x0, c.z + 1.5f, c.x - 1.5f, lot.z1},
                              {c.x + 1.5f, c.z + 1.5f, lot.x1, lot.z1}};
    const int poolQ = b.park != 1 ? rng_.Range(0, 4) : -1;
    // Steps 1 to 3 quarters on from the pool, so the two can't share one: pool 2 gives 3, 0 or 1.
    // In a park with a fountain poolQ is -1 and the result is 0, 1 or 2.
    const int dirtQ = (poolQ + 1 + rng_.Range(0, 3)) % 4;
    for (int q = 0; q < 4; ++q) {
        const Rect& Q = quarters[q];
        if (q == poolQ) {
            // Up to 18 by 12 m, keeping 4 m to the quarter's edges: a quarter 30 m wide gets the
            // full 18, one of 20 m gets 12.
            const Rect pool{
                Q.cx() - std::min(9.0f, Q.w() / 2 - 4), Q.cz() - std::min(6.0f, Q.d() / 2 - 4),
                Q.cx() + std::min(9.0f, Q.w() / 2 - 4), Q.cz() + std::min(6.0f, Q.d() / 2 - 4)};
            buildPool(pool);
            keepOut.push_back(pool.grown(2));
        } else if (q == dirtQ) {
            const Rect d{Q.cx() - 6, Q.cz() - 5, Q.cx() + 6, Q.cz() + 5};
            hazard("slow trap", Vec3(d.cx(), kKerb - 0.1f, d.cz()), Vec3(d.w(), 0.14f, d.d()),
                   false);
            mb.flat(Vec3(d.cx(), kKerb + 0.05f, d.cz()), d.w(), d.d(), kDirt);
            keepOut.push_back(d.grown(1));
        }
    }
    // An open pipe in the grass by one path: the park's trap for the careless.
    {
        // Two quarters on from the dirt, or three if the pool is there, so neither is hit: with
        // the pool in 3 and dirt in 1, 1 + 2 = 3 is taken and the shaft goes to 0.
        const int q = (dirtQ + 2) % 4 == poolQ ? (dirtQ + 3) % 4 : (dirtQ + 2) % 4;
        const Rect& Q = quarters[q];
        const Vec3 p(Q.cx(), kKerb, Q.cz());
        // In a small park the quarter's middle can lie too close to a path or the fountain; the
        // shaft is then left out, not moved.
        bool clear = true;
        for (const Rect& k : keepOut)
            if (distanceToRect(k, p.x, p.z) < 2) clear = false;
        if (clear) {
            buildPipeShaft(p);
            keepOut.push_back(Rect{p.x - 2, p.z - 2, p.x + 2, p.z + 2});
        }
    }
    // Trees, away from paths and the rest.
    for (int k = 0; k < 40; ++k) {
        const float x = rng_.Range(lot.x0 + 2.5f, lot.x1 - 2.5f);
        const float z = rng_.Range(lot.z0 + 2.5f, lot.z1 - 2.5f);
        bool ok = true;
        for (const Rect& r : keepOut)
            if (distanceToRect(r, x, z) < 1.5f) ok = false;
        if (!ok) continue;
        keepOut.push_back(Rect{x - 2.5f, z - 2.5f, x + 2.5f, z + 2.5f});
        buildTree(Vec3(x, kKerb, z), rng_.Range(0.9f, 1.3f), true);
    }
    // Benches along the paths.
    for (int s = -1; s <= 1; s += 2) {
        mb.box(Vec3(c.x + s * 10, kKerb + 0.45f, c.z + 2.2f), Vec3(2.0f, 0.15f, 0.6f),
               Color(0.5f, 0.33f, 0.2f));
        mb.box(Vec3(c.x + 2.2f, kKerb + 0.45f, c.z + s * 10), Vec3(0.6f, 0.15f, 2.0f),
               Color(0.5f, 0.33f, 0.2f));
    }
}

// Works in distances from the road edge `front`, multiplied by `s`, so one layout serves stations
// open to either side. In order inwards: pumps under the canopy, tanks, shop, then houses if there
// is room.
void CityBuilder::buildGasStation(const Block& b, const Rect& lot) {
    const Rect& R = b.road;
    const bool south = b.forecourt == kSouth;
    const float front = south ? R.z0 : R.z1;  // road edge the forecourt opens to
    const float s = south ? 1.0f : -1.0f;     // into the block
    const float x0 = R.x0 + 7, x1 = R.x1 - 7;
    const float depth = 26;
    MeshBuilder& mb = batches_.at(Batches::Opaque, (x0 + x1) / 2, front + s * depth / 2);
    // Forecourt concrete at road level.
    mb.flat(Vec3((x0 + x1) / 2, 0.01f, front + s * depth / 2), x1 - x0, depth,
            Color(0.7f, 0.7f, 0.68f));
    // Canopy on four pillars over three pump islands.
    const float cz = front + s * 11;
    const float cx = (x0 + x1) / 2;
    // The canopy keeps 3 m from the forecourt's sides and is at most 30 m wide: a 30 m forecourt
    // gives 12 m to each side of the middle.
    const float halfW = std::min(15.0f, (x1 - x0) / 2 - 3);
    for (int px = -1; px <= 1; px += 2)
        for (int pz = -1; pz <= 1; pz += 2) {
            const Vec3 p(cx + px * (halfW - 1), 0, cz + pz * 4.5f);
            mb.box(p + Vec3(0, 2.6f, 0), Vec3(0.5f, 5.2f, 0.5f), Color(0.85f, 0.85f, 0.85f));
            solid(p - Vec3(0.25f, 0, 0.25f), p + Vec3(0.25f, 5.2f, 0.25f));
        }
    mb.box(Vec3(cx, 5.45f, cz), Vec3(2 * halfW + 1, 0.5f, 12), Color(0.92f, 0.92f, 0.9f));
    // The red band is 5 cm larger than the roof slab it overlaps, so their side faces don't
    // coincide.
    mb.box(Vec3(cx, 5.2f, cz), Vec3(2 * halfW + 1.05f, 0.2f, 12.05f), Color(0.85f, 0.15f, 0.12f));
    batches_.at(Batches::Glow, cx, cz)
        .flat(Vec3(cx, 5.08f, cz), 2 * halfW - 2, 10, Color(0.95f, 0.95f, 0.85f));
    for (int k = -1; k <= 1; ++k) {
        const Vec3 island(cx + k * (halfW * 0.6f), 0, cz);
        mb.box(island + Vec3(0, 0.1f, 0), Vec3(1.4f, 0.2f, 6.5f), Color(0.8f, 0.78f, 0.72f));
        for (int p = -1; p <= 1; p += 2) {
            const Vec3 pump = island + Vec3(0, 0.2f, p * 1.6f);
            mb.box(pump + Vec3(0, 0.8f, 0), Vec3(0.8f, 1.6f, 0.6f), Color(0.85f, 0.15f, 0.12f));
            mb.box(pump + Vec3(0, 1.75f, 0), Vec3(0.85f, 0.3f, 0.65f), Color(0.95f, 0.95f, 0.95f));
            hazard("fuel trap", pump, Vec3(0.8f, 1.9f, 0.6f), false);
        }
    }
    // The shop behind, with the tanks beside it.
    const float backZ0 = front + s * depth;
    // `s` can't be used for the corners here: a Rect wants its smaller z first, so the two
    // directions are spelled out. The shop is 18 by 10 m and starts 1 m behind the forecourt.
    const Rect shop = south ? Rect{cx - 9, backZ0 + 1, cx + 9, backZ0 + 11}
                            : Rect{cx - 9, backZ0 - 11, cx + 9, backZ0 - 1};
    mb.boxMinMax(Vec3(shop.x0, 0.05f, shop.z0), Vec3(shop.x1, 4.2f, shop.z1),
                 Color(0.93f, 0.92f, 0.88f));
    mb.boxMinMax(Vec3(shop.x0 - 0.3f, 4.2f, shop.z0 - 0.3f),
                 Vec3(shop.x1 + 0.3f, 4.7f, shop.z1 + 0.3f), Color(0.85f, 0.15f, 0.12f));
    const float glassZ = south ? shop.z0 - 0.04f : shop.z1 + 0.04f;
    mb.quad(Vec3(shop.x0 + 1, 0.3f, glassZ), Vec3(shop.x1 - 1, 0.3f, glassZ),
            Vec3(shop.x1 - 1, 3.0f, glassZ), Vec3(shop.x0 + 1, 3.0f, glassZ), Vec3(0, 0, -s),
            kGlass);
    batches_.at(Batches::Glow, cx, glassZ)
        .quad(Vec3(shop.x0 + 1, 0.3f, glassZ - s * 0.03f),
              Vec3(shop.x1 - 1, 0.3f, glassZ - s * 0.03f),
              Vec3(shop.x1 - 1, 3.0f, glassZ - s * 0.03f),
              Vec3(shop.x0 + 1, 3.0f, glassZ - s * 0.03f), Vec3(0, 0, -s), kLitWindow);
    solid(Vec3(shop.x0, 0, shop.z0), Vec3(shop.x1, 4.7f, shop.z1));
    // Tanks in the forecourt's back corners, open to the cars.
    buildGasTank(Vec3(x0 + 4.5f, 0, backZ0 - s * 4.0f), false);
    buildGasTank(Vec3(x1 - 4.5f, 0, backZ0 - s * 4.0f), false);
    // Price sign at the corner.
    const Vec3 sign(x1 - 1.5f, 0, front + s * 2);
    mb.box(sign + Vec3(0, 3.0f, 0), Vec3(0.3f, 6.0f, 0.3f), kPole);
    mb.box(sign + Vec3(0, 5.6f, 0), Vec3(0.3f, 2.0f, 2.4f), Color(0.85f, 0.15f, 0.12f));
    solid(sign - Vec3(0.2f, 0, 0.2f), sign + Vec3(0.2f, 6.0f, 0.2f));
    // Behind the shop: ordinary buildings on the rest of the block.
    Rect rest = lot;
    // Starts 3 m behind the shop but stays inside the lot. Unless more than 8 m of depth is left,
    // nothing is built.
    if (south)
        rest.z0 = std::max(lot.z0, shop.z1 + 3);
    else
        rest.z1 = std::min(lot.z1, shop.z0 - 3);
    if (rest.valid() && rest.d() > 8) buildBuildingsIn(rest);
}

// Things stand at fixed distances from the lot's corners and are not tested against each other, so
// a change to one position has to be checked against its neighbours.
void CityBuilder::buildConstruction(const Rect& lot) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, lot.cx(), lot.cz());
    // The whole yard is mud.
    hazard("slow trap", Vec3(lot.cx(), kKerb - 0.1f, lot.cz()), Vec3(lot.w(), 0.14f, lot.d()),
           false);
    mb.flat(Vec3(lot.cx(), kKerb + 0.05f, lot.cz()), lot.w(), lot.d(), kDirt);
    for (int k = 0; k < 10; ++k)
        mb.flat(Vec3(rng_.Range(lot.x0 + 3, lot.x1 - 3), kKerb + 0.06f,
                     rng_.Range(lot.z0 + 3, lot.z1 - 3)),
                rng_.Range(2.0f, 5.0f), rng_.Range(2.0f, 5.0f), shade(kDirt, 0.8f),
                rng_.Range(0.0f, 90.0f));
    // Frame of a building going up, in the back half.
    const Rect frame{lot.cx() + 2, lot.z0 + 6, lot.x1 - 5, lot.z1 - 6};
    // The frame takes half the lot less 7 m, so it needs a lot more than 34 m wide. The crane
    // depends on the frame and goes with it.
    if (frame.valid() && frame.w() > 10) {
        const Color concrete(0.68f, 0.67f, 0.64f);
        for (int f = 0; f < 4; ++f) {
            const float y = f * kFloor;
            mb.boxMinMax(Vec3(frame.x0, y + kKerb, frame.z0),
                         Vec3(frame.x1, y + kKerb + 0.3f, frame.z1), concrete);
            // Steps of a third give 4 by 4 columns; the added centimetre keeps rounding from
            // losing the last row. A column starts on its slab and ends at the top of the next
            // one.
            for (float x = frame.x0; x <= frame.x1 + 0.01f; x += frame.w() / 3)
                for (float z = frame.z0; z <= frame.z1 + 0.01f; z += frame.d() / 3)
                    mb.box(Vec3(x, y + kKerb + 1.9f, z), Vec3(0.45f, kFloor, 0.45f), concrete);
        }
        // One box round the whole frame: vehicles can't drive in between the columns.
        solid(Vec3(frame.x0 - 0.3f, 0, frame.z0 - 0.3f),
              Vec3(frame.x1 + 0.3f, 4 * kFloor + 0.5f, frame.z1 + 0.3f));
        // A tower crane beside it.
        const Vec3 crane(frame.x0 - 3, kKerb, frame.cz());
        const Color yellow(0.95f, 0.75f, 0.1f);
        mb.box(crane + Vec3(0, 17.5f, 0), Vec3(1.4f, 35, 1.4f), yellow);
        mb.box(crane + Vec3(-6, 35.5f, 0), Vec3(34, 1.0f, 1.0f), yellow);
        mb.box(crane + Vec3(8, 34.2f, 0), Vec3(3, 2.0f, 2.0f), Color(0.5f, 0.5f, 0.5f));
        mb.box(crane + Vec3(0, 36.5f, 0), Vec3(1.8f, 2.0f, 1.8f), Color(0.3f, 0.3f, 0.32f));
        // The mast stands on the pavement, so kKerb is taken off to bring the collider down to
        // road level.
        solid(crane - Vec3(0.8f, kKerb, 0.8f), crane + Vec3(0.8f, 35, 0.8f));
        // The crane's top is at 37.65 m, rounded up here.
        maxHeight_ = std::max(maxHeight_, 38.0f);
    }
    // Pipes waiting to go in, open shafts where they will, gas for the site.
    const float fx = lot.x0 + 6, fz = lot.cz();
    for (int k = 0; k < 3; ++k) {
        // Two pipes lie side by side, 3 m apart, and the third (k = 2) rests 1.5 m higher, midway
        // between them.
        const Vec3 p(fx + 1.5f, kKerb + 0.8f + (k == 2 ? 1.5f : 0.0f),
                     fz - 6 + (k == 2 ? 1.5f : k * 3.0f));
        // The turn about z lays the upright cylinder along +x, so starting 3 m back centres the 6
        // m pipe on p.
        Mat4 m = glm::translate(Mat4(1), p - Vec3(3, 0, 0)) *
                 glm::mat4_cast(glm::angleAxis(glm::radians(-90.0f), Vec3(0, 0, 1)));
        mb.cylinder(m, 0.8f, 0.8f, 6, 10, Color(0.62f, 0.62f, 0.6f));
    }
    // A single box covers the whole stack with a little to spare, so nothing can get caught
    // between the pipes.
    solid(Vec3(fx - 1.6f, 0, fz - 7), Vec3(fx + 4.6f, kKerb + 3.2f, fz - 1 + 0.5f));
    buildPipeShaft(Vec3(lot.x0 + 5, kKerb, lot.z0 + 5));
    buildPipeShaft(Vec3(lot.x0 + 12, kKerb, lot.z1 - 6));
    buildPipeShaft(Vec3(lot.cx() - 4, kKerb, lot.z0 + 4));
    buildGasTank(Vec3(lot.x0 + 5, kKerb, lot.z1 - 18), true);
    // A site cabin.
    mb.boxMinMax(Vec3(lot.x0 + 14, kKerb, lot.z0 + 9),
                 Vec3(lot.x0 + 20, kKerb + 2.6f, lot.z0 + 11.5f), Color(0.2f, 0.45f, 0.7f));
    solid(Vec3(lot.x0 + 14, 0, lot.z0 + 9), Vec3(lot.x0 + 20, kKerb + 2.6f, lot.z0 + 11.5f));
}

// Closes the city off: pavement and grass outside the ring road, a wall with a collider, and
// scenery beyond it that is only looked at.
void CityBuilder::buildBorder() {
    const float x0 = kCityMinX, x1 = kCityMaxX, z0 = kCityMinZ, z1 = kCityMaxZ;
    const float rx0 = cols_.front().pos - kStreetHalf, rx1 = cols_.back().pos + kStreetHalf;
    const float rz0 = rows_.front().pos - kStreetHalf, rz1 = rows_.back().pos + kStreetHalf;
    // Outer pavement and verge between the ring road and the wall.
    // Each strip with the side that meets the road: the pavement there, grass behind it.
    const Rect strips[4] = {
        {x0, z0, x1, rz0}, {x0, rz1, x1, z1}, {x0, rz0, rx0, rz1}, {rx1, rz0, x1, rz1}};
    // In the order of `strips`: the strip at the low z end has the road on its north, and so on.
    // The first two strips take the corners, so the side ones run just between them and nothing
    // overlaps.
    const int roadSide[4] = {kNorth, kSouth, kEast, kWest};
    for (int k = 0; k < 4; ++k) {
        const Rect& s = strips[k];
        blockGround(s, kPavementCol);
        Rect grass = s;
        if (roadSide[k] == kNorth) grass.z1 -= kPavement;
        if (roadSide[k] == kSouth) grass.z0 += kPavement;
        if (roadSide[k] == kEast) grass.x1 -= kPavement;
        if (roadSide[k] == kWest) grass.x0 += kPavement;
        if (grass.valid())
            batches_.at(Batches::Opaque, grass.cx(), grass.cz())
                .flat(Vec3(grass.cx(), kKerb + 0.02f, grass.cz()), grass.w(), grass.d(), kGrass);
    }
    // A wall round the city so no one drives off the map.
    const Color wall(0.62f, 0.58f, 0.52f);
    const float t = 0.8f, h = 2.4f;
    // The first two walls run on by their thickness at both ends and the others fit between them,
    // which closes the corners.
    const Rect walls[4] = {{x0 - t, z0 - t, x1 + t, z0},
                           {x0 - t, z1, x1 + t, z1 + t},
                           {x0 - t, z0, x0, z1},
                           {x1, z0, x1 + t, z1}};
    for (const Rect& w : walls) {
        solid(Vec3(w.x0, -0.2f, w.z0), Vec3(w.x1, h, w.z1));
        // The collider is one box per wall, but the drawn wall is cut into 60 m pieces so that
        // each goes to a nearby tile. A 500 m wall makes nine, the last 20 m long.
        for (float u = 0; u < std::max(w.w(), w.d()); u += 60) {
            const bool alongX = w.w() > w.d();
            const float len = std::min(60.0f, std::max(w.w(), w.d()) - u);
            const Rect piece = alongX ? Rect{w.x0 + u, w.z0, w.x0 + u + len, w.z1}
                                      : Rect{w.x0, w.z0 + u, w.x1, w.z0 + u + len};
            batches_.at(Batches::Opaque, piece.cx(), piece.cz())
                .boxMinMax(Vec3(piece.x0, 0, piece.z0), Vec3(piece.x1, h, piece.z1), wall);
        }
    }
    // Trees along the inside of the wall, and low houses and hills beyond it (for the view).
    for (float x = x0 + 6; x < x1 - 4; x += 11) {
        buildTree(Vec3(x + rng_.Range(-2.0f, 2.0f), kKerb, z0 + 6), rng_.Range(0.8f, 1.1f), true);
        buildTree(Vec3(x + rng_.Range(-2.0f, 2.0f), kKerb, z1 - 6), rng_.Range(0.8f, 1.1f), true);
    }
    // Starts 14 m in, as the rows along x already plant the corners. With a step of 11 m and
    // shifts of up to 2 m, neighbours in a row stay at least 7 m apart.
    for (float z = z0 + 14; z < z1 - 12; z += 11) {
        buildTree(Vec3(x0 + 6, kKerb, z + rng_.Range(-2.0f, 2.0f)), rng_.Range(0.8f, 1.1f), true);
        buildTree(Vec3(x1 - 6, kKerb, z + rng_.Range(-2.0f, 2.0f)), rng_.Range(0.8f, 1.1f), true);
    }
    const Rect outer{x0 - kGroundMargin, z0 - kGroundMargin, x1 + kGroundMargin,
                     z1 + kGroundMargin};
    for (int k = 0; k < 140; ++k) {
        const float x = rng_.Range(outer.x0 + 10, outer.x1 - 10);
        const float z = rng_.Range(outer.z0 + 10, outer.z1 - 10);
        // Skips points in the city or within 12 m of it. A house reaches at most 9.25 m from its
        // centre, roof included, so it can't touch the wall.
        if (x > x0 - 12 && x < x1 + 12 && z > z0 - 12 && z < z1 + 12) continue;
        if (rng_.value() < 0.55f) {
            buildTree(Vec3(x, 0, z), rng_.Range(1.0f, 1.8f), false);
        } else {
            const float w = rng_.Range(8.0f, 18.0f), d = rng_.Range(8.0f, 16.0f);
            const int floors = rng_.Range(1, 4);
            const Color col = kFacades[static_cast<std::size_t>(
                rng_.Range(0, static_cast<int>(kFacades.size())))];
            MeshBuilder& mb = batches_.at(Batches::Opaque, x, z);
            const float hh = 1 + floors * kFloor;
            // Beyond the wall there is no collider and no occluder, just the drawn box and its
            // roof.
            mb.boxMinMax(Vec3(x - w / 2, -0.1f, z - d / 2), Vec3(x + w / 2, hh, z + d / 2), col);
            mb.wedge(placeYaw(Vec3(x, hh, z), 90), Vec3(d + 0.5f, 3, w + 0.5f),
                     kRoofTiles[static_cast<std::size_t>(rng_.Range(0, 3))]);
        }
    }
}

// Turns the collected geometry into scene objects. It has to run after everything that adds to the
// batches, and needs root_ and nightRoot_ in place.
void CityBuilder::finishMeshes() {
    // Moves the list out, so a house built after this point would have no occluder.
    root_->AddComponent<Occluders>()->boxes = std::move(occluders_);
    auto makeMaterial = [](const char* name, bool transparent, bool unlit) {
        auto m = std::make_shared<Material>();
        m->name = name;
        m->color = Color::white();
        m->transparent = transparent;
        m->unlit = unlit;
        return m;
    };
    // Indexed by layer, like `names`, so both have to follow the enum's order. The two collider
    // layers have no material because they get no Renderer.
    const MaterialPtr mats[Batches::kLayers] = {
        makeMaterial("City", false, false), makeMaterial("City Water", true, false),
        makeMaterial("City Night Glow", false, true), nullptr, nullptr};
    const char* names[Batches::kLayers] = {"City Mesh", "City Water", "City Glow", "City Collision",
                                           "City Props"};
    for (int layer = 0; layer < Batches::kLayers; ++layer) {
        Transform* parent = layer == Batches::Glow ? &nightRoot_->transform() : &root_->transform();
        for (std::size_t t = 0; t < batches_.tiles[layer].size(); ++t) {
            MeshBuilder& mb = batches_.tiles[layer][t];
            // Also skips the unused tiles of Collision and Props, which fill just their first, so
            // each of them ends up as at most one object.
            if (mb.empty()) continue;
            const std::string name = std::string(names[layer]) + " " + std::to_string(t);
            GameObject* go = scene_.CreateGameObject(name, parent);
            if (layer == Batches::Collision || layer == Batches::Props) {
                auto* mc = go->AddComponent<MeshCollider>();
                mc->setSharedMesh(mb.build(name));
                // Round and slippery: a vehicle that clips a post slides off it. The camera
                // looks past them.
                if (layer == Batches::Props) {
                    go->setLayer(kCityPropsLayer);
                    mc->setFriction(kPropFriction);
                    mc->setBounciness(kPropBounce);
                }
                ++city_.staticColliders;
                continue;
            }
            city_.triangles += static_cast<int>(mb.triangleCount());
            auto* r = go->AddComponent<Renderer>();
            r->mesh = mb.build(name);
            // Water and the night glow cast no shadow.
            r->castShadows = layer == Batches::Opaque;
            r->setSharedMaterial(mats[layer]);
        }
    }
}

}  // namespace tv::citybuild
