// The OpenGL renderer, drawn off-screen (EGL surfaceless) and read back, and the capture tool.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <ctime>
#include <functional>
#include <regex>
#include <set>

#include "app/demo_scene.h"
#include "content/level.h"
#include "gameplay/VehsMonitor.h"
#include "platform/android_bridge.h"
#include "platform/backends/sdl_gl/egl_context.h"
#include "platform/backends/sdl_gl/gl_renderer.h"
#include "platform/backends/sdl_gl/window.h"
#include "platform/environment.h"
#include "platform/primitives.h"
#include "platform/random.h"
#include "platform/render_backend.h"
#include "platform/trail.h"
#include "platform/ui.h"
#include "platform/ui_input.h"
#include "services/ScreenshotTaker.h"
#include "services/androidToast.h"
#include "shell/GameMonitor.h"
#include "shell/WorldMonitor.h"
#include "shell/minimapCamera.h"
#include "test_support.h"

using namespace tv;

namespace {

// The shared EGL context, made on the first call and kept for the whole process. The statics are
// initialised once, so a failed creation is not tried again and its message is there for later
// callers. err comes first because create writes into it. Returns null on failure; the caller does
// not own the pointer.
gl::EglContext* glContext(std::string* why = nullptr) {
    static std::string err;
    static std::unique_ptr<gl::EglContext> ctx = gl::EglContext::create(&err);
    if (why) *why = err;
    return ctx.get();
}

class Render : public ::testing::Test {
  protected:
    // Makes the shared context current before each test, whatever ran before it. GTEST_SKIP leaves
    // SetUp, and gtest then does not run the test's body.
    void SetUp() override {
        std::string why;
        if (!glContext(&why)) GTEST_SKIP() << "no EGL on this machine: " << why;
        ASSERT_TRUE(glContext()->makeCurrent());
    }
};

// A world with the GL renderer installed, drawing w x h pictures at the top quality level.
struct GlWorld : tvtest::World {
    std::unique_ptr<gl::GlRenderer> renderer;
    UiInput* ui = nullptr;
    int w, h;
    // The screen gets the same size as the pictures, and the top quality level is the last index,
    // count() - 1.
    explicit GlWorld(int width = 320, int height = 180) : w(width), h(height) {
        platform.screen.SetResolution(w, h, false);
        platform.quality.SetQualityLevel(platform.quality.count() - 1);
        renderer = std::make_unique<gl::GlRenderer>(platform);
        // The system gets a raw pointer; this struct stays the renderer's owner.
        scene->emplaceSystem<RenderSystem>(renderer.get());
        ui = scene->emplaceSystem<UiInput>();
    }
    // The scene's RenderSystem points at the renderer, so the scene has to go first. Left to the
    // default order, the renderer, a member of the derived struct, would be destroyed before the
    // scene in the base.
    ~GlWorld() {
        scene.reset();
        renderer.reset();
    }
    // Steps the scene in sixtieths of a second and updates the renderer after each step, so
    // step(90) is a second and a half. Nothing is drawn here.
    void step(int frames) {
        for (int i = 0; i < frames; ++i) {
            scene->step(1.0f / 60.0f);
            renderer->update(*scene);
        }
    }
    // Draws the present moment without advancing time, so two calls in a row differ only by what
    // was changed in between. It also refreshes renderer->stats(), which tests read afterwards. A
    // failed draw fails the test but still returns the image.
    RgbImage picture() {
        RgbImage img;
        EXPECT_TRUE(renderer->drawToImage(*scene, w, h, img, ui));
        return img;
    }
    // euler is in degrees and a positive x tilts the view down: {90, 0, 0} looks straight at the
    // ground.
    GameObject* camera(const Vec3& pos, const Vec3& euler = Vec3(0)) {
        GameObject* g = scene->CreateGameObject("Main Camera");
        g->setTag("MainCamera");
        g->transform().setPosition(pos);
        g->transform().setEulerAngles(euler);
        g->AddComponent<Camera>();
        return g;
    }
    // pos is the centre and size the edge lengths, so a ground box at y -0.5 with height 1 has its
    // top at y 0. An unlit box shows its plain colour, which lets tests compare pixels without
    // working out the light.
    Renderer* cube(const Vec3& pos, const Vec3& size, const Color& c, bool unlit = false) {
        GameObject* g = scene->CreateGameObject("cube");
        g->transform().setPosition(pos);
        g->transform().setLocalScale(size);
        auto* r = g->AddComponent<Renderer>();
        r->mesh = primitives::cube();
        r->material().color = c;
        r->material().unlit = unlit;
        return r;
    }
};

// Row 0 is the top of the picture. Bytes become 0 to 1, and x and y are not clamped here, so
// callers keep them inside the image.
Vec3 rgbAt(const RgbImage& im, int x, int y) {
    const std::uint8_t* p = im.at(x, y);
    return Vec3(p[0], p[1], p[2]) / 255.0f;
}
// The weights add up to 1: white gives 1, pure green 0.59 and pure blue 0.11, so a saturated blue
// pixel counts as dark.
float lum(const Vec3& c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}
Vec3 rgb(const Color& c) {
    return {c.r, c.g, c.b};
}
// Tests the channels one by one, so lo must not exceed hi in any of them; callers get such pairs
// from glm::min and glm::max or from litRange.
bool within(const Vec3& c, const Vec3& lo, const Vec3& hi, float tol) {
    for (int k = 0; k < 3; ++k)
        if (c[k] < lo[k] - tol || c[k] > hi[k] + tol) return false;
    return true;
}

// Share of a pixel row that passes `pred`.
template <class F>
float rowShare(const RgbImage& im, int y, F pred) {
    // pred's true or false adds 1 or 0, so the result runs from 0 for no match to 1 for a full
    // row.
    int n = 0;
    for (int x = 0; x < im.width; ++x) n += pred(rgbAt(im, x, y));
    return float(n) / float(im.width);
}

// Pixels of a canvas rectangle that pass `pred`.
template <class F>
int countInCanvasRect(const RgbImage& im, const CanvasMapping& m, Vec2 center, Vec2 size, F pred) {
    // Canvas y points up while pixel rows run down. a is therefore the top left corner, (-x, +y),
    // and b the bottom right, which makes the loops below run forwards.
    Vec2 a = m.toPixels(center + Vec2(-size.x, size.y) * 0.5f),
         b = m.toPixels(center + Vec2(size.x, -size.y) * 0.5f);
    int n = 0;
    // Clipping to the picture means that a rectangle partly outside it counts just its visible
    // part.
    for (int y = std::max(0, int(a.y)); y < std::min(im.height, int(b.y)); ++y)
        for (int x = std::max(0, int(a.x)); x < std::min(im.width, int(b.x)); ++x)
            n += pred(rgbAt(im, x, y));
    return n;
}

// What a flat, upward-facing surface of this colour looks like: fully shadowed to fully lit.
std::pair<Vec3, Vec3> litRange(const Scene& s, const Color& base) {
    EnvironmentSettings env = Environment::current(s);
    Vec3 sunDir = env.sunDir, sun = rgb(env.sunColor) * env.sunIntensity;
    // The environment's sun stands unless an enabled directional light brighter than 0 replaces
    // it; of equally bright lights the first found is kept.
    float best = 0;
    for (auto* l : s.FindObjectsOfType<Light>())
        if (l->type == Light::Type::Directional && l->isActiveAndEnabled() && l->intensity > best) {
            best = l->intensity;
            sunDir = l->transform().forward();
            sun = rgb(l->color) * l->intensity;
        }
    Vec3 amb = rgb(env.ambient), b = rgb(base);
    // The light direction points away from the sun, so -y is the cosine on an upward face: 1 for a
    // sun straight above, and 0, by the clamp, for one below the horizon.
    float ndl = std::max(0.0f, -sunDir.y);
    // Ambient light alone gives the shadowed end, ambient plus sun the lit end, capped at 1. A
    // base of 0.5 with ambient 0.3 and a full sun overhead gives 0.15 to 0.65.
    return {b * amb, glm::min(Vec3(1), b * (amb + sun * ndl))};
}

// Runs each variant for a second and a half and checks broad features of its picture: contrast,
// sky, ground and label. The checks use shares and colour ranges, not exact pixels, because the
// scene is moving.
TEST_F(Render, DemoVariantsShowSkyGroundAndTheirLabels) {
    struct Case {
        demo::Variant variant;
        const char* name;
        bool skyAtTop;
        Vec2 labelCenter, labelSize;  // a yellow label of the variant's UI
        float groundShare;            // of the bottom row; clouds drift over the top-down one
    } cases[] = {
        {demo::Variant::Menu, "menu", true, {0, 255}, {800, 120}, 0.4f},
        {demo::Variant::Run, "run", true, {0, 312}, {240, 72}, 0.4f},
        {demo::Variant::Night, "night", true, {0, 312}, {240, 72}, 0.4f},
        {demo::Variant::TopDown, "topdown", false, {0, 312}, {240, 72}, 0.25f},
    };
    const Color grass{0.32f, 0.48f, 0.26f}, asphalt{0.24f, 0.24f, 0.26f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlWorld w(640, 360);
        demo::build(*w.scene, demo::DemoOptions{c.variant});
        w.step(90);
        RgbImage im = w.picture();
        ASSERT_EQ(im.width, 640);

        // Not blank: many colours and real contrast.
        double sum = 0, sum2 = 0;
        std::set<std::uint32_t> colours;
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                float l = lum(rgbAt(im, x, y));
                sum += l;
                sum2 += l * l;
                auto* p = im.at(x, y);
                colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
            }
        // The standard deviation of luminance from the running sums, the root of mean square minus
        // squared mean. A picture of one flat colour gives 0.
        double n = double(im.width) * im.height, mean = sum / n;
        EXPECT_GT(std::sqrt(sum2 / n - mean * mean), 0.04);
        EXPECT_GT(colours.size(), 300u);

        EnvironmentSettings env = Environment::current(*w.scene);
        // A sky pixel can lie anywhere between the sky and fog colours. Taking the minimum and
        // maximum by channel keeps the range valid when one colour is redder and the other bluer.
        Vec3 skyLo = glm::min(rgb(env.skyColor), rgb(env.fogColor)),
             skyHi = glm::max(rgb(env.skyColor), rgb(env.fogColor));
        float skyTop = rowShare(im, 1, [&](Vec3 p) { return within(p, skyLo, skyHi, 0.06f); });
        if (c.skyAtTop) {
            EXPECT_GT(skyTop, 0.25f) << "the top row shows the sky";
        }

        auto [gLo, gHi] = litRange(*w.scene, grass);
        auto [aLo, aHi] = litRange(*w.scene, asphalt);
        // A pixel counts if it fits either surface between full shadow and full light, so shadows
        // falling on the bottom row do no harm.
        float ground = rowShare(im, im.height - 2, [&](Vec3 p) {
            return within(p, gLo, gHi, 0.05f) || within(p, aLo, aHi, 0.05f);
        });
        EXPECT_GT(ground, c.groundShare) << "the bottom row shows lit grass or road";

        // Label places are in canvas units; the renderer's mapping for this image size turns them
        // into pixels. Yellow here means strong red and green with little blue.
        int yellow = countInCanvasRect(
            im, w.renderer->mapping(im.width, im.height), c.labelCenter, c.labelSize,
            [](Vec3 p) { return p.r > 0.8f && p.g > 0.6f && p.b < 0.35f; });
        EXPECT_GT(yellow, 150) << "the yellow label is drawn";
    }
}

// Puts a red box to the right and a blue one to the left and compares the mean column of each
// colour, so a mirrored picture fails. Then it wraps a box around the camera to check face
// culling.
TEST_F(Render, PictureKeepsPlusXOnTheRightAndShowsOnlyOuterFaces) {
    GlWorld w(160, 90);
    w.camera({0, 0, 0});
    w.cube({3, 0, 10}, Vec3(2), Color::red(), true);
    w.cube({-3, 0, 10}, Vec3(2), {0, 0, 1, 1}, true);
    RgbImage im = w.picture();
    double redX = 0, blueX = 0;
    int reds = 0, blues = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            Vec3 p = rgbAt(im, x, y);
            // Sums columns and counts pixels, so redX / reds is the red box's mean column, to be
            // compared with 80, the middle of 160.
            if (p.r > 0.9f && p.g < 0.1f && p.b < 0.1f) redX += x, ++reds;
            if (p.b > 0.9f && p.r < 0.1f && p.g < 0.1f) blueX += x, ++blues;
        }
    ASSERT_GT(reds, 50) << "the cube's front faces are drawn";
    ASSERT_GT(blues, 50);
    EXPECT_GT(redX / reds, im.width / 2.0) << "+x is on the right";
    EXPECT_LT(blueX / blues, im.width / 2.0);

    // From inside a box only its back faces face the camera: they are culled.
    w.cube({0, 0, 0}, Vec3(60), Color::green(), true);
    RgbImage inside = w.picture();
    // A corner pixel lies clear of the red and blue boxes. If back faces were drawn it would be
    // pure green; the sky has more blue than green.
    Vec3 corner = rgbAt(inside, 5, 5);
    EXPECT_LT(corner.g, 0.95f);
    EXPECT_GT(corner.b, corner.g) << "sky, not the green box around the camera";
}

// Draws the same kind of scene with 10 and with 200 cars. Equal draw calls with twenty times the
// instances show that equal parts are drawn together and not car by car.
TEST_F(Render, DrawCallsStayFlatAsVehiclesMultiply) {
    struct Run {
        int drawCalls;
        std::int64_t triangles;
        int instances;
    };
    auto render = [&](int cars, bool hideOne) {
        // Close and big enough that every part of every car covers a few pixels.
        GlWorld w(1280, 720);
        w.camera({0, 100, 0}, {90, 0, 0});
        GameObject* holder = w.scene->CreateGameObject("Vehicles Parent");
        std::vector<GameObject*> made;
        // Rows of 15 cars, 6 m apart in x and 7 m in z. Car 199 is number 4 in row 13, at x = 4 *
        // 6 - 42 = -18 and z = 13 * 7 - 45 = 46. Angle and colour differ from car to car, so
        // batching must cope with both.
        for (int i = 0; i < cars; ++i)
            made.push_back(demo::addCar(*w.scene, &holder->transform(),
                                        {float(i % 15) * 6 - 42, 0, float(i / 15) * 7 - 45},
                                        float(i * 13), {0.2f + 0.003f * float(i), 0.3f, 0.6f}));
        if (hideOne) {
            // Car 0 goes as a whole object, car 1 loses a single renderer; these are two separate
            // ways of being hidden.
            made[0]->SetActive(false);
            made[1]->GetComponentInChildren<Renderer>()->setEnabled(false);
        }
        RgbImage im = w.picture();
        const RenderStats& st = w.renderer->stats();
        // The numbers are copied out because st belongs to a renderer that is destroyed when this
        // lambda returns.
        return Run{st.drawCalls, st.triangles, st.instances};
    };
    Run few = render(10, false), many = render(200, false), hidden = render(200, true);
    EXPECT_EQ(few.drawCalls, many.drawCalls);
    EXPECT_GT(many.triangles, few.triangles * 15);
    // At 16 instances a car, 10 cars make 160 and 200 cars 3200; hiding as below leaves 3200 - 16
    // - 2 = 3182.
    EXPECT_EQ(many.instances, 20 * few.instances);
    // A car is 10 boxes and wheels in view and 6 in the sun's view (its lamps cast no shadow);
    // the disabled body is missing from both.
    EXPECT_EQ(hidden.instances, many.instances - 16 - 2)
        << "hidden objects and disabled renderers are skipped";
}

// One box at a time is drawn in front of the camera under a shadow-casting sun, and the instance
// count tells whether it was kept: 2 for the view plus the sun's pass, 0 when it was left out of
// both.
TEST_F(Render, MeshesTooSmallToSeeAreLeftOutOfEveryPass) {
    // A 320 x 180 view with a 60 degree field of view spreads 156 pixels over a metre seen
    // from a metre away, an orthographic one 60 m high 1.5; under 1.5 pixels across a mesh is
    // not drawn, in the view or in the sun's pass.
    struct Case {
        const char* what;
        float size, distance;
        bool ortho;
        int instances;  // view and sun's pass
    };
    // Sizes on screen: the near metre box is 156 * 1 / 20 = 7.8 pixels, the far lamp 156 * 0.1 /
    // 60 = 0.26, the near lamp 3.1, the large far box 9.4. In the orthographic view distance does
    // not matter: 0.1 m gives 0.15 pixels and 2 m gives 3.
    const Case cases[] = {
        {"a metre box close by", 1, 20, false, 2},
        {"a lamp-sized box far away", 0.1f, 60, false, 0},
        {"a lamp-sized box near", 0.1f, 5, false, 2},
        {"a large box far away", 6, 100, false, 2},
        {"a fine box in a wide orthographic view", 0.1f, 20, true, 0},
        {"a two-metre box in a wide orthographic view", 2, 20, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GlWorld w(320, 180);
        GameObject* cam = w.camera({0, 0, 0});
        if (c.ortho) {
            cam->GetComponent<Camera>()->orthographic = true;
            // This is half the height of the view: 180 pixels over 120 m make the 1.5 pixels per
            // metre used above.
            cam->GetComponent<Camera>()->orthographicSize = 60;
        }
        // The light needs shadows switched on, or there would be no second pass for a drawn box to
        // count in.
        GameObject* sun = w.scene->CreateGameObject("Sun");
        sun->transform().setEulerAngles({50, 20, 0});
        auto* l = sun->AddComponent<Light>();
        l->type = Light::Type::Directional;
        l->shadows = true;
        // A box the diagonal of which is about c.size.
        w.cube({0, 0, c.distance}, Vec3(c.size / 1.732f), Color::white());
        w.picture();
        EXPECT_EQ(w.renderer->stats().instances, c.instances);
    }
}

// Leaving out what the houses hide changes what a frame costs, never what it shows: the city
// seen down its streets draws the same picture with its occluders on and off.
TEST_F(Render, OccludedMeshesAreLeftOutWithoutChangingThePicture) {
    GlWorld w(640, 360);
    GameLevel L = buildGameLevel(*w.scene);
    w.step(2);
    Camera* cam = Camera::main(*w.scene);
    ASSERT_NE(cam, nullptr);
    auto* occ = L.city.root->GetComponent<Occluders>();
    ASSERT_NE(occ, nullptr);
    ASSERT_FALSE(occ->boxes.empty());
    // Small boxes all over the city: on pavements against the houses, in yards behind them,
    // inside them.
    Random rng(5);
    const Bounds& area = L.city.bounds;
    // The seed is fixed, so the boxes land in the same places on each run. They are unlit magenta,
    // so one that is wrongly left out changes pixels clearly.
    for (int k = 0; k < 1500; ++k)
        w.cube({rng.Range(area.min.x, area.max.x), rng.Range(0.4f, 3.0f),
                rng.Range(area.min.z, area.max.z)},
               Vec3(0.8f), Color(1, 0, 1), true);
    int hidden = 0;
    for (std::size_t k = 0; k < L.city.menuPoints.size(); k += 3) {
        SCOPED_TRACE("menu point " + std::to_string(k));
        const Transform& at = L.city.menuPoints[k]->transform();
        // The camera stands 6 m behind the menu point and 2.5 m above it, looking the way the
        // point faces.
        cam->transform().setPosition(at.position() + Vec3(0, 2.5f, 0) - at.forward() * 6.0f);
        cam->transform().setRotation(at.rotation());
        // The two pictures differ in the occluders alone, with no step between them, so a
        // differing byte can come from nothing but the culling.
        occ->setEnabled(false);
        const RgbImage all = w.picture();
        // Copied now, because the next picture overwrites the stats.
        const std::int64_t allTris = w.renderer->stats().mainTriangles;
        EXPECT_EQ(w.renderer->stats().occluded, 0);
        occ->setEnabled(true);
        const RgbImage culled = w.picture();
        hidden += w.renderer->stats().occluded;
        // Not strictly less: from some places nothing may be hidden.
        EXPECT_LE(w.renderer->stats().mainTriangles, allTris);
        int differ = 0;
        for (std::size_t i = 0; i < all.pixels.size(); ++i)
            differ += all.pixels[i] != culled.pixels[i];
        EXPECT_EQ(differ, 0);
    }
    // Added up over the views. Without this check the test would also pass if the occluders never
    // hid a thing.
    EXPECT_GT(hidden, 0);
}

// Two cameras look at one box under one sun. The counts show whether adding a camera that draws
// into a texture makes some pass draw the box again.
TEST_F(Render, EachPassDrawsAMeshOnceWithACameraIntoATexture) {
    GlWorld w(320, 180);
    w.camera({0, 2, -10});
    GameObject* sun = w.scene->CreateGameObject("Sun");
    sun->transform().setEulerAngles({50, 20, 0});
    auto* l = sun->AddComponent<Light>();
    l->type = Light::Type::Directional;
    l->shadows = true;
    w.cube({0, 1, 0}, Vec3(2), Color::white());
    GameObject* other = w.scene->CreateGameObject("Texture Camera");
    other->transform().setPosition({0, 30, 0});
    other->transform().setEulerAngles({90, 0, 0});
    auto* oc = other->AddComponent<Camera>();
    oc->targetTexture = std::make_shared<RenderTexture>();
    w.picture();
    EXPECT_EQ(w.renderer->stats().views, 2);
    // One box drawn once in each of three passes gives 3; a fourth would mean that a pass was
    // repeated for the second camera.
    EXPECT_EQ(w.renderer->stats().instances, 3) << "the main view, its sun's pass, the texture";
}

TEST_F(Render, CameraTextureShowsThroughAUiImage) {
    GlWorld w(320, 180);
    w.camera({0, 0, 0});
    // Far from the main camera's view: a magenta floor under a top-down map camera.
    w.cube({1000, -1, 0}, {100, 1, 100}, {1, 0, 1, 1}, true);
    GameObject* mapGo = w.scene->CreateGameObject("map camera");
    mapGo->transform().setPosition({1000, 50, 0});
    mapGo->transform().setEulerAngles({90, 0, 0});
    auto* mapCam = mapGo->AddComponent<Camera>();
    mapCam->orthographic = true;
    // The view is 40 m high and, being square, 40 m wide. The 100 m floor fills it, so the texture
    // is magenta from edge to edge.
    mapCam->orthographicSize = 20;
    mapCam->targetTexture = std::make_shared<RenderTexture>();
    mapCam->targetTexture->width = mapCam->targetTexture->height = 64;
    // The UI image below uses this name as its sprite; the equal names are what links the picture
    // to the camera.
    mapCam->targetTexture->name = "map";
    GameObject* canvas = w.scene->CreateGameObject("Canvas");
    auto* img = w.scene->CreateGameObject("minimap", &canvas->transform())->AddComponent<Image>();
    img->sprite = "map";
    img->size = {200, 200};
    auto* plain = w.scene->CreateGameObject("panel", &canvas->transform())->AddComponent<Image>();
    plain->sprite = "no such texture";
    plain->color = {0, 1, 0, 1};
    plain->size = {100, 100};
    // The minimap spans -100 to 100 around the canvas centre, so 500 keeps this panel clear of it.
    plain->transform().setLocalPosition({500, 0, 0});

    RgbImage im = w.picture();
    Vec2 c = w.renderer->mapping(im.width, im.height).toPixels({0, 0});
    Vec3 mid = rgbAt(im, int(c.x), int(c.y));
    EXPECT_GT(mid.r, 0.9f);
    EXPECT_LT(mid.g, 0.1f);
    EXPECT_GT(mid.b, 0.9f) << "the map camera's picture";
    Vec2 pp = w.renderer->mapping(im.width, im.height).toPixels({500, 0});
    Vec3 panel = rgbAt(im, int(pp.x), int(pp.y));
    EXPECT_GT(panel.g, 0.9f);
    EXPECT_LT(panel.r, 0.1f) << "an unknown sprite draws as a plain panel";
    Vec3 corner = rgbAt(im, 3, 3);
    EXPECT_GT(corner.b, corner.r) << "the main view is sky";
    EXPECT_GE(w.renderer->stats().views, 2);
}

// The toast on screen, and a carousel's dots kept under a screen opened over it.
TEST_F(Render, ToastsShowOverEverythingAndCarouselDotsStayUnderLaterScreens) {
    GlWorld w(640, 360);
    w.camera({0, 0, 0});
    android::install(*w.scene);
    auto* toaster = w.scene->CreateGameObject("Toaster")->AddComponent<androidToast>();
    GameObject* canvas = w.scene->CreateGameObject("Canvas");
    auto* carousel =
        w.scene->CreateGameObject("carousel", &canvas->transform())->AddComponent<ScrollSnap>();
    carousel->size = {400, 200};
    carousel->pageCount = 5;
    carousel->showArrows = false;
    auto* page = w.scene->CreateGameObject("page", &carousel->transform())->AddComponent<Text>();
    page->text = "25";
    // A screen over the carousel's lower half, later in the hierarchy.
    auto* cover = w.scene->CreateGameObject("cover", &canvas->transform())->AddComponent<Image>();
    cover->color = {1, 0, 0, 1};
    cover->size = {400, 100};
    // The carousel spans y -100 to 100 and this cover -100 to 0. The strip checked for dots, -94
    // to -78, therefore lies fully under it.
    cover->transform().setLocalPosition({0, -50, 0});
    w.step(1);

    const CanvasMapping m = w.renderer->mapping(w.w, w.h);
    auto white = [](const Vec3& c) { return c.r > 0.8f && c.g > 0.8f && c.b > 0.8f; };
    auto dark = [](const Vec3& c) { return lum(c) < 0.25f; };
    // The canvas origin is its centre, so taking half the height off reaches the bottom edge and
    // adding 110 goes up from there.
    const Vec2 toastAt(0, -CanvasMapping::kHeight * 0.5f + 110), toastSize(700, 60);
    RgbImage before = w.picture();
    // The page dots sit low in the carousel, under the red screen.
    EXPECT_EQ(countInCanvasRect(before, m, {0, -86}, {120, 16}, white), 0);
    // The area has to be free of dark pixels now, or the later count would not prove that the
    // toast drew them.
    EXPECT_EQ(countInCanvasRect(before, m, toastAt, toastSize, dark), 0);

    toaster->showToastOnUiThread("Replay limit reached");
    w.step(20);
    RgbImage shown = w.picture();
    EXPECT_GT(countInCanvasRect(shown, m, toastAt, toastSize, dark), 500) << "the toast's plate";
    EXPECT_GT(countInCanvasRect(shown, m, toastAt, toastSize, white), 50) << "its text";

    // With the 20 frames before, 200 have passed since the toast was asked for, 3.3 seconds in
    // all.
    w.step(180);  // past its two seconds
    EXPECT_EQ(countInCanvasRect(w.picture(), m, toastAt, toastSize, dark), 0);
}

// Takes one smoke system through burst, play, pause, stop, a lower quality level and hiding,
// reading the number of live particles after each. The order matters, since each stage starts from
// the particles the last one left.
TEST_F(Render, ParticlesHonourBurstsPlayStopPauseAndTheQualityBudget) {
    GlWorld w(160, 90);
    w.camera({0, 0, 0});
    GameObject* go = w.scene->CreateGameObject("smoke");
    go->transform().setPosition({0, 0, 6});
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->settings.kind = ParticleSystem::Settings::Kind::Smoke;
    ps->settings.emissionRate = 200;
    ps->settings.startLifetime = 0.5f;
    ps->settings.startSpeed = 0.5f;
    ps->settings.startSize = 2;
    ps->settings.startColor = {0.2f, 0.2f, 0.2f, 1};
    // 200 a second living half a second would make about 100 particles, so it is this cap that
    // holds the count at 40.
    ps->settings.maxParticles = 40;
    // The stats belong to the last drawn picture, so w.picture() has to come before each reading.
    auto alive = [&] { return w.renderer->stats().particles; };

    RgbImage clear = w.picture();
    EXPECT_EQ(alive(), 0) << "a system never plays by itself";
    ps->Emit(12);
    w.step(1);
    RgbImage burst = w.picture();
    EXPECT_EQ(alive(), 12);
    EXPECT_EQ(ps->pendingBurst, 0) << "the renderer took the burst";
    Vec3 before = rgbAt(clear, 80, 45), after = rgbAt(burst, 80, 45);
    EXPECT_LT(lum(after), lum(before) - 0.1f) << "dark smoke in front of the sky";

    ps->Play();
    w.step(30);
    w.picture();
    EXPECT_EQ(alive(), 40) << "capped at maxParticles on the top level";
    ps->Pause();
    // One second is twice the lifetime: particles that went on ageing with no new ones coming
    // would all be gone.
    w.step(60);
    w.picture();
    EXPECT_EQ(alive(), 40) << "a paused system holds still";
    // Play ends the pause first, so that particles age again. Then 45 frames are 0.75 seconds,
    // more than the 0.5 a particle lives.
    ps->Play();
    ps->Stop();
    w.step(45);
    w.picture();
    EXPECT_EQ(alive(), 0) << "after Stop the particles live out their lifetime and go";

    w.platform.quality.SetQualityLevel(0);
    ps->Play();
    w.step(30);
    w.picture();
    // The quality level scales the cap, rounded to the nearest whole particle.
    EXPECT_EQ(alive(), int(std::lround(40 * w.platform.quality.current().particleScale)));
    go->SetActive(false);
    w.step(1);
    w.picture();
    EXPECT_EQ(alive(), 0) << "a hidden system loses its particles";
}

// Compares a picture without rain and one with it at two places, by a lamp and away from it, first
// at night and then by day. The day case adds no Environment and uses the scene's default light.
TEST_F(Render, RainShowsAtNightAndCatchesLampsWithoutGlaringByDay) {
    // Dense rain 5 m on before a dark unlit wall, a lamp to the left and nothing to the
    // right. What the drops add to the picture tells how they are lit.
    struct Case {
        const char* what;
        bool night;
    } cases[] = {{"night", true}, {"day", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GlWorld w(640, 360);
        GameObject* cam = w.camera({0, 1.5f, 0});
        w.cube({0, 1.5f, 40}, {100, 60, 1}, {0.05f, 0.05f, 0.05f}, true);
        if (c.night) {
            auto* env = w.scene->CreateGameObject("night")->AddComponent<Environment>();
            env->sunColor = {0.55f, 0.62f, 0.9f, 1};
            env->sunIntensity = 0.18f;
            env->ambient = {0.1f, 0.11f, 0.17f, 1};
            env->skyColor = {0.02f, 0.03f, 0.08f, 1};
            env->fogColor = {0.05f, 0.06f, 0.11f, 1};
        }
        // The two places mirror each other across the view, at the same height and distance. The
        // lamp is then the one difference between them, and at 16 m with a range of 8 it does not
        // reach the far one.
        const Vec3 lampAt{-8, 1.5f, 14}, awayAt{8, 1.5f, 14};
        GameObject* lamp = w.scene->CreateGameObject("lamp");
        lamp->transform().setPosition(lampAt);
        auto* l = lamp->AddComponent<Light>();
        l->color = {1.0f, 0.82f, 0.55f, 1};
        l->intensity = 1.4f;
        l->range = 8;
        GameObject* rainGo = w.scene->CreateGameObject("rain");
        // 30 - 25 = 5, which is where the nearest drops start in front of the camera.
        rainGo->transform().setPosition({0, 0, 30});  // drops fall within 25 m of it
        auto* rain = rainGo->AddComponent<ParticleSystem>();
        auto& s = rain->settings;
        s.kind = ParticleSystem::Settings::Kind::Rain;
        // With a life of 0.9 seconds about 18000 drops are alive at once, so the cap of 20000 is
        // not what limits the rain.
        s.emissionRate = s.maxParticles = 20000;
        s.startSpeed = 14;
        s.startLifetime = 0.9f;
        s.startSize = 0.06f;
        s.startColor = {0.8f, 0.85f, 1.0f, 0.8f};
        s.gravity = 1;

        // Drawn before Play, as the reference. Subtracting it from the wet picture pixel by pixel
        // leaves just what the drops add.
        const RgbImage dry = w.picture();
        rain->Play();
        w.step(60);
        const RgbImage wet = w.picture();
        // How much the brightest tenth of the drops' pixels gain, in a 2 m square around p.
        auto drops = [&](const Vec3& p) {
            const Camera& lens = *cam->GetComponent<Camera>();
            // a is the lower left and b the upper right corner. Viewport y runs upwards and rows
            // run down, so the loop takes 1 - b.y as its first row.
            const Vec3 a = lens.WorldToViewportPoint(p - Vec3(1, 1, 0)),
                       b = lens.WorldToViewportPoint(p + Vec3(1, 1, 0));
            std::vector<float> gains;
            for (int y = int((1 - b.y) * 360); y < int((1 - a.y) * 360); ++y)
                for (int x = int(a.x * 640); x < int(b.x * 640); ++x) {
                    const float gain = lum(rgbAt(wet, x, y)) - lum(rgbAt(dry, x, y));
                    // Leaves out pixels that no drop touched, which would otherwise pull the
                    // figure towards 0.
                    if (gain > 0.02f) gains.push_back(gain);
                }
            EXPECT_GT(gains.size(), 300u) << "rain falls there";
            // A failed expectation does not stop the lambda, so an empty list has to return here
            // before it is indexed.
            if (gains.empty()) return 0.0f;
            std::sort(gains.begin(), gains.end());
            // The gain at nine tenths of the sorted list: with 300 gains it is number 270, counted
            // from 0. One freak pixel cannot decide the result as a maximum could.
            return gains[gains.size() * 9 / 10];
        };
        const float byLamp = drops(lampAt), away = drops(awayAt);
        if (c.night) {
            EXPECT_GT(away, 0.12f) << "drops show against the night with no lamp near";
            EXPECT_GT(byLamp, away + 0.1f) << "drops by the lamp catch its light";
        } else {
            EXPECT_NEAR(byLamp, away, 0.06f) << "a lamp adds nothing to daylight";
        }
    }
}

// Reads the minimap's texture by day and by night and compares mean brightness and contrast. The
// night map must lie between 0.3 and 0.8 of the day's brightness: dark enough to be night, bright
// enough to read.
TEST_F(Render, MinimapStaysReadableAtNightYetDarkerThanByDay) {
    // The real game at the start of a run, its minimap read back by day and by night.
    GlWorld w(640, 360);
    GameLevel L = buildGameLevel(*w.scene);
    w.step(135);  // past the loading panel
    L.shell.gameMonitor->startGame();
    w.step(30);
    Camera& mini = *L.shell.minimap->GetComponent<Camera>();
    ASSERT_TRUE(mini.targetTexture);
    struct Look {
        float mean = 0, contrast = 0;  // luminance, and its spread over the map
    };
    // The texture is filled while a frame is drawn, so picture() comes first and its own image is
    // dropped; the map is then read back from the camera's target.
    auto map = [&] {
        w.picture();
        RgbImage im;
        EXPECT_TRUE(w.renderer->readPixels(*mini.targetTexture, im));
        double sum = 0, sum2 = 0;
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                const double l = lum(rgbAt(im, x, y));
                sum += l;
                sum2 += l * l;
            }
        // At least 1, so that an empty image after a failed read does not divide by zero.
        const double n = std::max(1.0, double(im.width) * im.height), mean = sum / n;
        // Rounding can make the variance of an even picture slightly negative, and the root of
        // that would not be a number.
        return Look{float(mean), float(std::sqrt(std::max(0.0, sum2 / n - mean * mean)))};
    };
    const Look day = map();
    const Color floor = mini.ambientFloor;
    // A black floor adds no light. If the day map keeps its brightness without it, the floor has
    // no effect by day. It is put back below, before the night is measured.
    mini.ambientFloor = Color::black();
    EXPECT_NEAR(map().mean, day.mean, 0.005f) << "by day the map has the scene's light";
    mini.ambientFloor = floor;

    WorldMonitor& wm = *L.shell.worldMonitor;
    L.run->cycle = wm.rdm;  // the trip start that brings the night
    w.step(1);
    ASSERT_TRUE(wm.night);
    const Look night = map();
    EXPECT_GT(night.mean, 0.3f * day.mean) << "the map reads by night";
    EXPECT_GT(night.contrast, 0.3f * day.contrast) << "the streets stand out from the blocks";
    EXPECT_LT(night.mean, 0.8f * day.mean) << "yet it is night on the map too";
}

TEST_F(Render, CloudsDriftUnderAPerspectiveMainCameraOnly) {
    // A dark ground seen from 60 m straight above; the clouds light some of it up.
    struct Case {
        const char* what;
        bool layerShown, orthographic, intoTexture;
        bool clouds;
    };
    const Case cases[] = {
        {"a perspective main camera", true, false, false, true},
        {"the layer hidden", false, false, false, false},
        {"an orthographic main camera", true, true, false, false},
        {"a camera drawing into a texture", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GlWorld w(160, 90);
        GameObject* cam = w.camera({0, 60, 0}, {90, 0, 0});
        cam->GetComponent<Camera>()->orthographic = c.orthographic;
        if (c.intoTexture) {
            cam->GetComponent<Camera>()->targetTexture = std::make_shared<RenderTexture>();
            cam->GetComponent<Camera>()->targetTexture->width = 160;
            cam->GetComponent<Camera>()->targetTexture->height = 90;
        }
        // The ground's luminance is 0.05 and it is unlit, so a pixel above 0.15 has to be cloud.
        w.cube({0, -0.5f, 0}, {400, 1, 400}, {0.05f, 0.05f, 0.05f}, true);
        GameObject* layerGo = w.scene->CreateGameObject("Clouds");
        auto* layer = layerGo->AddComponent<CloudLayer>();
        layer->count = 60;  // dense, so some are in view wherever the pattern starts
        layerGo->SetActive(c.layerShown);
        auto brightShare = [&] {
            RgbImage im;
            if (c.intoTexture) {
                w.picture();
                // This camera draws into its texture, not to the screen, so the picture to judge
                // is read from there.
                EXPECT_TRUE(
                    w.renderer->readPixels(*cam->GetComponent<Camera>()->targetTexture, im));
            } else {
                im = w.picture();
            }
            int n = 0;
            for (int y = 0; y < im.height; ++y)
                for (int x = 0; x < im.width; ++x) n += lum(rgbAt(im, x, y)) > 0.15f;
            return float(n) / float(im.width * im.height);
        };
        const float share = brightShare();
        if (!c.clouds) {
            // Exactly zero, not merely few: without clouds no pixel of the ground passes the
            // limit.
            EXPECT_EQ(share, 0.0f);
            continue;
        }
        EXPECT_GT(share, 0.05f);
        EXPECT_LT(share, 0.95f) << "patches, not a sheet";
        // Ten seconds of wind move them.
        const RgbImage before = w.picture();
        // 600 steps of a sixtieth are the ten seconds.
        w.step(600);
        const RgbImage after = w.picture();
        int changed = 0;
        for (int y = 0; y < before.height; ++y)
            for (int x = 0; x < before.width; ++x)
                changed += std::abs(lum(rgbAt(before, x, y)) - lum(rgbAt(after, x, y))) > 0.05f;
        // A twentieth of 160 x 90 is 720 pixels.
        EXPECT_GT(changed, before.width * before.height / 20) << "they drift";
    }
}

// Draws a black trail on a white floor, seen from above, and reads single pixels: on the trail,
// beside it and across a jump, then again as it fades. Unlit white gives about 1 and a fresh mark
// about 0, so the pixel reads as the fading itself.
TEST_F(Render, TrailsFadeOutAndSkipJumps) {
    GlWorld w(200, 200);
    w.platform.screen.SetResolution(200, 200, false);
    GameObject* cam = w.camera({0, 20, 0}, {90, 0, 0});
    cam->GetComponent<Camera>()->orthographic = true;
    cam->GetComponent<Camera>()->orthographicSize = 10;
    w.cube({0, -0.5f, 0}, {40, 1, 40}, Color::white(), true);
    GameObject* wheel = w.scene->CreateGameObject("wheel");
    auto* trail = wheel->AddComponent<TrailRenderer>();
    trail->time = 2;
    trail->width = 1;
    trail->color = {0, 0, 0, 1};
    // 21 positions, 0.4 units apart, from x -8 to x 0 along z -4.
    for (int i = 0; i <= 20; ++i) {
        wheel->transform().setPosition({-8 + 0.4f * float(i), 0, -4});
        w.step(1);
    }
    // From (0, -4) to (8, 4) is about 11.3 units in one frame, against 0.4 before. The two
    // positions that follow let the trail go on after the jump.
    wheel->transform().setPosition({8, 0, 4});  // a teleport: no mark across the gap
    w.step(1);
    wheel->transform().setPosition({8.5f, 0, 4});
    w.step(1);

    // Pixel of a ground point: 10 units per 100 pixels, +z up the picture.
    auto at = [&](const RgbImage& im, float x, float z) {
        // The point (-4, -4) falls on column 60, row 140.
        return lum(rgbAt(im, int(100 + x * 10), int(100 - z * 10)));
    };
    RgbImage fresh = w.picture();
    EXPECT_LT(at(fresh, -4, -4), 0.3f) << "the mark lies where the wheel went";
    // (4, 0) is the middle of the straight line from (0, -4) to (8, 4), where a mark joining the
    // two ends would lie.
    EXPECT_GT(at(fresh, 4, 0), 0.9f) << "nothing drawn across the jump";
    // Two units from the centre of a mark one unit wide.
    EXPECT_GT(at(fresh, -4, -6), 0.9f) << "the mark is as wide as asked";
    w.step(60);  // one second: half faded
    RgbImage half = w.picture();
    // Black at about half strength over white gives about 0.5; the limits leave room around that.
    EXPECT_GT(at(half, -4, -4), 0.3f);
    EXPECT_LT(at(half, -4, -4), 0.8f);
    // Stops new points. The 90 frames and the 60 before them make 2.5 seconds, past the trail's 2.
    trail->emitting = false;
    w.step(90);
    EXPECT_TRUE(trail->points().empty()) << "points older than `time` are dropped";
    EXPECT_GT(at(w.picture(), -4, -4), 0.9f);
}

// Two environments and one lamp. First it checks which environment gives the sky its colour, then,
// under the dark one, that a point light and a spot light reach the ground they should and leave
// the rest dark.
TEST_F(Render, EnvironmentsByPriorityAndPointLights) {
    GlWorld w(160, 90);
    w.camera({0, 3, 0}, {10, 0, 0});
    w.cube({0, -0.5f, 30}, {200, 1, 200}, Color::grey());
    GameObject* night = w.scene->CreateGameObject("night");
    auto* nightEnv = night->AddComponent<Environment>();
    nightEnv->priority = 1;
    nightEnv->skyColor = nightEnv->fogColor = {0.02f, 0.02f, 0.05f, 1};
    nightEnv->ambient = {0.05f, 0.05f, 0.05f, 1};
    // No sun and very little ambient light keep the ground nearly black, so that the lamp's share
    // stands out later.
    nightEnv->sunIntensity = 0;
    GameObject* day = w.scene->CreateGameObject("day");
    auto* dayEnv = day->AddComponent<Environment>();
    dayEnv->skyColor = {0.3f, 0.6f, 0.9f, 1};
    dayEnv->fogColor = {0.3f, 0.6f, 0.9f, 1};

    // Row 2 is above the horizon: the view is tilted down by 10 degrees but reaches about 30 up
    // from its middle.
    Vec3 nightSky = rgbAt(w.picture(), 80, 2);
    EXPECT_NEAR(nightSky.b, 0.05f, 0.03f) << "the higher priority wins even if it comes first";
    night->SetActive(false);
    Vec3 daySky = rgbAt(w.picture(), 80, 2);
    EXPECT_NEAR(daySky.b, 0.9f, 0.05f) << "hiding it brings back the other";

    night->SetActive(true);
    // A lamp above the ground to the right of the view.
    GameObject* lamp = w.scene->CreateGameObject("lamp");
    lamp->transform().setPosition({6, 2, 14});
    auto* l = lamp->AddComponent<Light>();
    l->range = 8;
    l->intensity = 2;
    RgbImage lit = w.picture();
    Vec3 near = w.scene->FindObjectOfType<Camera>()->WorldToViewportPoint({6, 0, 14});
    Vec3 far = w.scene->FindObjectOfType<Camera>()->WorldToViewportPoint({-6, 0, 14});
    // lit is captured by reference, so after it is drawn again for the spot light the same lambda
    // reads the new picture.
    auto pix = [&](const Vec3& vp) {
        return lum(rgbAt(lit, int(vp.x * 160), int((1 - vp.y) * 90)));
    };
    EXPECT_GT(pix(near), pix(far) + 0.2f) << "the ground under the lamp is lit";

    // A spot shines where it points, not behind it: one over the ground aimed down to the
    // left lights the ground there and leaves the right dark.
    l->type = Light::Type::Spot;
    l->spotAngle = 100;
    l->range = 10;
    lamp->transform().setPosition({0, 3, 14});
    // Turned to face -x and tilted 45 degrees down from a height of 3, the beam's middle meets the
    // ground at x -3, the point ahead. The point at x 3 lies 90 degrees off the beam, outside the
    // half angle of 50.
    lamp->transform().setEulerAngles({45, -90, 0});
    lit = w.picture();
    const Vec3 ahead = w.scene->FindObjectOfType<Camera>()->WorldToViewportPoint({-3, 0, 14});
    const Vec3 behind = w.scene->FindObjectOfType<Camera>()->WorldToViewportPoint({3, 0, 14});
    EXPECT_GT(pix(ahead), pix(behind) + 0.2f) << "a spot lights the ground it points at";
    EXPECT_LT(pix(behind), pix(far) + 0.05f) << "and nothing behind it";
}

// Builds the same scene twice and draws it on the top and the lowest quality level. Shadows are
// judged by comparing two ground points within one picture, so other brightness differences
// between the levels play no part.
TEST_F(Render, QualityLevelsChangeShadowsAndDrawDistance) {
    auto scene = [](GlWorld& w) {
        w.camera({0, 12, 0});
        w.scene->FindObjectOfType<Camera>()->transform().LookAt({0, 0, 20});
        w.cube({0, -0.5f, 20}, {80, 1, 80}, Color::white());
        w.cube({0, 2, 20}, Vec3(4), Color::grey());
        w.cube({0, -20, 700}, Vec3(60), Color::grey());  // far off, its top edge in view
        GameObject* sun = w.scene->CreateGameObject("sun");
        sun->transform().setEulerAngles({60, 180, 0});  // light falls towards the camera
        auto* l = sun->AddComponent<Light>();
        l->type = Light::Type::Directional;
        l->shadows = true;
    };
    auto groundAt = [](GlWorld& w, const RgbImage& im, Vec3 p) {
        Vec3 vp = w.scene->FindObjectOfType<Camera>()->WorldToViewportPoint(p);
        return lum(rgbAt(im, int(vp.x * float(im.width)), int((1 - vp.y) * float(im.height))));
    };
    GlWorld hi(320, 180), lo(320, 180);
    scene(hi);
    scene(lo);
    lo.platform.quality.SetQualityLevel(0);
    RgbImage him = hi.picture(), lim = lo.picture();
    // The box is 4 high with its near side at z 18. Light at 60 degrees throws a shadow 4 / tan 60
    // = 2.3 long, down to z 15.7, so 16.8 lies well inside it. At x 6 the ground is past the box's
    // edge at x 2 and stays open.
    const Vec3 shadowed{0, 0, 16.8f}, open{6, 0, 16.8f};
    EXPECT_LT(groundAt(hi, him, shadowed), groundAt(hi, him, open) - 0.2f)
        << "the box casts a shadow";
    EXPECT_NEAR(groundAt(lo, lim, shadowed), groundAt(lo, lim, open), 0.02f)
        << "no shadows on the lowest level";
    EXPECT_EQ(hi.renderer->stats().instances, 3 + 2)
        << "all three in view, ground and box in the sun's";
    EXPECT_EQ(lo.renderer->stats().instances, 2)
        << "the far box is beyond the lowest level's draw distance";
}

// The sun's map keeps what stands still in a cached map; what it draws must be what a renderer
// drawing every caster afresh draws, however the view and the casters change.
TEST_F(Render, CachedSunMapDrawsWhatAFreshMapDraws) {
    GlWorld w(320, 180);
    GameObject* cam = w.camera({0, 12, 0});
    cam->transform().LookAt({0, 0, 20});
    w.cube({0, -0.5f, 20}, {80, 1, 80}, Color::white());
    Renderer* tower = w.cube({0, 3, 20}, {3, 6, 3}, Color::grey());
    Renderer* mover = w.cube({5, 1, 18}, Vec3(1.5f), Color::red());
    GameObject* sun = w.scene->CreateGameObject("sun");
    sun->transform().setEulerAngles({60, 160, 0});
    auto* l = sun->AddComponent<Light>();
    l->type = Light::Type::Directional;
    l->shadows = true;
    int frame = 0;
    // The mover swings up to 2 m around x 5 and shifts with each call, so it cannot be treated as
    // still while the ground and the tower can.
    auto cachedPicture = [&] {
        mover->transform().setPosition({5 + std::sin(0.1f * float(++frame)) * 2, 1, 18});
        return w.picture();
    };
    // Enough pictures for the renderer to find the other casters unchanged and cache them; the
    // check below makes sure that it did.
    for (int i = 0; i < 40; ++i) cachedPicture();
    ASSERT_GT(w.renderer->stats().cachedShadowTriangles, 0) << "the still casters are cached";

    struct Case {
        const char* what;
        std::function<void()> change;
        bool redrawn;
    };
    // The cases run in order on one world and their changes add up. The last one destroys the
    // tower, so a case that uses it has to come earlier. redrawn is the number of cache redraws, 1
    // or 0, expected in the single picture after the change. Turning round keeps the tilt: the
    // view direction (0, -12, 20) becomes (0, -12, -20).
    const Case cases[] = {
        {"the camera slides 2 m",
         [&] {
             cam->transform().Translate({2, 0, 0});
         },
         false},
        {"the tower moves 1 m",
         [&] {
             tower->transform().Translate({1, 0, 0});
         },
         true},
        {"the camera turns round",
         [&] { cam->transform().LookAt(cam->transform().position() + Vec3(0, -12, -20)); }, true},
        {"the tower goes",
         [&] {
             w.scene->Destroy(&tower->gameObject());
             w.step(1);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 40; ++i) cachedPicture();  // settled again
        c.change();
        const RgbImage cached = cachedPicture();
        EXPECT_EQ(w.renderer->stats().shadowCacheRedraws, c.redrawn ? 1 : 0);
        // A new renderer has no cache yet, as the check on its stats confirms. It draws the same
        // moment, because the mover shifts in cachedPicture and not here, so the two pictures must
        // match byte for byte.
        gl::GlRenderer fresh(w.platform);
        RgbImage drawn;
        ASSERT_TRUE(fresh.drawToImage(*w.scene, w.w, w.h, drawn));
        EXPECT_EQ(fresh.stats().cachedShadowTriangles, 0);
        int differ = 0;
        for (std::size_t i = 0; i < drawn.pixels.size(); ++i)
            differ += drawn.pixels[i] != cached.pixels[i];
        EXPECT_EQ(differ, 0);
    }
}

// From above, a tower between the camera and the followed vehicle is drawn see-through; what
// casts no shadow (the guidance arrow) and the vehicle itself stay whole.
TEST_F(Render, WhatStandsBetweenTheCameraAndItsTargetIsSeenThrough) {
    GlWorld w(320, 180);
    GameObject* cam = w.camera({0, 40, -12});
    cam->transform().LookAt({0, 0.5f, 0});
    w.cube({0, -0.5f, 0}, {120, 1, 120}, Color::white());
    Renderer* vehicle = w.cube({0, 0.75f, 0}, {2, 1.5f, 4}, Color::red());
    // The tower reaches from z -10 to z 2 and up to 30 m, with the vehicle inside its outline. The
    // line from the camera to the vehicle enters its roof near z -9.
    Renderer* tower = w.cube({0, 15, -4}, {12, 30, 12}, Color::grey());
    // Over the tower, on the way down to the vehicle, like the guidance arrow.
    Renderer* arrow = w.cube({1, 34, -10}, Vec3(2), Color(0, 0, 1), true);
    // This flag is what keeps the arrow whole; the tower keeps the default and is drawn
    // see-through.
    arrow->castShadows = false;
    Camera& c = *cam->GetComponent<Camera>();
    const Vec3 at = vehicle->bounds().center();
    // Counts matching pixels in a window of 13 x 13, 169 pixels, around the place where p appears
    // in the picture.
    auto count = [&](const RgbImage& im, Vec3 p, auto pred) {
        const Vec3 vp = c.WorldToViewportPoint(p);
        const int cx = int(vp.x * float(im.width)), cy = int((1 - vp.y) * float(im.height));
        int n = 0;
        for (int y = cy - 6; y <= cy + 6; ++y)
            for (int x = cx - 6; x <= cx + 6; ++x) n += pred(rgbAt(im, x, y));
        return n;
    };
    const auto red = [](const Vec3& p) { return p.r > 0.5f && p.g < 0.25f && p.b < 0.25f; };
    const auto blue = [](const Vec3& p) { return p.b > 0.5f && p.r < 0.25f && p.g < 0.25f; };
    const Vec3 arrowAt = arrow->bounds().center();

    const RgbImage solid = w.picture();
    // Set after the first picture, so solid shows the ordinary view to compare with.
    c.seeThrough = {at, 4.0f, 1.5f};
    const RgbImage through = w.picture();
    // Without the tower the vehicle's red pixels give the yardstick for both other pictures. If
    // open is 100, the solid tower may let fewer than 5 through and the see-through one must let
    // more than 60.
    tower->gameObject().SetActive(false);
    const int open = count(w.picture(), at, red);
    EXPECT_LT(count(solid, at, red), open / 20) << "the tower hides the vehicle";
    EXPECT_GT(count(through, at, red), open * 6 / 10) << "most of the vehicle shows through";
    EXPECT_GT(count(solid, arrowAt, blue), 60);
    EXPECT_EQ(count(through, arrowAt, blue), count(solid, arrowAt, blue))
        << "what casts no shadow is drawn whole";
}

// ---- the capture tool ----

struct CaptureWorld : GlWorld {
    tvtest::TempDir appData;
    screenShot* tool = nullptr;
    // Without a renderer the RenderSystem stays in the scene with a null backend, which stands for
    // a headless run.
    explicit CaptureWorld(bool withRenderer = true) : GlWorld(160, 90) {
        if (!withRenderer) scene->system<RenderSystem>()->setBackend(nullptr);
        // Points the resources at a temporary folder, so that pictures land where shots() looks
        // for them.
        platform.resources.setRoot(appData.path());
        GameObject* cam = camera({0, 0, -10});
        cube({0, 0, 0}, Vec3(2), Color::red());
        tool = cam->AddComponent<screenShot>();
    }
    // Holds the key down for one scene step. The release goes into a new input frame that is not
    // stepped, so on return the test sees the scene just as that step left it.
    void press(Key k) {
        platform.input.beginFrame();
        platform.input.setKey(k, true);
        scene->step(1.0f / 60.0f);
        platform.input.beginFrame();
        platform.input.setKey(k, false);
    }
    // Lists folders as well as files, so an existing screenshots folder counts as one entry. If
    // the root cannot be opened, the error code takes the failure and the list stays empty.
    std::vector<std::filesystem::path> shots() const {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        for (auto& e : std::filesystem::recursive_directory_iterator(appData.path(), ec))
            out.push_back(e.path());
        return out;
    }
};

// Fields have fixed widths and run from year to second, so comparing two stamps as text compares
// their times, as 09-59 comes before 10-00.
std::string localStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &tm);
    return buf;
}

TEST_F(Render, CaptureWritesADefaultSizePngNamedByLocalTime) {
    CaptureWorld w;
    EXPECT_EQ(w.scene->time().timeScale, 0) << "the tool stops game time at its creation";
    // The folder has to exist beforehand: the test of failures below shows that without it the
    // capture is refused.
    std::filesystem::create_directories(w.appData.path() / "screenshots");
    RgbImage screenBefore = w.picture();
    tv::LogCapture log;
    // Stamps taken before and after the key press bracket the one in the file name, however long
    // the capture takes.
    std::string before = localStamp();
    w.press(Key::K);
    std::string after = localStamp();
    EXPECT_EQ(w.renderer->stats().views, 2) << "one extra render: the capture";
    EXPECT_FALSE(w.tool->takeHiResShot);
    EXPECT_FALSE(w.scene->FindObjectOfType<Camera>()->targetTexture)
        << "the camera draws to the screen again";

    auto files = w.shots();
    ASSERT_EQ(files.size(), 2u);  // the folder and the picture
    // A directory listing has no fixed order, so the picture is told from the folder by its
    // extension.
    std::filesystem::path png = files[0].extension() == ".png" ? files[0] : files[1];
    std::smatch m;
    std::string name = png.filename().string();
    ASSERT_TRUE(std::regex_match(
        name, m, std::regex(R"(screen_2160x3840_(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)\.png)")))
        << name;
    EXPECT_GE(m[1].str(), before);
    EXPECT_LE(m[1].str(), after);
    EXPECT_EQ(png.parent_path(), w.appData.path() / "screenshots");
    EXPECT_TRUE(log.contains("Took screenshot to: " + png.string()));
    RgbImage shot;
    ASSERT_TRUE(loadPng(png.string(), shot));
    EXPECT_EQ(shot.width, 2160);
    EXPECT_EQ(shot.height, 3840);
    // The middle of 2160 x 3840.
    Vec3 mid = rgbAt(shot, 1080, 1920);
    EXPECT_GT(mid.r, 0.4f);
    EXPECT_LT(mid.g, 0.2f) << "the red box fills the middle of the portrait picture";

    RgbImage screenAfter = w.picture();
    // The whole images can be compared because game time stands still and the camera has its
    // screen target back.
    EXPECT_EQ(screenBefore.pixels, screenAfter.pixels) << "the screen's own picture is unaffected";
}

// Makes a capture fail in three ways: no folder, no renderer and a width of 0. Each must log its
// own reason, write no file and drop the request, which would otherwise still stand on the next
// frame.
TEST_F(Render, CaptureFailuresAreLoggedAndClearTheRequest) {
    struct Case {
        const char* name;
        bool folder, renderer;
        int width;
        const char* says;
    } cases[] = {
        {"no screenshots folder", false, true, 64, "cannot write"},
        {"headless run", true, false, 64, "nothing renders"},
        {"empty size", true, true, 0, "is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureWorld w(c.renderer);
        if (c.folder) std::filesystem::create_directories(w.appData.path() / "screenshots");
        w.tool->resWidth = c.width;
        w.tool->resHeight = 32;
        tv::LogCapture log;
        w.tool->TakeHiResShot();
        w.scene->step(1.0f / 60.0f);
        EXPECT_FALSE(w.tool->takeHiResShot);
        EXPECT_TRUE(log.contains(c.says));
        EXPECT_FALSE(log.contains("Took screenshot"));
        // The one entry is the folder itself.
        EXPECT_EQ(w.shots().size(), c.folder ? 1u : 0u) << "no file written";
    }
}

// Needs no GL, since it looks at time scale, particle states and log lines alone. Four presses of
// "a" meet three effects, to check the end of the list as well.
TEST(ScreenshotTool, KeysFreezeEffectsInOrderAndLetTimeRun) {
    tvtest::World w;
    std::vector<ParticleSystem*> fx;
    for (int i = 0; i < 3; ++i) {
        auto* ps =
            w.scene->CreateGameObject("fx" + std::to_string(i))->AddComponent<ParticleSystem>();
        ps->Play();
        fx.push_back(ps);
    }
    GameObject* cam = w.scene->CreateGameObject("cam");
    cam->AddComponent<Camera>();
    auto* tool = cam->AddComponent<screenShot>();
    for (auto* ps : fx) tool->oof.emplace_back(ps);
    EXPECT_EQ(tool->camera.get(), cam->GetComponent<Camera>());
    auto frame = [&](std::initializer_list<Key> down, std::initializer_list<Key> up = {}) {
        w.platform.input.beginFrame();
        for (Key k : down) w.platform.input.setKey(k, true);
        for (Key k : up) w.platform.input.setKey(k, false);
        w.scene->step(1.0f / 60.0f);
    };
    tv::LogCapture log;
    for (int n = 0; n < 4; ++n) {
        frame({Key::A, Key::B});  // "a" and "b" together: only "a" acts
        EXPECT_EQ(w.scene->time().timeScale, 0);
        // A frame with the keys released, so that the next round counts as a new press.
        frame({}, {Key::A, Key::B});
    }
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(fx[std::size_t(k)]->isPaused());
    EXPECT_EQ(tool->i, 3) << "a fourth press freezes nothing further";
    // One line per frozen effect, in list order, and none for the fourth press.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"1", "2", "3"}));

    frame({Key::B});
    frame({});  // still held
    EXPECT_EQ(w.scene->time().timeScale, 1);
    frame({}, {Key::B});
    frame({});
    EXPECT_EQ(w.scene->time().timeScale, 1) << "releasing b does not stop time again";
}

// ---- the window ----

class PauseProbe : public ComponentT<PauseProbe> {
  public:
    // Keeps the calls in order, so the test can check their number as well as their values.
    std::vector<bool> pauses;
    void OnApplicationPause(bool p) override { pauses.push_back(p); }
};

// Pushes events into SDL's own queue and lets the window poll them, so they take the same path as
// real input. The effects are then read from the input state, the scene and the window's pixels.
TEST(Window, ShowsTheSceneAndTurnsKeysClicksAndFocusIntoInput) {
    // No desktop in the test run: SDL's off-screen driver gives a real window context.
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string err;
    gl::Window::Config cfg;
    cfg.width = 320;
    cfg.height = 180;
    cfg.vsync = false;
    auto win = gl::Window::open(cfg, &err);
    if (!win) GTEST_SKIP() << "no window: " << err;
    tvtest::World w;
    w.platform.screen.SetResolution(320, 180, false);
    {
        // This inner scope ends before win is destroyed, so the renderer goes while the window's
        // GL context still exists.
        gl::GlRenderer renderer(w.platform);
        w.scene->emplaceSystem<RenderSystem>(&renderer);
        auto* ui = w.scene->emplaceSystem<UiInput>();
        demo::build(*w.scene, demo::DemoOptions{demo::Variant::Run});
        auto* probe = w.scene->CreateGameObject("probe")->AddComponent<PauseProbe>();
        const int W = win->drawableWidth(), H = win->drawableHeight();
        // Runs whole frames in the order a game loop needs: open a new input frame, poll events
        // into it, step the scene that reads them, then update and draw.
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                w.platform.input.beginFrame();
                EXPECT_TRUE(win->pollEvents(w.platform, *w.scene, ui, renderer.mapping(W, H)));
                w.scene->step(1.0f / 60.0f);
                renderer.update(*w.scene);
                renderer.drawFrame(*w.scene, W, H, 0, ui);
            }
        };
        // SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a
        // negative number on an error.
        auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.scancode = SDL_SCANCODE_RIGHT;
        push(key);
        frames(30);
        EXPECT_FLOAT_EQ(w.platform.input.GetAxis("Horizontal"), 1) << "the arrow key steers";
        auto* label = w.scene->Find("Axes")->GetComponent<Text>();
        EXPECT_NE(label->text.find("Horizontal +1.00"), std::string::npos) << label->text;

        // The window's own picture: the sky above, the game's yellow timer.
        std::vector<std::uint8_t> px(std::size_t(W) * H * 3);
        // Framebuffer 0 is the window itself, not an off-screen target. A pack alignment of 1
        // keeps the rows at W * 3 bytes; the default of 4 would pad them for some widths and
        // overrun px.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        int yellow = 0;
        for (std::size_t i = 0; i < px.size(); i += 3)
            yellow += px[i] > 200 && px[i + 1] > 150 && px[i + 2] < 90;
        EXPECT_GT(yellow, 30);

        // F11 and Alt+Enter toggle borderless full screen.
        SDL_Event f11{};
        f11.type = SDL_KEYDOWN;
        f11.key.keysym.scancode = SDL_SCANCODE_F11;
        push(f11);
        frames(1);
        EXPECT_TRUE(win->fullscreen());
        // A copy of the F11 event keeps its type; just the key and the modifier change.
        SDL_Event altEnter = f11;
        altEnter.key.keysym.scancode = SDL_SCANCODE_RETURN;
        altEnter.key.keysym.mod = KMOD_LALT;
        push(altEnter);
        frames(1);
        EXPECT_FALSE(win->fullscreen());

        // A click held on the gas pedal pushes "Vertical" up.
        Vec2 gas = renderer.mapping(W, H).toPixels({560, -255});
        SDL_Event down{};
        down.type = SDL_MOUSEBUTTONDOWN;
        down.button.button = SDL_BUTTON_LEFT;
        down.button.x = int(gas.x);
        down.button.y = int(gas.y);
        push(down);
        // No button-up event is sent, so the pedal stays pressed through these frames and until
        // focus is lost.
        frames(10);
        EXPECT_GT(w.platform.input.GetAxis("Vertical"), 0.3f);

        probe->pauses.clear();  // a real desktop may have sent its own focus on opening
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        push(focus);
        frames(1);
        // The arrow key was pushed down at the start and no key-up followed, so the lost focus
        // alone can have cleared it.
        EXPECT_FALSE(w.platform.input.GetKey(Key::Right)) << "keys held when focus went are let go";
        // Read one frame after focus went, as the value the next five frames must leave unchanged.
        const float v = w.platform.input.GetAxis("Vertical");
        frames(5);
        EXPECT_FLOAT_EQ(w.platform.input.GetAxis("Vertical"), v) << "the pedal was let go too";
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        push(focus);
        frames(1);
        // Exactly one pause and one resume, in that order.
        EXPECT_EQ(probe->pauses, (std::vector<bool>{true, false}));
        // The scene's system points at the renderer, a local of this scope, so the scene has to go
        // before the scope ends.
        w.scene.reset();
    }
}

// ---- the program's one-frame picture ----

struct Ran {
    int code;
    std::string out;
};
// Runs the built program through the shell and returns its exit code with everything it printed,
// error output included. args goes to the shell as it is, so paths in it must not contain spaces.
Ran runGame(const std::string& args) {
    std::string cmd = std::string(TARVOCK_BINARY_DIR) + "/tarvock " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (std::fgets(buf.data(), buf.size(), p)) out += buf.data();
    // A program ended by a signal has no exit code and gives -1, which matches neither the 0 nor
    // the 2 that the test expects.
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Starts the real program instead of calling the renderer, and checks exit code, output and
// picture. As a Render test it is skipped where the EGL context cannot be made.
TEST_F(Render, ScreenshotCommandWritesThePictureOrExplains) {
    tvtest::TempDir dir;
    std::string png = (dir.path() / "menu.png").string();
    auto ok = runGame("--headless --screenshot " + png +
                      " --scene menu --size 320x180 --frames 5 --data-dir " + dir.path().string());
    ASSERT_EQ(ok.code, 0) << ok.out;
    EXPECT_NE(ok.out.find("frames 5, game time"), std::string::npos) << ok.out;
    RgbImage im;
    ASSERT_TRUE(loadPng(png, im));
    EXPECT_EQ(im.width, 320);
    EXPECT_EQ(im.height, 180);

    // A wrong argument must end with code 2 and a message that names the bad value and lists the
    // valid scenes.
    auto bad =
        runGame("--screenshot " + png + " --scene nowhere --data-dir " + dir.path().string());
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.out.find("unknown scene 'nowhere' (scenes: "), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("run, topdown"), std::string::npos) << bad.out;
    // A well-formed size can be refused too: 12x9000 has both numbers and still gets the usage
    // message.
    auto size = runGame("--screenshot " + png + " --size 12x9000");
    EXPECT_EQ(size.code, 2);
    EXPECT_NE(size.out.find("--size needs WIDTHxHEIGHT"), std::string::npos) << size.out;
}

}  // namespace
