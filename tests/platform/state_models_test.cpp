/*
 * Checks the state that audio sources, particle systems, renderers, materials and UI widgets
 * report, without judging sound or pictures. Each test builds its own world, attaches the
 * component to a new object and reads its state back after calls or simulated frames. Playback
 * depends on advancing the world, at 60 frames per second, whereas visibility and widget results
 * are read with no frame in between.
 */
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "test_support.h"

using namespace tv;

namespace {

TEST(AudioSource, DisablingSilencesEnablingDoesNotStartAndClipsEnd) {
    tvtest::World w;
    auto* src = w.scene->CreateGameObject("engine")->AddComponent<AudioSource>();
    auto clip = std::make_shared<AudioClip>();
    // Gives the clip a length of half a second without any sound data.
    clip->lengthOverride = 0.5f;
    src->clip = clip;
    EXPECT_FALSE(src->isPlaying()) << "never plays by itself";
    src->Play();
    EXPECT_TRUE(src->isPlaying());
    src->setEnabled(false);
    EXPECT_FALSE(src->isPlaying());
    src->Play();
    EXPECT_FALSE(src->isPlaying()) << "a disabled source cannot play";
    src->setEnabled(true);
    // Enabling only permits playing again; it takes a new Play to start.
    EXPECT_FALSE(src->isPlaying());
    src->pitch = 2;
    src->Play();
    w.frames(10);  // 1/6 s at pitch 2 = a third of a second of clip
    EXPECT_TRUE(src->isPlaying());
    // 20 frames at pitch 2 cover two thirds of a second of clip, past its end at 0.5 s.
    w.frames(10);
    EXPECT_FALSE(src->isPlaying()) << "a one-off clip ends";
    src->loop = true;
    src->Play();
    // 2 s at pitch 2 is 4 s of clip, eight times its length, so only looping can keep it playing.
    w.run(2.0f);
    EXPECT_TRUE(src->isPlaying());
}

TEST(ParticleSystem, PlayTimeRunsOnlyWhilePlayingAndACopyPlaysOn) {
    tvtest::World w;
    auto* ps = w.scene->CreateGameObject("smoke")->AddComponent<ParticleSystem>();
    // With looping off, the system lasts for its duration plus the lifetime of the last particle:
    // 0.5 + 0.25 = 0.75 s.
    ps->settings.loop = false;
    ps->settings.duration = 0.5f;
    ps->settings.startLifetime = 0.25f;
    w.frames(6);
    EXPECT_FALSE(ps->isPlaying()) << "never plays by itself";
    EXPECT_EQ(ps->playTime(), 0);
    ps->Play();
    w.frames(6);
    const float played = ps->playTime();
    EXPECT_NEAR(played, 0.1f, 1e-4);
    ps->Pause();
    w.frames(6);
    // Exact equality is right here, because a paused clock adds nothing at all.
    EXPECT_EQ(ps->playTime(), played) << "paused";
    ps->Play();
    w.frames(6);
    EXPECT_NEAR(ps->playTime(), 2 * played, 1e-4) << "resumed where it paused";
    // Copied at about 0.2 s of play time, so six more frames bring the copy to 0.3 s without a
    // call to Play.
    GameObject* copy = w.scene->Instantiate(ps->gameObject());
    auto* cps = copy->GetComponent<ParticleSystem>();
    w.frames(6);
    EXPECT_TRUE(cps->isPlaying());
    EXPECT_NEAR(cps->playTime(), 3 * played, 1e-4) << "a copy of a playing system plays on";
    // The original stood at 0.3 s; 30 more frames would make 0.8 s, just past its 0.75 s.
    w.frames(30);
    EXPECT_FALSE(ps->isPlaying()) << "a one-off ends after its duration and lifetime";
    EXPECT_FALSE(ps->isEmitting());
    const float ended = ps->playTime();
    w.frames(6);
    EXPECT_EQ(ps->playTime(), ended);
    // Play after the end starts again from zero, unlike Play after a pause, which continues.
    ps->Play();
    w.frames(6);
    EXPECT_NEAR(ps->playTime(), played, 1e-4) << "played again from the start";
}

TEST(Renderer, VisibleOnlyInsideAnEnabledCameraFrustum) {
    tvtest::World w;
    auto* camGo = w.scene->CreateGameObject("cam");
    auto* cam = camGo->AddComponent<Camera>();
    Mesh m;
    // Two opposite corners are enough to give the mesh a box of 2 units a side; no triangles are
    // needed for the visibility test.
    m.positions = {{-1, -1, -1}, {1, 1, 1}};
    auto mesh = makeMesh(m);
    auto* ahead = w.scene->CreateGameObject("ahead")->AddComponent<Renderer>();
    ahead->mesh = mesh;
    ahead->transform().setPosition({0, 0, 20});
    auto* behind = w.scene->CreateGameObject("behind")->AddComponent<Renderer>();
    behind->mesh = mesh;
    behind->transform().setPosition({0, 0, -20});
    // Straight ahead of the camera, so what hides it is distance and not direction.
    auto* far = w.scene->CreateGameObject("far")->AddComponent<Renderer>();
    far->mesh = mesh;
    far->transform().setPosition({0, 0, 5000});
    EXPECT_TRUE(ahead->isVisible());
    EXPECT_FALSE(behind->isVisible());
    EXPECT_FALSE(far->isVisible());
    camGo->transform().setEulerAngles({0, 180, 0});
    EXPECT_TRUE(behind->isVisible());
    EXPECT_FALSE(ahead->isVisible());
    // This is the only camera, so without it nothing counts as visible, even in the direction it
    // faces.
    cam->setEnabled(false);
    EXPECT_FALSE(behind->isVisible());
    // +x shows on the right of the picture.
    cam->setEnabled(true);
    camGo->transform().setEulerAngles({0, 0, 0});
    EXPECT_GT(cam->WorldToViewportPoint({5, 0, 20}).x, 0.5f);
}

TEST(Renderer, MaterialIsInstancedOnFirstAccess) {
    tvtest::World w;
    auto shared = std::make_shared<Material>();
    shared->color = Color::red();
    auto* a = w.scene->CreateGameObject("a")->AddComponent<Renderer>();
    a->setSharedMaterial(shared);
    // The first access gives this renderer its own copy and makes that its current material.
    // Painting it green therefore leaves other users of the shared one red.
    a->material().color = Color::green();
    EXPECT_EQ(shared->color, Color::red());
    EXPECT_EQ(a->sharedMaterial()->color, Color::green());
}

TEST(UiModel, DropdownClampsAndRunsHandlerOnlyOnChange) {
    tvtest::World w;
    auto* d = w.scene->CreateGameObject("cameraDropDown")->AddComponent<Dropdown>();
    d->options = {"Third person", "Top down"};
    std::vector<int> calls;
    d->onValueChanged = [&](int v) { calls.push_back(v); };
    // Three calls give two handler runs: 3 becomes 1 and is reported as 1, the next 1 changes
    // nothing, and -5 becomes 0.
    d->setValue(3);  // clamps to the last entry
    d->setValue(1);
    d->setValue(-5);
    EXPECT_EQ(calls, (std::vector<int>{1, 0}));
    auto* t = w.scene->CreateGameObject("volumeToggle")->AddComponent<Toggle>();
    int toggles = 0;
    t->onValueChanged = [&](bool) { ++toggles; };
    // The toggle starts off, so only the first switch to true is a change.
    t->setIsOn(false);
    t->setIsOn(true);
    t->setIsOn(true);
    EXPECT_EQ(toggles, 1);
    auto* b = w.scene->CreateGameObject("start")->AddComponent<Button>();
    int clicks = 0;
    b->AddListener([&] { ++clicks; });
    b->gameObject().SetActive(false);
    // The return value tells whether the click was taken; on a hidden button it is false and the
    // listener does not run.
    EXPECT_FALSE(b->Click());
    b->gameObject().SetActive(true);
    EXPECT_TRUE(b->Click());
    EXPECT_EQ(clicks, 1);
}

}  // namespace
