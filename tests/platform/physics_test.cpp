#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics_fixture.h"

using namespace tv;
using tvtest::addBox;
using tvtest::addGround;
using tvtest::PhysicsScene;

namespace {

// Writes every notice it gets as "kind:other-object-name".
struct Recorder : ComponentT<Recorder> {
    std::vector<std::string> log;
    std::vector<Collision> hits;
    void OnCollisionEnter(const Collision& c) override {
        log.push_back("hit:" + c.gameObject->name());
        hits.push_back(c);
    }
    void OnTriggerEnter(Collider& o) override { log.push_back("enter:" + o.gameObject().name()); }
    void OnTriggerExit(Collider& o) override { log.push_back("exit:" + o.gameObject().name()); }
    int count(const std::string& s) const { return int(std::count(log.begin(), log.end(), s)); }
};

GameObject* addTrigger(Scene& s, const Vec3& pos, const Vec3& size, const std::string& name) {
    GameObject* g = s.CreateGameObject(name);
    g->transform().setPosition(pos);
    auto* c = g->AddComponent<BoxCollider>();
    c->setSize(size);
    c->setIsTrigger(true);
    return g;
}

}  // namespace

TEST(Physics, DynamicBoxSettlesOnGroundAndSleeps) {
    PhysicsScene w;
    addGround(*w.scene);
    GameObject* box = addBox(*w.scene, {0, 3, 0}, {1, 1, 1}, 10);
    auto* rb = box->GetComponent<Rigidbody>();
    w.seconds(1.0f);
    EXPECT_LT(box->transform().position().y, 3.0f);  // it fell
    w.seconds(3.0f);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.02f);
    EXPECT_LT(glm::length(rb->velocity()), 0.05f);
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_EQ(w.physics->bodyCount(), 1);
    EXPECT_EQ(w.physics->staticColliderCount(), 1);
}

TEST(Physics, SleepingBodyWakesWhenPushedByKinematic) {
    PhysicsScene w;
    addGround(*w.scene);
    GameObject* box = addBox(*w.scene, {0, 0.5f, 0}, {1, 1, 1}, 10);
    GameObject* pusher = addBox(*w.scene, {-3, 0.5f, 0}, {1, 1, 1}, 100, true, "Pusher");
    w.seconds(3.0f);
    ASSERT_TRUE(box->GetComponent<Rigidbody>()->IsSleeping());
    // Moving the kinematic body by its transform, 5 m/s towards the box.
    for (int i = 0; i < 100; ++i) {
        pusher->transform().Translate({0.1f, 0, 0});
        w.step();
    }
    EXPECT_NEAR(pusher->transform().position().x, 7.0f, 1e-3f);
    EXPECT_GT(box->transform().position().x, 7.4f);              // pushed ahead of it, not through
    EXPECT_NEAR(pusher->transform().position().y, 0.5f, 1e-4f);  // kinematic: no gravity
}

TEST(Physics, MovePositionPushesAndUpdatesTransformAfterStep) {
    PhysicsScene w;
    GameObject* box = addBox(*w.scene, {0, 0, 0}, {1, 1, 1}, 1);
    box->GetComponent<Rigidbody>()->setUseGravity(false);
    GameObject* pusher = addBox(*w.scene, {-2, 0, 0}, {1, 1, 1}, 1, true, "Pusher");
    auto* prb = pusher->GetComponent<Rigidbody>();
    w.step();
    for (int i = 1; i <= 50; ++i) {
        prb->MovePosition({-2 + 0.08f * i, 0, 0});
        w.step();
    }
    EXPECT_NEAR(pusher->transform().position().x, 2.0f, 1e-4f);
    EXPECT_GT(box->transform().position().x, 2.4f);
    EXPECT_GT(box->GetComponent<Rigidbody>()->velocity().x, 1.0f);
}

TEST(Physics, KinematicJumpDoesNotFlingWhatItLandsOn) {
    PhysicsScene w;
    addGround(*w.scene);
    GameObject* box = addBox(*w.scene, {50, 0.5f, 0}, {1, 1, 1}, 10);
    GameObject* replay = addBox(*w.scene, {0, 0.5f, 0}, {1, 1, 2}, 1000, true, "Replay");
    w.step(5);
    replay->transform().setPosition({49.2f, 0.5f, 0});  // restarts overlapping the box
    w.step(10);
    auto* rb = box->GetComponent<Rigidbody>();
    EXPECT_GT(box->transform().position().x, 50.0f);  // pushed out of the way
    EXPECT_LT(glm::length(rb->velocity()), 15.0f);    // not at the 2,500 m/s of the jump
}

TEST(Physics, MakingKinematicStopsTheBodyWhereItIs) {
    PhysicsScene w;
    GameObject* box = addBox(*w.scene, {0, 10, 0}, {1, 1, 1}, 5);
    auto* rb = box->GetComponent<Rigidbody>();
    rb->setVelocity({3, 0, 0});
    w.seconds(0.5f);
    rb->setIsKinematic(true);
    Vec3 at = box->transform().position();
    EXPECT_EQ(rb->velocity(), Vec3(0));
    w.seconds(1.0f);
    EXPECT_NEAR(glm::distance(box->transform().position(), at), 0.0f, 1e-5f);
    // And back: it falls again from rest.
    rb->setIsKinematic(false);
    w.seconds(0.5f);
    EXPECT_LT(box->transform().position().y, at.y - 0.5f);
    EXPECT_NEAR(box->transform().position().x, at.x, 1e-3f);
}

TEST(Physics, ContactBeginsOnceWithPointsAndAgainOnlyAfterSeparation) {
    PhysicsScene w;
    GameObject* ground = addGround(*w.scene);
    GameObject* box = addBox(*w.scene, {0, 1, 0}, {1, 1, 1}, 10, false, "Crate");
    auto* rec = box->AddComponent<Recorder>();
    auto* groundRec = ground->AddComponent<Recorder>();
    w.seconds(2.0f);
    ASSERT_EQ(rec->log, std::vector<std::string>{"hit:Ground"});
    EXPECT_EQ(groundRec->log, std::vector<std::string>{"hit:Crate"});
    const Collision& c = rec->hits.front();
    ASSERT_FALSE(c.contacts.empty());
    EXPECT_EQ(c.rigidbody, nullptr);  // the ground is static
    EXPECT_EQ(c.collider, ground->GetComponent<BoxCollider>());
    EXPECT_NEAR(c.contacts[0].point.y, 0.0f, 0.05f);
    EXPECT_NEAR(c.contacts[0].normal.y, 1.0f, 1e-3f);  // from the ground towards the crate
    EXPECT_EQ(c.contacts[0].thisCollider, box->GetComponent<BoxCollider>());
    EXPECT_LT(c.relativeVelocity.y, -1.0f);  // it was falling onto the ground
    EXPECT_NEAR(groundRec->hits.front().contacts[0].normal.y, -1.0f, 1e-3f);

    // Lift it clear and drop it again: a second contact.
    box->transform().setPosition({0, 2, 0});
    box->GetComponent<Rigidbody>()->setVelocity({0, 0, 0});
    w.step(5);
    EXPECT_EQ(rec->log.size(), 1u);
    w.seconds(2.0f);
    EXPECT_EQ(rec->count("hit:Ground"), 2);
}

TEST(Physics, KinematicBodiesTouchNeitherEachOtherNorStatics) {
    PhysicsScene w;
    addGround(*w.scene);
    GameObject* a = addBox(*w.scene, {0, 0.4f, 0}, {2, 1, 2}, 10, true, "A");
    GameObject* b = addBox(*w.scene, {0.5f, 0.4f, 0}, {2, 1, 2}, 10, true, "B");
    auto* ra = a->AddComponent<Recorder>();
    auto* rb = b->AddComponent<Recorder>();
    w.seconds(0.5f);
    EXPECT_TRUE(ra->log.empty());
    EXPECT_TRUE(rb->log.empty());
    // A dynamic body meeting a kinematic one does make contact, on both sides.
    GameObject* d = addBox(*w.scene, {0, 2, 0}, {1, 1, 1}, 1, false, "D");
    w.seconds(1.0f);
    EXPECT_EQ(ra->count("hit:D"), 1);
    EXPECT_EQ(d->transform().position().y > 1.0f, true);  // resting on the kinematic pair
}

// What the benchmarks' premise checks read: a kinematic body's pair with a moving one, and
// its loose broadphase box finding that pair before the bodies are near.
TEST(Physics, PairCountsSeeKinematicPairsAndTheLooseBox) {
    struct Case {
        bool loose;
        float gap;  // (m) between the two boxes
        int kinematic;
    } cases[] = {{true, 0.5f, 1}, {false, 0.5f, 0}, {true, 3.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "loose " << c.loose << " gap " << c.gap);
        PhysicsScene w;
        w.physics->setLooseKinematicBoxes(c.loose);
        addGround(*w.scene);
        addBox(*w.scene, {0, 0.5f, 0}, {1, 1, 1}, 10, false, "D");
        GameObject* k = addBox(*w.scene, {1 + c.gap, 0.5f, 0}, {1, 1, 1}, 10, true, "K");
        w.step(2);
        // Moved a little each step: the loose box stays where it was put.
        k->transform().setPosition({1.01f + c.gap, 0.5f, 0});
        w.step(1);
        const PhysicsWorld::PairCounts pc = w.physics->pairCounts();
        EXPECT_EQ(pc.kinematic, c.kinematic);
        EXPECT_EQ(pc.pairs, 1 + c.kinematic);  // the dynamic box on the ground, and that
    }
}

// A kinematic body moved by its pose pushes with the velocity of that move: 5 m/s along x
// while turning 50 degrees a second; standing still again, none.
TEST(Physics, KinematicBodyMovesWithTheVelocityOfItsPoses) {
    PhysicsScene w;
    addGround(*w.scene);
    GameObject* k = addBox(*w.scene, {0, 2, 0}, {1, 1, 1}, 10, true, "K");
    auto* rb = k->GetComponent<Rigidbody>();
    w.step(1);
    for (int i = 1; i <= 5; ++i) {
        k->transform().setPositionAndRotation({0.1f * i, 2, 0}, quatFromEuler({0, 1.0f * i, 0}));
        w.step(1);
    }
    const float turn = 1.0f * kDeg2Rad / 0.02f;  // rad/s about +y
    const Vec3 at = k->transform().position() + Vec3(0, 0, 1);
    const Vec3 v = rb->GetPointVelocity(at);
    EXPECT_NEAR(v.x, 5 + turn, 0.01f);  // the turn carries a point 1 m ahead along +x
    EXPECT_NEAR(v.y, 0, 1e-3f);
    EXPECT_NEAR(v.z, 0, 1e-3f);
    w.step(1);
    EXPECT_NEAR(glm::length(rb->GetPointVelocity(at)), 0, 1e-5f);
}

// A ray that ignores triggers goes through a body's trigger part as if it were not there.
TEST(Physics, RaysIgnoringTriggersPassABodysZoneAndStopAtItsSolids) {
    PhysicsScene w;
    addGround(*w.scene);
    GameObject* car = addBox(*w.scene, {0, 0.5f, 0}, {2, 1, 4}, 10, true, "Car");
    GameObject* zone = w.scene->CreateGameObject("Zone", &car->transform());
    auto* z = zone->AddComponent<BoxCollider>();
    z->setSize({8, 3, 10});
    z->setIsTrigger(true);
    w.step(1);
    struct Case {
        Vec3 from;
        QueryTriggerInteraction q;
        const char* hit;
        float distance;
    } cases[] = {
        {{3, 2, 0}, QueryTriggerInteraction::Ignore, "Ground", 2},  // through the zone only
        {{0, 2, 0}, QueryTriggerInteraction::Ignore, "Car", 1},     // onto the roof
        {{3, 2, 0}, QueryTriggerInteraction::Collide, "Zone", 0},   // starts inside the zone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit);
        RaycastHit hit;
        ASSERT_TRUE(w.physics->Raycast(c.from, {0, -1, 0}, hit, 5, kDefaultRaycastLayers, c.q));
        EXPECT_EQ(hit.collider->gameObject().name(), c.hit);
        if (c.distance > 0) {
            EXPECT_NEAR(hit.distance, c.distance, 0.02f);
        }
    }
}

TEST(Physics, ChildCollidersFormOneBodyAndNameTheTouchingPart) {
    PhysicsScene w;
    GameObject* ground = addGround(*w.scene);
    auto* groundRec = ground->AddComponent<Recorder>();
    GameObject* car;
    {
        Scene::BuildScope build(*w.scene);
        car = w.scene->CreateGameObject("Car");
        car->transform().setPosition({0, 2, 0});
        car->AddComponent<Rigidbody>()->setMass(100);
        GameObject* bodyPart = w.scene->CreateGameObject("Chassis", &car->transform());
        bodyPart->transform().setLocalPosition({0, 0, 0});
        bodyPart->AddComponent<BoxCollider>()->setSize({2, 0.5f, 4});
        GameObject* roof = w.scene->CreateGameObject("Roof", &car->transform());
        roof->transform().setLocalPosition({0, 0.75f, 0});
        roof->AddComponent<BoxCollider>()->setSize({1.5f, 1, 2});
    }
    w.seconds(2.0f);
    EXPECT_EQ(w.physics->bodyCount(), 1);
    EXPECT_NEAR(car->transform().position().y, 0.25f, 0.03f);
    ASSERT_EQ(groundRec->hits.size(), 1u);
    const Collision& c = groundRec->hits[0];
    EXPECT_EQ(c.gameObject, car);  // the body's object, whichever part touched
    EXPECT_EQ(c.collider->gameObject().name(), "Chassis");
    EXPECT_EQ(c.collider->attachedRigidbody(), car->GetComponent<Rigidbody>());
    // The centre of mass follows the volumes of the parts: the roof lifts it.
    auto* rb = car->GetComponent<Rigidbody>();
    EXPECT_GT(rb->centerOfMass().y, 0.1f);
    EXPECT_NEAR(rb->centerOfMass().x, 0.0f, 1e-5f);

    // Losing a part rebuilds the shape without a new contact notice.
    w.scene->Destroy(car->transform().Find("Roof")->gameObject().GetComponent<BoxCollider>());
    w.seconds(0.5f);
    EXPECT_EQ(groundRec->hits.size(), 1u);
    EXPECT_NEAR(rb->centerOfMass().y, 0.0f, 1e-5f);
}

TEST(Physics, TriggerEnterAndExitOnceEachOnBothSides) {
    PhysicsScene w;
    GameObject* zone = addTrigger(*w.scene, {0, 0, 0}, {4, 4, 4}, "Finish");
    zone->setTag("Finish");
    auto* zoneRec = zone->AddComponent<Recorder>();
    GameObject* car = addBox(*w.scene, {-6, 0, 0}, {1, 1, 1}, 1, false, "Car");
    auto* rb = car->GetComponent<Rigidbody>();
    rb->setUseGravity(false);
    auto* carRec = car->AddComponent<Recorder>();
    rb->setVelocity({5, 0, 0});
    w.seconds(1.5f);  // inside from about 0.7 s
    EXPECT_EQ(carRec->log, std::vector<std::string>{"enter:Finish"});
    EXPECT_EQ(zoneRec->log, std::vector<std::string>{"enter:Car"});
    w.seconds(1.5f);  // out at about 1.7 s
    EXPECT_EQ(carRec->log, (std::vector<std::string>{"enter:Finish", "exit:Finish"}));
    EXPECT_EQ(zoneRec->log, (std::vector<std::string>{"enter:Car", "exit:Car"}));
    EXPECT_TRUE(carRec->hits.empty());  // a trigger never makes contact
}

TEST(Physics, KinematicBodyMovedByPoseMeetsTriggers) {
    PhysicsScene w;
    addGround(*w.scene);
    addTrigger(*w.scene, {10, 1, 0}, {2, 2, 2}, "Finish");
    // A kinematic "replay" carries a close-event zone as a child trigger.
    GameObject* replay = addBox(*w.scene, {0, 0.5f, 0}, {1, 1, 2}, 100, true, "Replay");
    GameObject* zone = addTrigger(*w.scene, {0, 0, 0}, {3, 3, 5}, "Zone");
    zone->transform().SetParent(&replay->transform(), false);
    zone->setTag("close event");
    auto* replayRec = replay->AddComponent<Recorder>();
    // Beside its path: a driven car inside the zone's reach, and another parked replay.
    GameObject* car = addBox(*w.scene, {5, 0.6f, 2}, {1, 1, 1}, 100, false, "Car");
    car->GetComponent<Rigidbody>()->setUseGravity(false);
    auto* carRec = car->AddComponent<Recorder>();
    GameObject* parked = addBox(*w.scene, {5, 0.5f, -2}, {1, 1, 1}, 100, true, "Parked");
    auto* parkedRec = parked->AddComponent<Recorder>();
    for (int i = 0; i < 50; ++i) {
        replay->transform().Translate({0.2f, 0, 0});
        w.step();
    }
    EXPECT_EQ(carRec->log, (std::vector<std::string>{"enter:Zone", "exit:Zone"}));
    EXPECT_EQ(replayRec->count("enter:Car"), 1);  // the zone's owner hears its zone
    EXPECT_EQ(replayRec->count("exit:Car"), 1);
    EXPECT_EQ(replayRec->count("enter:Finish"), 1);  // its body reached the static trigger
    // Its own zone never tells itself; the ground under it and other replays are no news.
    EXPECT_EQ(replayRec->count("enter:Replay"), 0);
    EXPECT_EQ(replayRec->count("enter:Ground"), 0);
    EXPECT_TRUE(parkedRec->log.empty());
    EXPECT_TRUE(replayRec->hits.empty());
    // A trigger part adds nothing to the body's mass or its surface.
    EXPECT_NEAR(car->transform().position().z, 2.0f, 1e-4f);
    RaycastHit hit;
    ASSERT_TRUE(w.physics->Raycast({10, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject(), replay);
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);  // the body's top, not the zone's
}

TEST(Physics, CreepingKinematicBodyTouchesWhereItIsNotWhereItMightBe) {
    // A replay creeping 5 cm a step: far less than its broadphase box's slack, so what it
    // meets and what queries see must still follow the body itself.
    PhysicsScene w;
    GameObject* replay = addBox(*w.scene, {0, 0.5f, 0}, {1, 1, 1}, 100, true, "Replay");
    GameObject* car = addBox(*w.scene, {3, 0.5f, 0}, {1, 1, 1}, 100, false, "Car");
    auto* body = car->GetComponent<Rigidbody>();
    body->setUseGravity(false);
    auto* carRec = car->AddComponent<Recorder>();
    auto creep = [&](int steps, float dx) {
        for (int i = 0; i < steps; ++i) {
            replay->transform().Translate({dx, 0, 0});
            w.step();
        }
    };
    auto rayDownAt = [&](float x) {
        RaycastHit hit;
        return w.physics->Raycast({x, 5, 0}, {0, -1, 0}, hit) ? hit.gameObject() : nullptr;
    };
    creep(35, 0.05f);  // its face at 2.25, the car's at 2.5
    EXPECT_TRUE(carRec->log.empty()) << "not touching yet";
    EXPECT_EQ(rayDownAt(2.15f), replay);
    EXPECT_EQ(rayDownAt(2.4f), nullptr) << "the gap between them is empty";
    creep(8, 0.05f);
    EXPECT_EQ(carRec->count("hit:Replay"), 1);
    EXPECT_GT(car->transform().position().x, 3.0f) << "pushed";

    // Held back half a metre (the two stay within each other's broadphase reach) and met
    // again: a second contact.
    car->transform().setPosition(replay->transform().position() + Vec3(1.5f, 0, 0));
    body->setVelocity(Vec3(0));
    w.step(5);
    EXPECT_EQ(carRec->count("hit:Replay"), 1);
    creep(14, 0.05f);
    EXPECT_EQ(carRec->count("hit:Replay"), 2);
}

TEST(Physics, OverlapEndedByDestructionOrHidingSendsNoExit) {
    struct Case {
        const char* name;
        bool destroyTrigger;  // else the body goes
        bool hide;            // else destroy
    };
    for (Case k : {Case{"destroy body", false, false}, Case{"hide body", false, true},
                   Case{"destroy trigger", true, false}, Case{"hide trigger", true, true}}) {
        SCOPED_TRACE(k.name);
        PhysicsScene w;
        GameObject* zone = addTrigger(*w.scene, {0, 0, 0}, {4, 4, 4}, "Zone");
        auto* zoneRec = zone->AddComponent<Recorder>();
        GameObject* car = addBox(*w.scene, {0, 0, 0}, {1, 1, 1}, 1, false, "Car");
        car->GetComponent<Rigidbody>()->setUseGravity(false);
        auto* carRec = car->AddComponent<Recorder>();
        w.step(3);
        ASSERT_EQ(zoneRec->count("enter:Car"), 1);
        GameObject* gone = k.destroyTrigger ? zone : car;
        if (k.hide)
            gone->SetActive(false);
        else
            w.scene->Destroy(gone);
        w.step(3);
        // A destroyed side's recorder went with it; the survivor is what matters.
        if (k.hide || k.destroyTrigger) {
            EXPECT_EQ(carRec->count("exit:Zone"), 0);
        }
        if (k.hide || !k.destroyTrigger) {
            EXPECT_EQ(zoneRec->count("exit:Car"), 0);
        }
        if (k.hide) {
            // Shown again, it is back in the world and enters afresh.
            gone->SetActive(true);
            w.step(3);
            EXPECT_EQ(zoneRec->count("enter:Car"), 2);
            EXPECT_EQ(carRec->count("enter:Zone"), 2);
        }
    }
}

TEST(Physics, RaycastFindsNearestColliderAndHonoursFilters) {
    PhysicsScene w;
    addGround(*w.scene);
    GameObject* nearBox = addBox(*w.scene, {0, 0.5f, 5}, {1, 1, 1}, 0, false, "Near");
    addBox(*w.scene, {0, 0.5f, 10}, {1, 1, 1}, 0, false, "Far");
    GameObject* body = addBox(*w.scene, {0, 0.5f, 2}, {1, 1, 1}, 1, true, "Body");
    addTrigger(*w.scene, {0, 0.5f, 1}, {1, 1, 0.2f}, "Zone");
    w.step();

    RaycastHit hit;
    const Vec3 from(0, 0.5f, 0), fwd(0, 0, 1);
    ASSERT_TRUE(w.physics->Raycast(from, fwd, hit, 100));
    EXPECT_EQ(hit.gameObject(), body);
    EXPECT_EQ(hit.rigidbody, body->GetComponent<Rigidbody>());
    EXPECT_NEAR(hit.distance, 1.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);

    ASSERT_TRUE(w.physics->Raycast(from, fwd, hit, 100, kDefaultRaycastLayers,
                                   QueryTriggerInteraction::Ignore,
                                   body->GetComponent<Rigidbody>()));
    EXPECT_EQ(hit.gameObject(), nearBox);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);

    ASSERT_TRUE(
        w.physics->Raycast(from, fwd, hit, 100, kAllLayers, QueryTriggerInteraction::Collide));
    EXPECT_EQ(hit.gameObject()->name(), "Zone");

    body->setLayer(kIgnoreRaycastLayer);
    ASSERT_TRUE(w.physics->Raycast(from, fwd, hit, 100));
    EXPECT_EQ(hit.gameObject(), nearBox);

    EXPECT_FALSE(w.physics->Raycast(from, fwd, hit, 4.0f));  // short of "Near"
    EXPECT_EQ(hit.collider, nullptr);
    EXPECT_FALSE(w.physics->Raycast(from, Vec3(0), hit, 100));  // no direction
    ASSERT_TRUE(w.physics->Raycast({0, 5, 20}, {0, -2, 0}, hit));
    EXPECT_EQ(hit.gameObject()->name(), "Ground");
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
}

TEST(Physics, OverlapAndSphereCastFindColliders) {
    PhysicsScene w;
    addBox(*w.scene, {0, 0, 0}, {1, 1, 1}, 0, false, "A");
    addBox(*w.scene, {3, 0, 0}, {1, 1, 1}, 1, true, "B");
    w.step();
    auto found = w.physics->OverlapSphere({0.9f, 0, 0}, 0.5f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->gameObject().name(), "A");
    EXPECT_EQ(w.physics->OverlapBox({1.5f, 0, 0}, {2, 0.1f, 0.1f}).size(), 2u);
    RaycastHit hit;
    ASSERT_TRUE(w.physics->SphereCast({3, 5, 0}, 0.25f, {0, -1, 0}, hit, 10));
    EXPECT_EQ(hit.gameObject()->name(), "B");
    EXPECT_NEAR(hit.distance, 4.25f, 0.02f);
}

TEST(Physics, BoxClosestPointAndBounds) {
    PhysicsScene w;
    GameObject* g = w.scene->CreateGameObject("Trap");
    g->transform().setPosition({10, 0, 0});
    g->transform().setRotation(quatFromEuler({0, 90, 0}));
    g->transform().setLocalScale({2, 1, 1});
    auto* box = g->AddComponent<BoxCollider>();
    box->setSize({2, 2, 4});
    box->setCenter({0, 1, 0});
    // World extents: x from the local z (4 → ±2), z from the scaled local x (2·2 → ±2).
    Bounds b = box->bounds();
    EXPECT_NEAR(b.min.x, 8, 1e-4f);
    EXPECT_NEAR(b.max.x, 12, 1e-4f);
    EXPECT_NEAR(b.min.y, 0, 1e-4f);
    EXPECT_NEAR(b.max.y, 2, 1e-4f);
    EXPECT_NEAR(b.min.z, -2, 1e-4f);
    EXPECT_NEAR(b.max.z, 2, 1e-4f);
    struct Case {
        Vec3 p, expect;
    };
    for (Case k : {Case{{0, 1, 0}, {8, 1, 0}},        // beside the face
                   Case{{20, 5, 5}, {12, 2, 2}},      // off a corner
                   Case{{10, 1, 1}, {10, 1, 1}},      // inside: itself
                   Case{{11, -3, 0}, {11, 0, 0}}}) {  // below
        Vec3 c = box->ClosestPoint(k.p);
        EXPECT_NEAR(glm::distance(c, k.expect), 0.0f, 1e-4f)
            << k.p.x << "," << k.p.y << "," << k.p.z << " -> " << c.x << "," << c.y << "," << c.z;
    }
}

TEST(Physics, DragFollowsTheFormula) {
    PhysicsScene w;
    const int steps = 50;
    for (float drag : {0.1f, 4.0f}) {
        GameObject* g = addBox(*w.scene, {drag * 100, 50, 0}, {1, 1, 1}, 2);
        auto* rb = g->GetComponent<Rigidbody>();
        rb->setUseGravity(false);
        rb->setDrag(drag);
        rb->setVelocity({10, 0, 0});
        w.step(steps);
        float expect = 10.0f * std::pow(1.0f / (1.0f + drag * 0.02f), float(steps));
        EXPECT_NEAR(rb->velocity().x, expect, expect * 1e-3f) << "drag " << drag;
        w.scene->Destroy(g);
        w.step();
    }
}

TEST(Physics, ForceModesScaleWithMassAsTheyShould) {
    struct Case {
        ForceMode mode;
        bool massMatters;
        float perStep;  // Δv of one step for mass 1 and a push of 1
    };
    for (Case k :
         {Case{ForceMode::Force, true, 0.02f}, Case{ForceMode::Acceleration, false, 0.02f},
          Case{ForceMode::Impulse, true, 1.0f}, Case{ForceMode::VelocityChange, false, 1.0f}}) {
        PhysicsScene w;
        for (float mass : {1.0f, 8.0f}) {
            GameObject* g = addBox(*w.scene, {mass * 10, 0, 0}, {1, 1, 1}, mass);
            auto* rb = g->GetComponent<Rigidbody>();
            rb->setUseGravity(false);
            w.step();
            rb->AddForce({0, 0, 4}, k.mode);
            w.step();
            float expect = 4 * k.perStep / (k.massMatters ? mass : 1.0f);
            EXPECT_NEAR(rb->velocity().z, expect, 1e-4f)
                << "mode " << int(k.mode) << " mass " << mass;
        }
    }
}

TEST(Physics, ForceAtPositionSpinsAndPointVelocityFollows) {
    PhysicsScene w;
    GameObject* g = addBox(*w.scene, {0, 0, 0}, {2, 2, 2}, 6);
    auto* rb = g->GetComponent<Rigidbody>();
    rb->setUseGravity(false);
    rb->setAngularDrag(0);
    w.step();
    // A push on the +x face along +z turns it about -y (in these axes, x cross z = -y).
    rb->AddForceAtPosition({0, 0, 10}, {1, 0, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().z, 10.0f / 6.0f, 1e-4f);
    EXPECT_LT(rb->angularVelocity().y, -0.1f);
    Vec3 pv = rb->GetPointVelocity({1, 0, 0});
    EXPECT_GT(pv.z, rb->velocity().z);  // that side moves faster than the centre
}

TEST(Physics, TeleportThroughTransformAndHiddenObjectsLeaveTheWorld) {
    PhysicsScene w;
    addGround(*w.scene);
    GameObject* box = addBox(*w.scene, {0, 0.5f, 0}, {1, 1, 1}, 1);
    w.step(10);
    box->transform().setPosition({50, 0.5f, 0});
    w.step();
    EXPECT_NEAR(box->transform().position().x, 50, 1e-3f);
    GameObject* wall = addBox(*w.scene, {0, 0.5f, 10}, {4, 4, 1}, 0, false, "Wall");
    w.step();
    RaycastHit hit;
    EXPECT_TRUE(w.physics->Raycast({0, 0.5f, 0}, {0, 0, 1}, hit, 20));
    wall->SetActive(false);
    EXPECT_FALSE(w.physics->Raycast({0, 0.5f, 0}, {0, 0, 1}, hit, 20));
    wall->SetActive(true);
    EXPECT_TRUE(w.physics->Raycast({0, 0.5f, 0}, {0, 0, 1}, hit, 20));
    EXPECT_EQ(hit.gameObject(), wall);
}

TEST(Physics, InstantiatedTemplateGetsItsOwnBody) {
    PhysicsScene w;
    addGround(*w.scene);
    GameObject* tmpl = addBox(*w.scene, {0, 0, 0}, {1, 1, 1}, 3, false, "Template");
    tmpl->SetActive(false);
    GameObject* a = w.scene->Instantiate(*tmpl, {0, 2, 0}, Quat(1, 0, 0, 0));
    GameObject* b = w.scene->Instantiate(*tmpl, {5, 2, 0}, Quat(1, 0, 0, 0));
    a->SetActive(true);
    b->SetActive(true);
    w.seconds(2.0f);
    EXPECT_EQ(w.physics->bodyCount(), 2);
    EXPECT_NEAR(a->transform().position().y, 0.5f, 0.02f);
    EXPECT_NEAR(b->transform().position().x, 5.0f, 1e-3f);
    EXPECT_FLOAT_EQ(b->GetComponent<Rigidbody>()->mass(), 3.0f);
}

TEST(Physics, HingeKeepsTrailerAttached) {
    PhysicsScene w;
    addGround(*w.scene);
    GameObject* truck = addBox(*w.scene, {0, 1, 0}, {2, 1, 4}, 1000, false, "Truck");
    GameObject* trailer = addBox(*w.scene, {0, 1, -5}, {2, 1, 5}, 500, false, "Trailer");
    trailer->transform().SetParent(&truck->transform(), true);
    auto* hinge = trailer->AddComponent<HingeJoint>();
    hinge->connectedBody = truck->GetComponent<Rigidbody>();
    hinge->anchor = {0, 0, 2.9f};
    hinge->axis = {0, 1, 0};
    auto* trailerRec = trailer->AddComponent<Recorder>();
    w.seconds(1.0f);
    auto* rb = truck->GetComponent<Rigidbody>();
    for (int i = 0; i < 100; ++i) {
        rb->AddForce({0, 0, 30000});
        w.step();
    }
    Vec3 tp = truck->transform().position();
    Vec3 hp = trailer->transform().position();
    EXPECT_GT(tp.z, 2.0f);
    EXPECT_NEAR(glm::distance(tp, hp), 5.0f, 0.3f);  // still hitched
    EXPECT_EQ(trailerRec->count("hit:Truck"), 0);    // hinged bodies do not collide
    EXPECT_EQ(trailerRec->count("hit:Ground"), 1);   // its own contacts reach its own object
}

// A rounded box: the corner is cut by the radius, the faces stay where they were; a ball
// hitting the rounded edge square on is sent off sideways where a sharp box stops it.
TEST(Physics, RoundedBoxKeepsItsFacesAndTurnsWhatHitsItsCorner) {
    PhysicsScene w;
    GameObject* g = addBox(*w.scene, {0, 1, 0}, {2, 2, 2});
    auto* box = g->GetComponent<BoxCollider>();
    box->setEdgeRadius(0.5f);
    EXPECT_NEAR(glm::distance(box->ClosestPoint({5, 1, 0}), Vec3(1, 1, 0)), 0, 1e-4f);
    // Off the corner: on the quarter circle of radius 0.5 about (0.5, 1, 0.5).
    const Vec3 corner = box->ClosestPoint({5, 1, 5});
    EXPECT_NEAR(glm::distance(corner, Vec3(0.5f + 0.3536f, 1, 0.5f + 0.3536f)), 0, 1e-3f);
    EXPECT_NEAR(glm::distance(box->ClosestPoint({0.8f, 1, 0.8f}), Vec3(0.8f, 1, 0.8f)), 0, 1e-4f)
        << "inside the rounding: its own nearest point";
    EXPECT_NEAR(glm::distance(box->ClosestPoint({0.9f, 1, 0.9f}), Vec3(0.8536f, 1, 0.8536f)), 0,
                1e-3f)
        << "the cut-off corner of the box is outside";

    // Along -x at z = 0.85: that meets the rounded edge, not the flat face.
    PhysicsWorld& physics = *w.physics;
    physics.SyncTransforms();
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({5, 1, 0.85f}, {-1, 0, 0}, hit, 10));
    EXPECT_GT(std::fabs(hit.normal.z), 0.5f) << "the normal leans round the corner";
    ASSERT_TRUE(physics.Raycast({5, 1, 0.2f}, {-1, 0, 0}, hit, 10));
    EXPECT_NEAR(hit.point.x, 1, 0.02f);
    EXPECT_NEAR(hit.normal.x, 1, 0.02f);

    for (float radius : {0.0f, 0.5f}) {
        box->setEdgeRadius(radius);
        GameObject* ball = w.scene->CreateGameObject("Ball");
        ball->transform().setPosition({-4, 1, 0.85f});
        auto* s = ball->AddComponent<SphereCollider>();
        s->setRadius(0.1f);
        auto* rb = ball->AddComponent<Rigidbody>();
        rb->setUseGravity(false);
        rb->setVelocity({5, 0, 0});
        w.seconds(1.0f);
        const Vec3 v = rb->velocity();
        if (radius == 0)
            EXPECT_LT(std::fabs(v.z), 0.2f) << "a sharp box stops it square";
        else
            EXPECT_GT(v.z, 1.0f) << "the rounded edge sends it aside";
        w.scene->Destroy(ball);
        w.step();
    }
}

// Friction and bounciness: the two sides multiply, a body takes its colliders' values.
TEST(Physics, SurfaceFrictionAndBouncinessMultiply) {
    struct Case {
        float groundFriction, boxFriction, bounce;
        bool slides, bounces;
    };
    for (const Case c : {Case{0.5f, 0.5f, 0, false, false}, Case{0.5f, 0.0f, 0, true, false},
                         Case{0.0f, 0.5f, 0, true, false}, Case{0.5f, 0.5f, 1, false, true}}) {
        SCOPED_TRACE(std::to_string(c.groundFriction) + " " + std::to_string(c.boxFriction) +
                     " bounce " + std::to_string(c.bounce));
        PhysicsScene w;
        GameObject* ground = addGround(*w.scene);
        ground->GetComponent<BoxCollider>()->setFriction(c.groundFriction);
        ground->GetComponent<BoxCollider>()->setBounciness(c.bounce);
        // Sliding: a box shoved along the ground.
        GameObject* box = addBox(*w.scene, {0, 0.5f, 0}, {1, 1, 1}, 10);
        box->GetComponent<BoxCollider>()->setFriction(c.boxFriction);
        w.seconds(0.5f);
        auto* rb = box->GetComponent<Rigidbody>();
        rb->setVelocity({4, 0, 0});
        w.seconds(1.0f);
        EXPECT_EQ(rb->velocity().x > 3.5f, c.slides) << rb->velocity().x;
        // Bouncing: a ball dropped from 2 m.
        GameObject* ball = w.scene->CreateGameObject("Ball");
        ball->transform().setPosition({20, 2, 0});
        ball->AddComponent<SphereCollider>()->setBounciness(c.bounce);
        ball->AddComponent<Rigidbody>();
        float top = 0;
        for (int i = 0; i < 100; ++i) {
            w.step();
            if (i > 40) top = std::max(top, ball->transform().position().y);
        }
        EXPECT_EQ(top > 1.0f, c.bounces) << top;
    }
}
