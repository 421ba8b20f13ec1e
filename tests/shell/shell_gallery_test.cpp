// The gallery as a player opens it from the main menu: the camera rig is off, so the gallery's
// own camera must show every display vehicle in the place of its caption, and a caption says
// what opens its vehicle until it opens.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render.h"
#include "shell/unlocked.h"
#include "shell_fixture.h"

namespace {

// Canvas point (1280 x 720, origin at the centre, fitted into a w x h view as the renderer
// fits it) where a camera shows a world point.
tv::Vec2 onCanvas(const tv::Camera& cam, const tv::Vec3& p, float w, float h) {
    const tv::Vec3 v = cam.WorldToViewportPoint(p);
    const float s = std::min(w / 1280.0f, h / 720.0f);
    return {(v.x - 0.5f) * w / s, (v.y - 0.5f) * h / s};
}

TEST(ShellGallery, ItsCameraShowsEveryDisplayVehicleAboveItsCaption) {
    struct Case {
        int w, h;
    } sizes[] = {{1280, 720}, {640, 360}, {1024, 768}, {2560, 1080}};
    tvtest::Shell sh;
    sh.toMainMenu();
    sh.button("galleryButton")->Click();
    sh.w.frames(1);
    tv::Camera* cam = tv::Camera::main(*sh.w.scene);
    ASSERT_NE(cam, nullptr) << "nothing would be drawn behind the captions";
    EXPECT_NE(&cam->gameObject(), &sh.rig().gameObject());

    auto& gm = *sh.gm;
    ASSERT_EQ(gm.achievmentVehicles.size(), 16u);
    ASSERT_EQ(gm.achivementsVehiclesText.size(), 16u);
    for (const Case& c : sizes) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        // The 3D view is drawn at the screen's size; the renderer gives the camera its shape.
        sh.w.platform.screen.SetResolution(c.w, c.h, false);
        const float w = static_cast<float>(c.w), h = static_cast<float>(c.h);
        cam->aspect = w / h;
        sh.w.frames(1);
        for (std::size_t i = 0; i < 16; ++i) {
            SCOPED_TRACE("display vehicle " + std::to_string(i));
            tv::Renderer* body = gm.achievmentVehicles[i]->objectsChangeColor.at(0).get();
            ASSERT_NE(body, nullptr);
            ASSERT_TRUE(body->isActiveAndEnabled());
            const tv::Bounds b = body->bounds();
            EXPECT_TRUE(cam->sees(b));
            const tv::Vec2 caption = gm.achivementsVehiclesText[i]->canvasCenter();
            const tv::Vec2 centre = onCanvas(*cam, b.center(), w, h);
            EXPECT_NEAR(centre.x, caption.x, 25);
            EXPECT_GT(centre.y, caption.y + 30) << "above its caption";
            EXPECT_LT(centre.y, caption.y + 100) << "below the caption of the row above";
            // Within its place of 320 x 140 canvas units.
            tv::Vec2 lo(1e9f), hi(-1e9f);
            for (int k = 0; k < 8; ++k) {
                const tv::Vec3 corner((k & 1) ? b.max.x : b.min.x, (k & 2) ? b.max.y : b.min.y,
                                      (k & 4) ? b.max.z : b.min.z);
                const tv::Vec2 q = onCanvas(*cam, corner, w, h);
                lo = glm::min(lo, q);
                hi = glm::max(hi, q);
            }
            EXPECT_GT(hi.x - lo.x, 60) << "big enough to make out";
            EXPECT_LT(hi.x - lo.x, 310);
            EXPECT_LT(hi.y - lo.y, 130);
        }
    }

    sh.button("galleryBack")->Click();
    sh.w.frames(1);
    tv::Camera* back = tv::Camera::main(*sh.w.scene);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(&back->gameObject(), &sh.rig().gameObject()) << "the menu's city view returns";
}

TEST(ShellGallery, CaptionsNameWhatOpensTheirVehicleUntilItOpens) {
    struct Case {
        int display;
        const char* closed;
    } cases[] = {{0, "25 vehicles in a run"},
                 {1, "score over 3500"},
                 {7, "score over 11200"},
                 {15, "300 vehicles in a run"}};
    tvtest::Shell sh;
    sh.toMainMenu();
    auto& captions = sh.gm->achivementsVehiclesText;
    for (const Case& c : cases) EXPECT_EQ(captions[c.display]->text, c.closed);

    sh.gm->maxVehReached = 25;
    sh.gm->highScore = 3501;
    sh.gm->checkAchievments();
    EXPECT_EQ(captions[0]->text, "Unlocked");
    EXPECT_EQ(captions[1]->text, "Unlocked");
    EXPECT_EQ(captions[7]->text, "score over 11200");
    EXPECT_EQ(captions[15]->text, "300 vehicles in a run");
}

}  // namespace
