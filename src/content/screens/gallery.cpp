#include <algorithm>

#include "content/meshes.h"
#include "content/screens/screens.h"
#include "content/vehicle_templates.h"
#include "platform/primitives.h"
#include "platform/render.h"
#include "shell/GalleryLens.h"
#include "shell/GameMonitor.h"
#include "shell/unlocked.h"

namespace tv::screens {

namespace {

// The gallery's showroom: far below and beside the city, where no other camera looks.
const Vec3 kShowroom{2000, -500, 0};
constexpr float kShowroomDepth = 40;  // camera to the display vehicles, m
constexpr float kGalleryScale = 30;   // canvas units per metre
// Nose towards the viewer and to its left, the roof tipped into view.
const Quat kDisplayTurn = glm::angleAxis(glm::radians(-18.0f), Vec3(1, 0, 0)) *
                          glm::angleAxis(glm::radians(125.0f), Vec3(0, 1, 0));

// A display vehicle: one mesh in the vehicle's proportions, white where its paint is (the
// material colours it), dark glass and tyres; scaled to fit a gallery place.
struct DisplayModel {
    MeshPtr mesh;
    Vec3 centre{0};  // of the turned model's extent, before scaling
    float scale = 1;
};

DisplayModel displayModel(const VehicleDescription& d, bool boxy, const std::string& name) {
    const Color paint = Color::white(), glass{0.12f, 0.16f, 0.2f}, tyre{0.08f, 0.08f, 0.09f};
    const Vec3 s = d.bodySize;
    MeshBuilder mb;
    const float lowerH = boxy ? s.y * 0.85f : s.y * 0.55f;
    mb.box(Vec3(0, d.bodyLift + lowerH * 0.5f, 0), Vec3(s.x, lowerH, s.z), paint);
    if (boxy) {
        mb.box(Vec3(0, d.bodyLift + s.y * 0.7f, s.z * 0.5f - 0.05f),
               Vec3(s.x * 0.9f, s.y * 0.3f, 0.12f), glass);
    } else {
        const float cabinH = s.y - lowerH, cabinLen = s.z * 0.5f;
        mb.box(Vec3(0, d.bodyLift + lowerH + cabinH * 0.5f, -s.z * 0.05f),
               Vec3(s.x * 0.88f, cabinH, cabinLen), paint);
        mb.box(Vec3(0, d.bodyLift + lowerH + cabinH * 0.45f, -s.z * 0.05f),
               Vec3(s.x * 0.9f, cabinH * 0.6f, cabinLen * 1.02f), glass);
    }
    const float r = d.wheelRadius, width = r * 0.7f;
    for (float z : d.axleZ)
        for (float side : {-1.0f, 1.0f}) {
            // The cylinder grows along y from its base: lay it along x, centred on the wheel.
            const Mat4 m = glm::translate(Mat4(1), Vec3(side * d.track * 0.5f, 0, z)) *
                           glm::rotate(Mat4(1), glm::radians(90.0f), Vec3(0, 0, 1)) *
                           glm::translate(Mat4(1), Vec3(0, -width * 0.5f, 0));
            mb.cylinder(m, r, r, width, 10, tyre);
        }
    DisplayModel out;
    // The extent as the gallery camera sees it (along x and y once turned).
    Vec3 lo(1e9f), hi(-1e9f);
    for (const Vec3& p : mb.mesh().positions) {
        const Vec3 q = kDisplayTurn * p;
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
    }
    const Vec3 ext = hi - lo;
    // A place is 320 x 140 canvas units, its caption below: about 8 by 3 m of the showroom.
    out.scale = std::min({1.0f, 8.0f / std::max(ext.x, 0.01f), 3.0f / std::max(ext.y, 0.01f)});
    out.centre = (lo + hi) * 0.5f;
    out.mesh = mb.build(name);
    return out;
}

}  // namespace

// Achievement gallery: 16 display vehicles with captions. The camera rig is off while it
// shows, so the gallery brings its own camera, onto a showroom far outside the city where
// each display vehicle stands in the place of its caption.
GameObject* buildGallery(ScreenContext& c) {
    UiBuilder& ui = c.ui;
    Scene& scene = c.scene();
    GameMonitor* gm = c.gm;
    GameObject* gallery = c.screen("achievementsCanvas");
    Transform* g = &gallery->transform();
    ui.label(g, "galleryTitle", "GALLERY", Vec2(0, 310), 48, kTitle);
    GameObject* room = scene.CreateGameObject("Showroom", g);
    room->transform().setPosition(kShowroom);
    GameObject* lens = scene.CreateGameObject("Gallery Camera", &room->transform());
    lens->setTag("MainCamera");
    lens->transform().setLocalPosition(Vec3(0, 0, -kShowroomDepth));
    {
        auto* cam = lens->AddComponent<Camera>();
        // One metre of the showroom is kGalleryScale units of the 1280 x 720 canvas.
        cam->orthographic = true;
        cam->orthographicSize = 360.0f / kGalleryScale;
        cam->nearClipPlane = 1;
        cam->farClipPlane = 2 * kShowroomDepth;
        cam->backgroundColor = Color(0.08f, 0.09f, 0.12f, 1);
        cam->cullingMask = ~(1u << Camera::kMinimapLayer);
        auto* fit = lens->AddComponent<GalleryLens>();
        fit->lens = cam;
        fit->canvasHalfHeight = cam->orthographicSize;
    }
    GameObject* stands = scene.CreateGameObject("Display Vehicles", &room->transform());
    auto open = std::make_shared<Material>();
    open->name = "open";
    open->color = Color(0.95f, 0.62f, 0.12f);
    auto closed = std::make_shared<Material>();
    closed->name = "closed";
    closed->color = Color(0.3f, 0.31f, 0.34f);
    const auto& table = vehicleDescriptions();
    for (int i = 0; i < 16; ++i) {
        Vec2 at(-480.0f + 320.0f * static_cast<float>(i % 4),
                200.0f - 140.0f * static_cast<float>(i / 4));
        // Until it opens, a caption says what opens it.
        const GameMonitor::GalleryGoal goal = GameMonitor::galleryGoal(i);
        const std::string needs = goal.byScore
                                      ? "score over " + std::to_string(goal.threshold)
                                      : std::to_string(goal.threshold) + " vehicles in a run";
        Text* cap = ui.label(g, "vehicleCaption" + std::to_string(i), needs, at + Vec2(0, -50), 22,
                             Color(0.7f, 0.7f, 0.7f, 1), Vec2(300, 30));
        gm->achivementsVehiclesText.push_back(cap);
        GameObject* v =
            scene.CreateGameObject("Display Vehicle " + std::to_string(i), &stands->transform());
        auto* body = v->AddComponent<Renderer>();
        body->castShadows = false;
        body->setSharedMaterial(closed);
        const bool known = goal.vehicle >= 0 && goal.vehicle < static_cast<int>(table.size());
        const DisplayModel model =
            known ? displayModel(table[static_cast<std::size_t>(goal.vehicle)],
                                 table[static_cast<std::size_t>(goal.vehicle)].heavy,
                                 "display " + std::to_string(i))
                  : DisplayModel{primitives::cube(), Vec3(0), 1};
        body->mesh = model.mesh;
        v->transform().setLocalRotation(kDisplayTurn);
        v->transform().setLocalScale(Vec3(model.scale));
        v->transform().setLocalPosition(Vec3((at + Vec2(0, 15)) / kGalleryScale, 0) -
                                        model.centre * model.scale);
        auto* u = v->AddComponent<unlocked>();
        u->objectsChangeColor.push_back(body);
        u->openMaterial = open;
        gm->achievmentVehicles.push_back(u);
    }
    gm->Special = std::make_shared<Material>();
    gm->Special->name = "Special";
    gm->Special->color = kTitle;
    ui.button(g, "galleryBack", "BACK", Vec2(0, -320), call(gm, &GameMonitor::endAchievments));
    gallery->SetActive(false);
    gm->achievementsCanvas = gallery;
    return gallery;
}

}  // namespace tv::screens
