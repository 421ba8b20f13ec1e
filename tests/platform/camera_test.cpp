// A camera's matrices follow every change of its pose (its own or a parent's) and settings.
#include <gtest/gtest.h>

#include <functional>

#include "platform/render.h"
#include "test_support.h"

using namespace tv;

namespace {

// The matrices a camera that never worked them out before gives for the same pose and settings.
void expectFresh(tvtest::World& w, const Camera& cam, const char* when) {
    GameObject* go = w.scene->CreateGameObject("fresh");
    go->transform().setPosition(cam.transform().position());
    go->transform().setRotation(cam.transform().rotation());
    auto* fresh = go->AddComponent<Camera>();
    fresh->fieldOfView = cam.fieldOfView;
    fresh->aspect = cam.aspect;
    fresh->nearClipPlane = cam.nearClipPlane;
    fresh->farClipPlane = cam.farClipPlane;
    fresh->orthographic = cam.orthographic;
    fresh->orthographicSize = cam.orthographicSize;
    const Mat4 v = cam.viewMatrix(), fv = fresh->viewMatrix();
    const Mat4 p = cam.projectionMatrix(), fp = fresh->projectionMatrix();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(v[c][r], fv[c][r], 1e-4f) << when;
            EXPECT_EQ(p[c][r], fp[c][r]) << when;
        }
    w.scene->Destroy(go);
}

TEST(Camera, MatricesFollowPoseAndSettings) {
    tvtest::World w;
    GameObject* rig = w.scene->CreateGameObject("rig");
    GameObject* go = w.scene->CreateGameObject("camera", &rig->transform());
    go->transform().setLocalPosition(Vec3(0, 2, -5));
    auto* cam = go->AddComponent<Camera>();
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"first look", [] {}},
        {"parent moved", [&] { rig->transform().setPosition(Vec3(30, 0, 4)); }},
        {"parent turned", [&] { rig->transform().setRotation(quatFromEuler(Vec3(0, 70, 0))); }},
        {"camera pitched", [&] { go->transform().setLocalEulerAngles(Vec3(20, 0, 0)); }},
        {"field of view", [&] { cam->fieldOfView = 40; }},
        {"aspect", [&] { cam->aspect = 1.25f; }},
        {"clip planes",
         [&] {
             cam->nearClipPlane = 1;
             cam->farClipPlane = 300;
         }},
        {"orthographic", [&] { cam->orthographic = true; }},
        {"orthographic size", [&] { cam->orthographicSize = 12; }},
        {"perspective again", [&] { cam->orthographic = false; }},
    };
    for (const auto& [when, change] : changes) {
        change();
        expectFresh(w, *cam, when);
        // Asked twice in a row, the same answer.
        EXPECT_EQ(cam->viewMatrix(), cam->viewMatrix()) << when;
    }
    // A copy works its own matrices out for its own pose.
    GameObject* copy = w.scene->Instantiate(*go);
    copy->transform().setPosition(Vec3(-8, 3, 1));
    expectFresh(w, *copy->GetComponent<Camera>(), "copy moved");
}

}  // namespace
