// Camera data sets, the camera integration of a run and the rig's following.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/physics.h"
#include "platform/resources.h"
#include "shell_fixture.h"

namespace {

using tv::CameraRig;

TEST(ShellCamera, DataFoldersHoldSmallHeavyAndMenuViewInOrder) {
    // Capturing starts before the first load, so the count at the end covers complaints from both
    // folders.
    tv::LogCapture log;
    tv::Resources res;
    auto rpg = tv::loadCameraDataSets(res, tv::GameMonitor::Constants::RPG_DATA_PATH);
    auto top = tv::loadCameraDataSets(res, tv::GameMonitor::Constants::TOPDOWN_DATA_PATH);
    ASSERT_EQ(rpg.size(), 3u);
    ASSERT_EQ(top.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rpg[i]->mode, CameraRig::ThirdPerson);
        EXPECT_EQ(top[i]->mode, CameraRig::TopDown);
    }
    // The number in front of each name gives its place in the list. Code that picks a set by
    // index, 0 for small, 1 for heavy and 2 for the menu, depends on this order.
    EXPECT_EQ(rpg[0]->name, "0_small");
    EXPECT_EQ(rpg[1]->name, "1_heavy");
    EXPECT_EQ(rpg[2]->name, "2_menu");
    EXPECT_GT(rpg[1]->distance, rpg[0]->distance) << "a heavy vehicle needs more room";
    EXPECT_GT(top[2]->distance, top[0]->distance);
    EXPECT_EQ(log.count("camera data"), 0);
}

TEST(ShellCamera, BadDataSetsAreRefusedWithTheLineAndReason) {
    struct Case {
        const char* text;
        // A fragment the message must contain, not the whole text, so the wording around it may
        // change.
        const char* says;
    } cases[] = {
        {"mode = 0\ndistance = 8\nzoom = 2\n", "line 3: unknown key 'zoom'"},
        {"mode = 0\ndistance = far\n", "line 2: distance needs a number, got 'far'"},
        {"mode = 0\ndistance = nan\n", "line 2: distance needs a number"},
        {"mode = 0\npitch = 95\n", "line 2: pitch 95 is outside"},
        {"mode = 5\n", "line 1: mode must be 0, 1, 2 or 3"},
        {"mode = 0\nmode = 3\n", "line 2: 'mode' given twice (first on line 1)"},
        {"distance = 8\n", "missing 'mode'"},
        {"mode = 0\nmin_distance = 10\nmax_distance = 5\n", "min_distance is above max_distance"},
        {"mode = 0\ndistance = 30\nmax_distance = 20\n", "distance lies outside"},
        {"mode = 0\nauto_rotate = maybe\n", "auto_rotate must be true or false"},
        {"mode 0\n", "line 1: expected 'key = value'"},
    };
    for (const auto& c : cases) {
        std::string err;
        // Refusal means a null result with the reason in err; the caller does not get a set with
        // half of its values read.
        EXPECT_EQ(tv::parseCameraRigData("x", c.text, &err), nullptr) << c.text;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.text << " -> " << err;
    }
    std::string err;
    // Everything the reader tolerates in one text: a comment line, an empty line, a leading space,
    // a trailing comment, a carriage return and an equals sign without spaces.
    auto ok = tv::parseCameraRigData("ok", "# comment\n\n mode = 3 # top\r\npitch=70\n", &err);
    ASSERT_NE(ok, nullptr) << err;
    EXPECT_EQ(ok->mode, 3);
    EXPECT_EQ(ok->pitch, 70);
}

TEST(ShellCamera, ABadFileKeepsItsPlaceWithBuiltInValues) {
    tvtest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Data/RPG");
    auto write = [&](const char* name, const char* text) {
        std::ofstream(dir.path() / "Data/RPG" / name) << text;
    };
    write("0_small.cam", "mode = 0\ndistance = 6\n");
    write("1_heavy.cam", "mode = 0\ndistance = -4\n");
    write("2_menu.cam", "mode = 0\ndistance = 14\n");
    tv::LogCapture log;
    tv::CameraRigData fallback;
    // 9 occurs in none of the three files, so finding it below proves that the value came from the
    // fallback.
    fallback.distance = 9;
    auto sets = tv::loadCameraDataSets(tv::Resources(dir.path()), "Data/RPG", fallback);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0]->distance, 6);
    // The refused file still fills index 1. Were it dropped, the menu view would slide into that
    // place and heavy vehicles would be shown with it.
    EXPECT_EQ(sets[1]->distance, 9);
    EXPECT_EQ(sets[1]->name, "1_heavy");
    EXPECT_EQ(sets[2]->distance, 14);
    EXPECT_TRUE(log.contains("1_heavy.cam: line 2: distance -4 is outside"));
}

TEST(ShellCamera, EachVehicleGetsTheDataSetForItsSize) {
    tvtest::Shell sh;
    sh.toMainMenu();
    auto& rig = sh.rig();
    auto& cm = sh.cam();
    sh.gm->startGame();
    EXPECT_TRUE(cm.rpg);
    EXPECT_EQ(rig.target.get(), &cm.gameObject()) << "the run's node until the first vehicle";
    auto* car = sh.w.scene->CreateGameObject("car");
    // Remembered to show that updates in third person leave the slot of the other mode alone.
    auto topBefore = rig.data.topDown;
    cm.CameraUpdate(34, car, false);
    EXPECT_EQ(rig.target.get(), car);
    EXPECT_EQ(rig.data.rpg, cm.rpgDatas[0]);
    // The same car gets another set here, so the choice is made anew at each call and is not
    // remembered with the target.
    cm.CameraUpdate(35, car, true);
    EXPECT_EQ(rig.data.rpg, cm.rpgDatas[1]);
    EXPECT_EQ(rig.data.topDown, topBefore);

    // In top-down only the top-down slot moves.
    cm.updateCameraType(1);
    // Taken after the switch to top-down, so it holds the heavy set from the last third-person
    // call and must survive the two updates that follow.
    auto rpgBefore = rig.data.rpg;
    cm.CameraUpdate(34, car, false);
    EXPECT_EQ(rig.data.topDown, cm.topDownDatas[0]);
    cm.CameraUpdate(52, car, true);
    EXPECT_EQ(rig.data.topDown, cm.topDownDatas[1]);
    EXPECT_EQ(rig.data.rpg, rpgBefore);
}

TEST(ShellCamera, EndingARunLeavesTheCameraOnAMenuPointWithTheMenuView) {
    for (int mode : {0, 1}) {
        // The menu point depends on the launch, so several clocks are tried and the check below
        // accepts whichever point of the list was taken.
        for (std::uint32_t clock : {1000u, 2000u, 3000u}) {
            tvtest::Shell sh({}, clock);
            sh.toMainMenu();
            auto& rig = sh.rig();
            sh.gm->cameraDropDown->setValue(mode);
            sh.gm->startGame();
            auto* car = sh.w.scene->CreateGameObject("car");
            // Puts the heavy set, index 1, in the slot first, so finding index 2 afterwards shows
            // that ending the run replaced it.
            sh.cam().CameraUpdate(40, car, true);
            // Switching off the controller object is what ends the run here; the camera must be
            // back on a menu point without a further frame.
            sh.gm->levelController->SetActive(false);
            const auto& pts = sh.gm->cameraTargerts;
            EXPECT_NE(std::find(pts.begin(), pts.end(), rig.target), pts.end());
            if (mode == 0)
                EXPECT_EQ(rig.data.rpg, sh.cam().rpgDatas[2]);
            else
                EXPECT_EQ(rig.data.topDown, sh.cam().topDownDatas[2]);
        }
    }
}

// A bare rig following a moving object, with the real physics world for the buildings.
struct RigWorld {
    // The world owns the scene, and rig and car are plain pointers into it, valid only as long as
    // this member lives.
    tvtest::World w;
    tv::CameraRig* rig = nullptr;
    tv::GameObject* car = nullptr;
    tv::CameraRigDataPtr orbit, top;
    explicit RigWorld(bool physics = false) {
        // Physics goes in before the first object is made. Tests without buildings or crowns leave
        // it out.
        if (physics) tv::installPhysics(*w.scene);
        tv::Resources res;
        orbit = tv::loadCameraDataSets(res, "Data/RPG")[0];
        top = tv::loadCameraDataSets(res, "Data/TopDown")[0];
        tv::Scene::BuildScope b(*w.scene);
        car = w.scene->CreateGameObject("car");
        auto* cam = w.scene->CreateGameObject("cam");
        rig = cam->AddComponent<tv::CameraRig>();
        rig->target = car;
        rig->data.rpg = orbit;
        rig->data.topDown = top;
    }
    float distance() const {
        // Measured from the look-at point, which lies the set's height above the vehicle's origin,
        // so the result compares directly with the set's distance.
        return glm::length(rig->transform().position() -
                           (car->transform().position() + tv::Vec3(0, orbit->height, 0)));
    }
};

TEST(ShellCamera, OrbitFollowsSmoothlyBehindAMovingVehicle) {
    RigWorld rw;
    rw.w.frames(1);
    EXPECT_NEAR(rw.distance(), rw.orbit->distance, 1e-3f) << "a new target is a cut";
    // Drive along +x at 20 m/s for 5 s, heading +x.
    rw.car->transform().setEulerAngles(tv::Vec3(0, 90, 0));
    tv::Vec3 prevCam = rw.rig->transform().position();
    float maxStep = 0;
    for (int f = 0; f < 300; ++f) {
        rw.car->transform().setPosition(tv::Vec3(20.0f * (f + 1) / 60.0f, 0, 0));
        rw.w.frames(1);
        tv::Vec3 c = rw.rig->transform().position();
        // Keeps the largest single camera movement of the drive. The vehicle moves 0.33 m a frame,
        // so the limit of 1 m leaves room for catching up but not for a cut.
        maxStep = std::max(maxStep, glm::length(c - prevCam));
        prevCam = c;
    }
    EXPECT_LT(maxStep, 1.0f) << "no jumps at 20 m/s (0.33 m a frame)";
    rw.w.run(2);  // stopped: the lag closes
    tv::Vec3 cam = rw.rig->transform().position();
    tv::Vec3 car = rw.car->transform().position();
    EXPECT_LT(cam.x, car.x) << "behind the vehicle";
    EXPECT_NEAR(cam.z, car.z, 1.0f);
    EXPECT_GT(cam.y, car.y);
    EXPECT_NEAR(rw.distance(), rw.orbit->distance, 1.5f);
    // It looks at the vehicle.
    tv::Vec3 toCar = glm::normalize(car + tv::Vec3(0, rw.orbit->height, 0) - cam);
    // A dot product of 0.99 allows the view to be off by about 8 degrees.
    EXPECT_GT(glm::dot(rw.rig->transform().forward(), toCar), 0.99f);
}

TEST(ShellCamera, ATargetSetDownFarAwayIsACutBehindItsNewHeading) {
    RigWorld rw;
    rw.w.frames(1);
    // A short move is followed; a jump across the city is cut to, facing its new way.
    rw.car->transform().setPosition(tv::Vec3(0, 0, 3));
    rw.w.frames(1);
    // The camera stands behind on the -z side, so 3 m forward opens the gap. A camera moved
    // rigidly with the vehicle would keep the exact distance and fail here.
    EXPECT_GT(rw.distance(), rw.orbit->distance + 0.5f) << "followed with a lag";
    rw.car->transform().setPositionAndRotation(tv::Vec3(120, 0, -40),
                                               tv::quatFromEuler(tv::Vec3(0, -90, 0)));
    rw.w.frames(1);
    // As tight as after the very first frame: a lag left over from the old place would show up
    // here.
    EXPECT_NEAR(rw.distance(), rw.orbit->distance, 1e-3f);
    const tv::Vec3 rel = rw.rig->transform().position() - rw.car->transform().position();
    // Behind a vehicle facing -x is the +x side. The camera also stands higher than its look-at
    // point, so the level part of the distance is a little under the whole, hence nine tenths.
    EXPECT_GT(rel.x, rw.orbit->distance * 0.9f) << "behind a vehicle that faces -x";
}

TEST(ShellCamera, PointerOrbitsAndZoomsWithinTheDataSetsLimits) {
    RigWorld rw;
    rw.w.frames(1);
    float yaw = rw.rig->orbitYaw();
    // Writes the rig's own input directly, which leaves pointer handling and the UI out of this
    // test.
    rw.rig->input.dragging = true;
    rw.rig->input.dragDelta = tv::Vec2(100, 0);
    rw.w.frames(1);
    EXPECT_NEAR(rw.rig->orbitYaw(), yaw + 100 * rw.orbit->orbitSensitivity, 1e-3f);
    rw.rig->input.dragging = false;
    for (int i = 0; i < 50; ++i) {
        // Positive zoom moves in. Fifty frames of 5 ask for far more than the range holds, so the
        // result rests on the limit, and the two seconds afterwards let the smoothing settle.
        rw.rig->input.zoom = 5;
        rw.w.frames(1);
    }
    rw.w.run(2);
    EXPECT_NEAR(rw.rig->orbitDistance(), rw.orbit->minDistance, 0.05f);
    for (int i = 0; i < 50; ++i) {
        rw.rig->input.zoom = -5;
        rw.w.frames(1);
    }
    rw.w.run(2);
    EXPECT_NEAR(rw.rig->orbitDistance(), rw.orbit->maxDistance, 0.05f);
}

TEST(ShellCamera, DragsOnTheViewOrbitAndPinchesZoomButPressesOnTheUiDoNot) {
    RigWorld rw;
    auto* b = rw.w.scene->CreateGameObject("button");
    b->transform().setLocalPosition(tv::Vec3(-500, -300, 0));
    b->AddComponent<tv::Button>()->size = tv::Vec2(200, 100);
    // Plays one frame of input in the order the program needs: begin the frame, push the events,
    // set the wheel, then run the scene. An event holds the pointer's id, its canvas position and
    // whether it is down.
    auto frame = [&](std::vector<tv::PointerEvent> events, float wheel = 0) {
        auto& in = rw.w.platform.input;
        in.beginFrame();
        for (auto& e : events) in.pushPointer(e);
        in.wheel = wheel;
        rw.w.frames(1);
    };
    frame({});
    const float sens = rw.orbit->orbitSensitivity;
    float yaw = rw.rig->orbitYaw();
    // A drag that starts on the button belongs to the UI.
    frame({{0, {-500, -300}, true}});
    // Moves 100 units while held, as far as the drag further down that does turn the camera, so
    // only the starting point makes the difference.
    frame({{0, {-400, -300}, true}});
    frame({{0, {-400, -300}, false}});
    EXPECT_FLOAT_EQ(rw.rig->orbitYaw(), yaw);
    // One on the view turns the camera by its movement.
    frame({{0, {100, 0}, true}});
    frame({{0, {160, 0}, true}});
    frame({{0, {200, 0}, true}});
    // The two moves of 60 and 40 units add up to 100; the press itself adds nothing.
    EXPECT_NEAR(rw.rig->orbitYaw(), yaw + 100 * sens, 1e-3f);
    frame({{0, {200, 0}, false}});
    // Two fingers spreading by 200 units zoom in by two steps; they do not orbit.
    yaw = rw.rig->orbitYaw();
    // Lets the distance settle, so that before is a resting value and not a point on the way.
    rw.w.run(1);
    float before = rw.rig->orbitDistance();
    frame({{1, {-100, 0}, true}, {2, {100, 0}, true}});
    // The gap between the fingers grows from 200 to 400 units, and 100 units count as one zoom
    // step.
    frame({{1, {-200, 0}, true}, {2, {200, 0}, true}});
    frame({{1, {-200, 0}, false}, {2, {200, 0}, false}});
    rw.w.run(2);
    EXPECT_NEAR(rw.rig->orbitDistance(), before - 2 * rw.orbit->zoomSensitivity, 0.05f);
    EXPECT_FLOAT_EQ(rw.rig->orbitYaw(), yaw);
    // The mouse wheel zooms out.
    frame({}, -1);
    // Begins a fresh input frame, so the wheel's -1 counts once and not again in each frame of the
    // next two seconds.
    rw.w.platform.input.beginFrame();
    rw.w.run(2);
    // The pinch left the distance two steps below before; one step out leaves it one step below.
    EXPECT_NEAR(rw.rig->orbitDistance(), before - rw.orbit->zoomSensitivity, 0.05f);
}

TEST(ShellCamera, OrbitStopsInFrontOfABuilding) {
    RigWorld rw(true);
    // A block two metres behind the vehicle, which looks along +z.
    auto* block = rw.w.scene->CreateGameObject("block");
    block->transform().setPosition(tv::Vec3(0, 5, -4));
    // With its centre at z = -4 and a depth of 2 the block reaches from -5 to -3, and it stands 10
    // m high from the ground up, so the camera cannot see over it.
    block->transform().setLocalScale(tv::Vec3(20, 10, 2));
    block->AddComponent<tv::BoxCollider>();
    rw.w.frames(2);
    tv::Vec3 cam = rw.rig->transform().position();
    EXPECT_GT(cam.z, -3.0f) << "in front of the block's face at z = -3";
    EXPECT_LT(rw.distance(), 3.0f);
    // Without the block the camera eases back out.
    rw.w.scene->Destroy(block);
    // Moving in happened within two frames, while the way back out is gradual and gets three
    // seconds.
    rw.w.run(3);
    EXPECT_NEAR(rw.distance(), rw.orbit->distance, 0.1f);
}

TEST(ShellCamera, TreeCrownsNeitherPullTheOrbitInNorLiftIt) {
    // The vehicle looks along +z; the camera stands 7 m behind and above its look-at point.
    // Leaves are no wall: it stays there, looking at the vehicle, whatever crown is near.
    struct Case {
        const char* what;
        tv::Vec3 center;
        float radius;
    } cases[] = {
        {"a crown on the way back", {0, 3, -4}, 1.5f},
        {"a crown round the look-at point", {0, 1.6f, -1}, 7},
        {"a crown beside the way", {4, 3, -5}, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, so a crown added for an earlier one cannot influence the
        // next.
        RigWorld rw(true);
        tv::CameraKeepOut::of(*rw.w.scene).add({c.center, c.radius});
        float most = 0;
        for (int f = 0; f < 60; ++f) {
            rw.w.frames(1);
            // Keeps the highest lift of the whole second, so one that rises and falls again before
            // the end is still caught.
            most = std::max(most, rw.rig->lift());
        }
        const tv::Vec3 cam = rw.rig->transform().position(),
                       pivot = rw.car->transform().position() + tv::Vec3(0, rw.orbit->height, 0);
        EXPECT_NEAR(rw.distance(), rw.orbit->distance, 1e-2f);
        EXPECT_LT(most, 0.5f);
        EXPECT_GT(glm::dot(rw.rig->transform().forward(), glm::normalize(pivot - cam)), 0.99f);
    }
}

TEST(ShellCamera, TopDownFollowsFromAbove) {
    RigWorld rw;
    rw.w.frames(1);
    rw.rig->mode = CameraRig::TopDown;
    for (int f = 0; f < 240; ++f) {
        // 10 m/s for four seconds, ending at z = 40; the three seconds after the loop let the
        // camera catch up before it is measured.
        rw.car->transform().setPosition(tv::Vec3(0, 0, 10.0f * (f + 1) / 60.0f));
        rw.w.frames(1);
    }
    rw.w.run(3);
    tv::Vec3 cam = rw.rig->transform().position();
    tv::Vec3 car = rw.car->transform().position();
    // The angle of the camera above the vehicle, from height over distance: 10 m up at 20 m away
    // gives asin(0.5), or 30 degrees.
    float pitch = std::asin((cam.y - car.y) / glm::length(cam - car)) * tv::kRad2Deg;
    EXPECT_NEAR(pitch, rw.top->pitch, 0.5f);
    EXPECT_NEAR(glm::length(cam - car), rw.top->distance, 0.5f);
    // An empty node is ignored.
    rw.rig->SetTarget(static_cast<tv::GameObject*>(nullptr));
    // A null target leaves the previous one in place, so the camera keeps following the car.
    EXPECT_EQ(rw.rig->target.get(), rw.car);
}

TEST(ShellCamera, RigStartsInTheStoredModeWhenItHasATarget) {
    for (int stored : {0, 3, 7}) {
        tvtest::Shell sh(
            [&](tv::Platform& p) { p.prefs.SetInt(CameraRig::ACTIVE_AWAKE_CAM, stored); });
        // 7 is no camera mode, so the rig reports -1 for it, yet the list still ends up on
        // top-down as the next check shows.
        EXPECT_EQ(sh.rig().initialisedMode(), stored == 7 ? -1 : stored);
        // Any stored value but 0 shows top-down in the list, whose handler sets the mode.
        EXPECT_EQ(sh.rig().mode, stored == 0 ? CameraRig::ThirdPerson : CameraRig::TopDown);
    }
}

}  // namespace
