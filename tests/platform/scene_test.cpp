/*
 * Drives a small simulated scene frame by frame and checks the order and timing of what the engine
 * does to objects, components, routines, transforms and systems. Most tests build objects through
 * the fixture's scene, advance it with step, run or frames, then compare the outcome with exact
 * expectations. Hook order is observed through a shared event list: a recording component appends
 * one line per hook call, and a global pointer tells it where. That pointer must be set before
 * anything is to be recorded and cleared before the list dies. Tests clear the list between
 * phases, so each comparison covers just the latest one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

using namespace tv;

namespace {

// Points at the running test's list. While it is null, recorders keep working but log nothing,
// which long runs use to avoid piling up strings.
std::vector<std::string>* g_events = nullptr;

// Turns each hook call into a string such as "x:Awake". The id is read at the moment of logging,
// so it has to be set before the first hook whose label matters.
class Recorder : public ComponentT<Recorder> {
  public:
    std::string id = "r";
    int fixedCount = 0;
    void log(const std::string& what) {
        if (g_events) g_events->push_back(id + ":" + what);
    }
    void Awake() override { log("Awake"); }
    void OnEnable() override { log("OnEnable"); }
    void Start() override { log("Start"); }
    void FixedUpdate() override {
        // Counted apart from the log, so tests can check the number of fixed steps with logging
        // switched off.
        ++fixedCount;
        log("FixedUpdate");
    }
    void Update() override { log("Update"); }
    void LateUpdate() override { log("LateUpdate"); }
    void OnDisable() override { log("OnDisable"); }
    void OnDestroy() override { log("OnDestroy"); }
};

class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override { g_events = &events; }
    // Members are destroyed in reverse order, so events goes before the world does. Clearing the
    // pointer first keeps any hook that runs during the world's destruction from writing into a
    // dead vector.
    void TearDown() override { g_events = nullptr; }
    tvtest::World w;
    Scene& s = *w.scene;
    std::vector<std::string> events;
};

TEST_F(SceneTest, HookOrderFromCreationThroughDestroy) {
    GameObject* go = s.CreateGameObject("a");
    {
        // Holds back Awake until the scope closes, which leaves time to set the id; the inner
        // braces therefore decide when the two expected events appear.
        Scene::BuildScope build(s);
        go->AddComponent<Recorder>()->id = "x";
        EXPECT_TRUE(events.empty()) << "Awake waits for the builder";
    }
    EXPECT_EQ(events, (std::vector<std::string>{"x:Awake", "x:OnEnable"}));
    events.clear();
    s.step(0.02f);  // exactly one fixed step
    EXPECT_EQ(events,
              (std::vector<std::string>{"x:Start", "x:FixedUpdate", "x:Update", "x:LateUpdate"}));
    events.clear();
    s.Destroy(go);
    // A step of zero seconds runs no fixed step, yet Update and LateUpdate still happen, hence no
    // FixedUpdate in the list below.
    s.step(0.0f);  // destroy lands at the end of the frame, after this frame's updates
    EXPECT_EQ(events,
              (std::vector<std::string>{"x:Update", "x:LateUpdate", "x:OnDisable", "x:OnDestroy"}));
}

TEST_F(SceneTest, InactiveObjectWakesOnFirstActivationOnly) {
    GameObject* parent = s.CreateGameObject("p");
    parent->SetActive(false);
    // The child is active itself but sits under an inactive parent, and that alone is enough to
    // keep its component asleep.
    GameObject* child = s.CreateGameObject("c", &parent->transform());
    child->AddComponent<Recorder>();
    EXPECT_TRUE(events.empty());
    parent->SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    events.clear();
    // Awake belongs to the first activation; a later hide and show gives just the OnDisable and
    // OnEnable pair.
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"r:OnDisable", "r:OnEnable"}));
}

TEST_F(SceneTest, DisabledComponentWakesButNeitherEnablesNorUpdates) {
    GameObject* go = s.CreateGameObject("a");
    go->SetActive(false);
    auto* r = go->AddComponent<Recorder>();
    // Disabled while the object is still inactive, so the component has never been enabled by the
    // time activation wakes it.
    r->setEnabled(false);
    go->SetActive(true);
    s.step(0.02f);
    EXPECT_EQ(events, (std::vector<std::string>{"r:Awake"}));
    events.clear();
    r->setEnabled(true);
    // Start was held over from the earlier step, when the component was disabled, and now comes
    // just before its first Update.
    s.step(0.0f);
    EXPECT_EQ(events,
              (std::vector<std::string>{"r:OnEnable", "r:Start", "r:Update", "r:LateUpdate"}));
}

TEST_F(SceneTest, DestroyTakesEffectAtFrameEndAndInvalidatesHandles) {
    GameObject* go = s.CreateGameObject("a");
    GameObject* child = s.CreateGameObject("b", &go->transform());
    auto* comp = child->AddComponent<Recorder>();
    // These handles test false once their object is gone, where a raw pointer would dangle. One is
    // taken for the object, one for its child and one for the child's component, since destroying
    // the parent has to end all three.
    Ref<GameObject> rg(go), rc(child);
    Ref<Recorder> rr(comp);
    s.Destroy(go);
    EXPECT_TRUE(rg && rc && rr) << "still alive until the frame ends";
    EXPECT_EQ(s.Find("a"), nullptr) << "but no longer found";
    s.step(0.01f);
    EXPECT_FALSE(rg);
    EXPECT_FALSE(rc);
    EXPECT_FALSE(rr);
    // A new object may reuse the slot; old handles must stay dead.
    GameObject* again = s.CreateGameObject("c");
    EXPECT_FALSE(rg);
    EXPECT_TRUE(Ref<GameObject>(again));
    // Children went first.
    ASSERT_GE(events.size(), 2u);
    // The size check above must stay fatal, because back() on an empty vector is undefined.
    EXPECT_EQ(events.back(), "r:OnDestroy");
}

TEST_F(SceneTest, DestroyingOneComponentLeavesTheObject) {
    GameObject* go = s.CreateGameObject("a");
    auto* a = go->AddComponent<Recorder>();
    a->id = "a";
    go->AddComponent<Recorder>()->id = "b";
    Ref<Recorder> ra(a);
    // Given a component rather than an object, Destroy removes just that one at the end of the
    // frame. The sibling of the same type stays and becomes what GetComponent returns.
    s.Destroy(a);
    s.step(0.0f);
    EXPECT_FALSE(ra);
    EXPECT_EQ(go->GetComponents<Recorder>().size(), 1u);
    EXPECT_EQ(go->GetComponent<Recorder>()->id, "b");
}

// Holds one plain value and two handles, to show which data a clone can take over as it is and
// which has to be redirected.
class Pointer : public ComponentT<Pointer> {
  public:
    Ref<GameObject> target;
    Ref<Pointer> other;
    int value = 0;
    // A copied handle still names the original's target. fix moves it to the matching copy if the
    // target was inside the cloned tree and leaves it alone otherwise, so each handle field needs
    // its own call here.
    void OnCloned(const CloneMap& m) override {
        m.fix(target);
        m.fix(other);
    }
};

TEST_F(SceneTest, InstantiateCopiesChildrenComponentsAndInternalReferences) {
    GameObject* holder = s.CreateGameObject("templates");
    // Everything below an inactive holder stays asleep, so the template can be assembled without
    // running hooks. The copy goes under an active parent and therefore wakes.
    holder->SetActive(false);
    GameObject* tpl = s.CreateGameObject("car", &holder->transform());
    tpl->setTag("vehicle");
    GameObject* wheel = s.CreateGameObject("wheel", &tpl->transform());
    wheel->transform().setLocalPosition({1, 0, 2});
    auto* p = tpl->AddComponent<Pointer>();
    p->value = 7;
    p->target = wheel;
    GameObject* outside = s.CreateGameObject("outside");
    auto* po = outside->AddComponent<Pointer>();
    p->other = po;
    tpl->AddComponent<Recorder>();
    EXPECT_TRUE(events.empty()) << "template stays asleep";

    GameObject* parent = s.CreateGameObject("Vehicles Parent");
    GameObject* copy =
        s.Instantiate(*tpl, {10, 0, 0}, quatFromEuler({0, 90, 0}), &parent->transform());
    EXPECT_EQ(copy->name(), "car(Clone)");
    EXPECT_EQ(copy->tag(), "vehicle");
    EXPECT_TRUE(copy->activeInHierarchy());
    ASSERT_EQ(copy->transform().childCount(), 1);
    Transform* w2 = copy->transform().GetChild(0);
    EXPECT_NE(&w2->gameObject(), wheel);
    // The wheel's local offset (1, 0, 2) turned 90 degrees about y becomes (2, 0, -1); added to
    // the copy's position (10, 0, 0) this gives (12, 0, -1).
    EXPECT_NEAR(w2->position().x, 12, 1e-4);  // rotated 90 degrees: local z becomes world x
    EXPECT_NEAR(w2->position().z, -1, 1e-4);
    auto* p2 = copy->GetComponent<Pointer>();
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->value, 7);
    EXPECT_EQ(p2->target.get(), &w2->gameObject()) << "inside reference points at the copy";
    EXPECT_EQ(p2->other.get(), po) << "outside reference is kept";
    // A single pair of events proves that the copy woke once and the template not at all.
    EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
}

// The stage number tells how far the routine got: 1 before the timed wait, 2 after it, 3 one frame
// later.
class Waiter : public ComponentT<Waiter> {
  public:
    int stage = 0;
    RoutineId id = 0;
    Routine run(float secs) {
        stage = 1;
        co_await WaitSeconds{secs};
        stage = 2;
        co_await NextFrame{};
        stage = 3;
    }
};

TEST_F(SceneTest, RoutinesWaitGameTimeAndFreezeAtTimeScaleZero) {
    auto* c = s.CreateGameObject("a")->AddComponent<Waiter>();
    c->StartCoroutine(c->run(1.8f));
    EXPECT_EQ(c->stage, 1) << "runs to its first wait at once";
    w.run(1.0f);
    s.time().timeScale = 0;
    w.run(5.0f);
    EXPECT_EQ(c->stage, 1) << "time scale 0 stops the wait";
    // The loop below gives up at 10 s of game time, so a routine that never resumes ends in a
    // failed check and not in an endless loop.
    s.time().timeScale = 1;
    while (c->stage == 1 && s.time().time < 10) w.frames(1);
    EXPECT_EQ(c->stage, 2);
    // Resumed in the first frame at or past 1.8 s of game time (1 s + 0.8 s after scale 1).
    EXPECT_GE(s.time().time, 1.8 - 1e-6);
    EXPECT_LT(s.time().time, 1.8 + 1.0 / 60 + 1e-6);
    w.frames(1);
    EXPECT_EQ(c->stage, 3);
    // A routine that has run to its end must no longer be counted as live.
    EXPECT_EQ(s.liveRoutineCount(), 0u);
}

TEST_F(SceneTest, DeactivationStopsRoutinesButDisablingDoesNot) {
    GameObject* a = s.CreateGameObject("a");
    auto* c1 = a->AddComponent<Waiter>();
    c1->StartCoroutine(c1->run(0.5f));
    c1->setEnabled(false);
    w.run(0.6f);
    // At least 2 and not exactly 2, because 0.6 s leaves a few frames after the 0.5 s wait and the
    // routine moves on to stage 3.
    EXPECT_GE(c1->stage, 2) << "a disabled component's routine goes on";

    GameObject* b = s.CreateGameObject("b");
    auto* c2 = b->AddComponent<Waiter>();
    c2->StartCoroutine(c2->run(0.5f));
    // Hidden and shown again with no frame in between: the routine is stopped for good and showing
    // the object does not bring it back, even after twice the wait.
    b->SetActive(false);
    b->SetActive(true);
    w.run(1.0f);
    EXPECT_EQ(c2->stage, 1) << "hiding the object stopped it";

    auto* c3 = s.CreateGameObject("c")->AddComponent<Waiter>();
    RoutineId id = c3->StartCoroutine(c3->run(0.5f));
    c3->StopCoroutine(id);
    w.run(1.0f);
    EXPECT_EQ(c3->stage, 1);
}

TEST_F(SceneTest, FixedStepsFollowGameTime) {
    auto* r = s.CreateGameObject("a")->AddComponent<Recorder>();
    g_events = nullptr;
    w.run(1.0f);  // 60 frames of 1/60 s = 50 fixed steps
    EXPECT_EQ(r->fixedCount, 50);
    // With game time standing still, frames go on but no fixed step comes due, so the count stays
    // at 50.
    s.time().timeScale = 0;
    w.run(1.0f);
    EXPECT_EQ(r->fixedCount, 50);
    EXPECT_FLOAT_EQ(s.time().deltaTime, 0.0f);
}

TEST_F(SceneTest, ASlowFramesGameTimeKeepsPaceWithItsFixedSteps) {
    auto* r = s.CreateGameObject("a")->AddComponent<Recorder>();
    g_events = nullptr;
    const Time& t = s.time();
    // Frames far slower than the fixed steps can follow (a loaded machine): the clock may
    // not gain on the physics, or a trip's timer runs out while the vehicle hardly moved.
    for (float realDt : {0.3f, 0.5f, 0.25f, 1.0f}) {
        const double before = t.time;
        const int stepsBefore = r->fixedCount;
        s.step(realDt);
        const double gained = t.time - before;
        // Game time may fall behind a slow frame but must never run ahead of it.
        EXPECT_LE(gained, realDt + 1e-6);
        // The clock may differ from the steps run by less than one step's remainder. A frame that
        // ran 5 steps of 0.02 s, for instance, should gain about 0.1 s, give or take 0.02.
        EXPECT_NEAR(gained, (r->fixedCount - stepsBefore) * t.fixedDeltaTime, t.fixedDeltaTime)
            << "frame of " << realDt << " s";
    }
    // Checked once more over all four frames, since small differences that pass one by one could
    // still add up.
    EXPECT_NEAR(t.time, t.fixedTime, t.fixedDeltaTime);
    s.time().timeScale = 0.5f;  // slow motion still scales a short frame
    const double before = t.time;
    s.step(0.1f);
    // 0.1 s of real time at half scale is 0.05 s of game time, so this frame is short enough to
    // count in full.
    EXPECT_NEAR(t.time - before, 0.05, 1e-6);
}

// Keeps the values in order of arrival, so the pause and the resume are told apart as well as
// counted.
class PauseListener : public ComponentT<PauseListener> {
  public:
    std::vector<bool> got;
    void OnApplicationPause(bool p) override { got.push_back(p); }
};

TEST_F(SceneTest, ApplicationPauseReachesEnabledComponentsOnly) {
    auto* on = s.CreateGameObject("a")->AddComponent<PauseListener>();
    auto* off = s.CreateGameObject("b")->AddComponent<PauseListener>();
    off->setEnabled(false);
    s.sendApplicationPause(true);
    s.sendApplicationPause(false);
    EXPECT_EQ(on->got, (std::vector<bool>{true, false}));
    EXPECT_TRUE(off->got.empty());
}

TEST_F(SceneTest, TransformHierarchyPlacementAndSiblings) {
    GameObject* p = s.CreateGameObject("p");
    p->transform().setPosition({5, 0, 0});
    p->transform().setEulerAngles({0, 90, 0});
    GameObject* c = s.CreateGameObject("c");
    c->transform().setPosition({5, 0, 1});
    // True keeps the world pose and works out a new local one. The offset from the parent is (0,
    // 0, 1); undoing the parent's 90 degree turn makes it (-1, 0, 0).
    c->transform().SetParent(&p->transform(), true);
    EXPECT_NEAR(c->transform().position().z, 1, 1e-5) << "world placement kept";
    EXPECT_NEAR(c->transform().localPosition().x, -1, 1e-5);
    GameObject* d = s.CreateGameObject("d");
    d->transform().setLocalPosition({0, 0, 1});
    // False keeps the local numbers and lets the world pose change: local (0, 0, 1) turns into (1,
    // 0, 0) and lands at x = 5 + 1 = 6.
    d->transform().SetParent(&p->transform(), false);
    EXPECT_NEAR(d->transform().position().x, 6, 1e-5) << "local placement kept";
    EXPECT_EQ(d->transform().GetSiblingIndex(), 1);
    // Attached second, so d had index 1; moving it to 0 pushes c back, and c must still be found
    // by name.
    d->transform().SetSiblingIndex(0);
    EXPECT_EQ(p->transform().GetChild(0), &d->transform());
    EXPECT_EQ(p->transform().Find("c"), &c->transform());

    Vec3 e = p->transform().eulerAngles();
    EXPECT_NEAR(e.y, 90, 1e-3);
    p->transform().setEulerAngles({0, -30, 0});
    EXPECT_NEAR(p->transform().eulerAngles().y, 330, 1e-3) << "angles read in 0..360";

    GameObject* look = s.CreateGameObject("look");
    look->transform().LookAt({0, 0, -10});
    EXPECT_NEAR(look->transform().forward().z, -1, 1e-5);
    EXPECT_NEAR(look->transform().eulerAngles().y, 180, 1e-3);
}

// Guards against a stale world pose: moving, turning, scaling or reparenting any ancestor has to
// show in the grandchild's next read.
TEST_F(SceneTest, WorldPoseFollowsEveryChangeUpTheChain) {
    GameObject* p = s.CreateGameObject("p");
    GameObject* c = s.CreateGameObject("c", &p->transform());
    GameObject* g = s.CreateGameObject("g", &c->transform());
    GameObject* q = s.CreateGameObject("q");
    p->transform().setPosition({10, 0, 0});
    c->transform().setLocalPosition({0, 0, 5});
    g->transform().setLocalPosition({1, 0, 0});
    q->transform().setPosition({100, 0, 0});
    struct Step {
        const char* what;
        std::function<void()> change;
        Vec3 want, wantForward;  // g's world position and facing afterwards
    };
    // The steps build on each other, so their order matters and each expected pose includes all
    // earlier changes.
    const Step steps[] = {
        {"as placed", [] {}, {11, 0, 5}, {0, 0, 1}},
        {"grandparent moved",
         [&] {
             p->transform().setPosition({0, 0, 0});
         },
         {1, 0, 5},
         {0, 0, 1}},
        {"parent turned",
         [&] {
             // g's local (1, 0, 0) turns into (0, 0, -1), which added to c's (0, 0, 5) gives z =
             // 4.
             c->transform().setLocalEulerAngles({0, 90, 0});
         },
         {0, 0, 4},
         {1, 0, 0}},
        {"grandparent scaled",
         [&] {
             p->transform().setLocalScale({2, 2, 2});
         },
         {0, 0, 8},
         {1, 0, 0}},
        {"own move",
         [&] {
             // Worked from the inside out: (0, 1, 0) plus c's (0, 0, 5) is (0, 1, 5), and the
             // grandparent's scale of 2 doubles it to (0, 2, 10).
             g->transform().setLocalPosition({0, 1, 0});
         },
         {0, 2, 10},
         {1, 0, 0}},
        {"new parent",
         [&] { g->transform().SetParent(&q->transform(), false); },
         {100, 1, 0},
         {0, 0, 1}},
        {"new parent moved",
         [&] {
             q->transform().setPosition({0, 0, -3});
         },
         {0, 1, -3},
         {0, 0, 1}},
        {"new parent turned",
         [&] {
             // g sits straight above q on the turning axis, so its position stays and just its
             // facing flips.
             q->transform().setEulerAngles({0, 180, 0});
         },
         {0, 1, -3},
         {0, 0, -1}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        (void)g->transform().position();  // read before the change, as a frame would
        (void)g->transform().rotation();
        (void)g->transform().worldToLocalMatrix();
        st.change();
        const Transform& t = g->transform();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(t.position()[k], st.want[k], 1e-4);
            EXPECT_NEAR(t.TransformPoint(Vec3(0))[k], st.want[k], 1e-4);
            // The matrix is indexed by column, and column 3 holds the translation. Position, point
            // transform, matrix, facing and inverse are compared separately because each could go
            // stale on its own.
            EXPECT_NEAR(t.localToWorldMatrix()[3][k], st.want[k], 1e-4);
            EXPECT_NEAR(t.forward()[k], st.wantForward[k], 1e-4);
            EXPECT_NEAR(t.InverseTransformPoint(st.want)[k], 0, 1e-4);
        }
    }
}

// Runs `once` in its first Update after it is set.
class Switcher : public ComponentT<Switcher> {
  public:
    std::function<void()> once;
    void Update() override {
        if (!once) return;
        // Taken out and cleared before the call, so the function runs once and may set a new one
        // without losing it. The explicit null is needed because a moved-from std::function need
        // not be empty.
        auto f = std::move(once);
        once = nullptr;
        f();
    }
};

// Objects update in the order they were created: b, then the switcher, then c. A change made by
// the switcher thus comes after b's turn and before c's, which is what earlier and later mean in
// the table.
TEST_F(SceneTest, ChangesMadeDuringAPassReachTheRestOfThatPass) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<void(Recorder&b, Recorder&c)> before, during;
        Names then, after;  // Updates in the frame of the change and in the next one
    };
    const auto none = [](Recorder&, Recorder&) {};
    // A later component feels a change of its enabled or active state in the same frame, an
    // earlier one in the next. Adding and destroying both wait: d first updates a frame later, and
    // a destroyed c still gets its last Update.
    const Case cases[] = {
        {"nothing changes", none, none, {"b", "c"}, {"b", "c"}},
        {"disables a later one",
         none,
         [](Recorder&, Recorder& c) { c.setEnabled(false); },
         {"b"},
         {"b"}},
        {"enables a later one",
         [](Recorder&, Recorder& c) { c.setEnabled(false); },
         [](Recorder&, Recorder& c) { c.setEnabled(true); },
         {"b", "c"},
         {"b", "c"}},
        {"hides a later one",
         none,
         [](Recorder&, Recorder& c) { c.gameObject().SetActive(false); },
         {"b"},
         {"b"}},
        {"shows a later one",
         [](Recorder&, Recorder& c) { c.gameObject().SetActive(false); },
         [](Recorder&, Recorder& c) { c.gameObject().SetActive(true); },
         {"b", "c"},
         {"b", "c"}},
        {"disables an earlier one",
         none,
         [](Recorder& b, Recorder&) { b.setEnabled(false); },
         {"b", "c"},
         {"c"}},
        {"enables an earlier one",
         [](Recorder& b, Recorder&) { b.setEnabled(false); },
         [](Recorder& b, Recorder&) { b.setEnabled(true); },
         {"c"},
         {"b", "c"}},
        {"adds one",
         none,
         [](Recorder& b, Recorder&) {
             b.scene().CreateGameObject("d")->AddComponent<Recorder>()->id = "d";
         },
         {"b", "c"},
         {"b", "c", "d"}},
        {"destroys a later one",
         none,
         [](Recorder& b, Recorder& c) { b.scene().Destroy(&c); },
         {"b", "c"},
         {"b"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh world for each case keeps one case's changes out of the next. The event list is
        // shared, though, so leftovers have to be dropped before measuring.
        tvtest::World world;
        Scene& sc = *world.scene;
        auto* b = sc.CreateGameObject("b")->AddComponent<Recorder>();
        b->id = "b";
        auto* sw = sc.CreateGameObject("switch")->AddComponent<Switcher>();
        auto* c = sc.CreateGameObject("c")->AddComponent<Recorder>();
        c->id = "c";
        sc.step(0.02f);  // everyone started
        k.before(*b, *c);
        sc.step(0.02f);  // and settled in their new state
        // Returns who updated since the last call and empties the list. The colon in the search
        // text matters: "b:Update" gives "b", while "b:LateUpdate" and "b:FixedUpdate" do not
        // match.
        auto updates = [&] {
            Names out;
            for (const std::string& e : events)
                if (auto at = e.find(":Update"); at != std::string::npos)
                    out.push_back(e.substr(0, at));
            events.clear();
            return out;
        };
        // Called for its clearing alone, to discard the events of the two warm-up frames.
        updates();
        sw->once = [&] { k.during(*b, *c); };
        sc.step(0.02f);
        EXPECT_EQ(updates(), k.then);
        sc.step(0.02f);
        EXPECT_EQ(updates(), k.after);
    }
}

TEST_F(SceneTest, FindComponentsAcrossTheHierarchy) {
    GameObject* root = s.CreateGameObject("root");
    GameObject* mid = s.CreateGameObject("mid", &root->transform());
    GameObject* leaf = s.CreateGameObject("leaf", &mid->transform());
    auto* w1 = leaf->AddComponent<Waiter>();
    auto* r1 = root->AddComponent<Recorder>();
    EXPECT_EQ(root->GetComponentInChildren<Waiter>(), w1);
    EXPECT_EQ(leaf->GetComponentInParent<Recorder>(), r1);
    // Hiding the middle object hides the leaf too, so the searches by type skip it unless told to
    // include inactive objects. The search by name has no such flag here and finds nothing.
    mid->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Waiter>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Waiter>(true), w1);
    EXPECT_EQ(s.FindObjectOfType<Waiter>(), nullptr);
    EXPECT_EQ(s.FindObjectOfType<Waiter>(true), w1);
    EXPECT_EQ(s.Find("leaf"), nullptr);
}

}  // namespace

// Systems found by type, and the answer follows systems coming and going, also one that
// derives from another.
namespace {
struct Ticker : SceneSystem {};
struct FastTicker : Ticker {};
}  // namespace

// A lookup returns the first added system that is of the asked type or derives from it, and it
// must be worked out anew after each add or removal. Both systems are locals whose addresses go to
// the scene, so they have to be removed before the test returns, while the fixture's scene is
// still alive.
TEST_F(SceneTest, SystemsFoundByTypeFollowAddsAndRemovals) {
    Ticker plain;
    FastTicker fast;
    EXPECT_EQ(s.system<Ticker>(), nullptr) << "none yet";
    s.addSystem(&fast);
    EXPECT_EQ(s.system<Ticker>(), &fast) << "a derived one answers for its base";
    EXPECT_EQ(s.system<FastTicker>(), &fast);
    s.addSystem(&plain);
    EXPECT_EQ(s.system<Ticker>(), &fast) << "the first added still answers";
    s.removeSystem(&fast);
    // With the first match gone the answer passes to the next one, but a plain base object must
    // not answer for the derived type.
    EXPECT_EQ(s.system<Ticker>(), &plain);
    EXPECT_EQ(s.system<FastTicker>(), nullptr);
    s.removeSystem(&plain);
    EXPECT_EQ(s.system<Ticker>(), nullptr);
}
