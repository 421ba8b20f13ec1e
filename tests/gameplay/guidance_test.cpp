// The finish arrow and the random paint of a spawned vehicle.
#include "platform/render.h"
#include "run_fixture.h"
#include "vehicles/ColorChanger.h"
#include "vehicles/arrowIndicator.h"

namespace tvtest {
namespace {

using tv::Vec3;

// The five rows pin both conditions and the edge: 29.9 counts as near and 30 does not, and a near
// finish behind the camera still needs the arrow.
TEST(FinishArrow, HidesOnlyWhenNearAndOnScreen) {
    struct {
        float distance;
        bool onScreen;
        bool arrowShown;
    } cases[] = {{20, true, false},
                 {29.9f, true, false},
                 {30, true, true},
                 {20, false, true},
                 {45, true, true}};
    for (auto c : cases) {
        RunWorld w;
        w.start();
        w.body()->setIsKinematic(true);  // placed by hand from here on
        w.L.rig->setEnabled(false);      // and so is the camera
        const Vec3 finish = w.sp().specficfinisher->transform().position();
        // With no rotation the indicator's local offset is also its world offset. Subtracting it
        // below puts the indicator, not the vehicle's origin, at the wanted distance.
        w.veh()->transform().setRotation(tv::Quat(1, 0, 0, 0));
        // The indicator rides at its local offset; put it `distance` from the finish.
        const Vec3 offset = w.sp().finInd->transform().localPosition();
        w.veh()->transform().setPosition(finish + Vec3(c.distance, 0, 0) - offset);
        tv::Transform& cam = w.L.mainCamera->transform();
        cam.setPosition(finish + Vec3(0, 30, c.onScreen ? -40.0f : 40.0f));
        // On screen, the camera stands at z -40 and looks at the finish. Off screen, it stands at
        // z +40 and looks on to z +80, so the finish is behind it.
        cam.LookAt(finish + Vec3(0, 0, c.onScreen ? 0.0f : 80.0f));
        w.L.mainCamera->GetComponent<tv::Camera>()->farClipPlane = 1000;
        w.step(2);
        EXPECT_EQ(w.sp().finInd->isCloseby, c.distance < 30) << c.distance;
        EXPECT_EQ(w.L.finishMarker->isVisible(), c.onScreen) << c.distance;
        EXPECT_EQ(w.sp().finInd->arrow->activeSelf(), c.arrowShown)
            << c.distance << (c.onScreen ? " on screen" : " off screen");
        // And back when the vehicle drives away.
        w.veh()->transform().setPosition(finish + Vec3(100, 0, 0));
        // At 100 units the distance alone must bring the arrow back, even in the rows where the
        // finish marker was on screen.
        w.step(2);
        EXPECT_TRUE(w.sp().finInd->arrow->activeSelf());
    }
}

TEST(FinishArrow, PointsAtTheFinish) {
    RunWorld w;
    w.start();
    w.step(3);
    tv::Transform& fi = w.sp().finInd->transform();
    const Vec3 to = w.sp().specficfinisher->transform().position() - fi.position();
    const Vec3 flat = glm::normalize(Vec3(to.x, 0, to.z));
    const Vec3 fwd = fi.forward();
    // Height is dropped from both directions, so only the heading counts. A dot product above
    // 0.9999 allows an error of about 0.8 degrees.
    EXPECT_GT(glm::dot(glm::normalize(Vec3(fwd.x, 0, fwd.z)), flat), 0.9999f);
}

TEST(Paint, OneMaterialForEveryListedPart) {
    World w;
    auto paint = std::make_shared<tv::Material>();
    tv::GameObject* car;
    tv::Renderer *a, *b;
    {
        tv::Scene::BuildScope build(*w.scene);
        car = w.scene->CreateGameObject("car");
        a = w.scene->CreateGameObject("door", &car->transform())->AddComponent<tv::Renderer>();
        b = w.scene->CreateGameObject("hood", &car->transform())->AddComponent<tv::Renderer>();
        auto* cc = car->AddComponent<tv::ColorChanger>();
        cc->ObjToRecolor = {&a->gameObject(), &b->gameObject()};
        // With a single material to pick from, the random choice can have only one outcome, and
        // the test needs no seed.
        cc->ObjMaterials = {paint};
    }
    w.frames(1);
    EXPECT_EQ(a->sharedMaterial(), paint);
    EXPECT_EQ(b->sharedMaterial(), paint);
}

TEST(Paint, NothingListedChangesNothing) {
    World w;
    auto own = std::make_shared<tv::Material>();
    tv::Renderer* r;
    {
        tv::Scene::BuildScope build(*w.scene);
        tv::GameObject* car = w.scene->CreateGameObject("car");
        r = car->AddComponent<tv::Renderer>();
        r->setSharedMaterial(own);
        // The changer sits on the same object as the renderer and has a material to give, but
        // ObjToRecolor stays empty. Painting its own object by default would fail here.
        auto* cc = car->AddComponent<tv::ColorChanger>();
        cc->ObjMaterials = {std::make_shared<tv::Material>()};
    }
    w.frames(1);
    EXPECT_EQ(r->sharedMaterial(), own);
}

}  // namespace
}  // namespace tvtest
