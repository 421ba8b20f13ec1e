// Animators played as a group turn exactly as each would alone, whatever happens to the group.
#include <gtest/gtest.h>

#include "platform/render.h"
#include "test_support.h"

using namespace tv;

namespace {

// Four wheels played as one group beside four twins that play alone, each pair with the
// same rest pose; every change is made to both, and every frame the pairs must agree.
struct Pairs {
    tvtest::World w;
    // Slot k of both lists holds twins and must be changed in step. A destroyed wheel leaves null
    // in both lists: expectSame skips it, but both() dereferences without a check, so it must not
    // be called for that wheel again.
    std::vector<Animator*> grouped, alone;
    Pairs() {
        for (int k = 0; k < 4; ++k)
            for (auto* list : {&grouped, &alone}) {
                GameObject* go = w.scene->CreateGameObject("wheel");
                // Each wheel gets its own rest pose, wheel 2 for example yaw 180 and roll 20. A
                // group member that took over the lead's rotation instead of turning from its own
                // rest pose would therefore differ from its twin.
                go->transform().setLocalRotation(quatFromEuler(Vec3(0, 90.0f * k, 10.0f * k)));
                auto* a = go->AddComponent<Animator>();
                a->spinRate = 7.3f;
                // All eight start switched off, so the group is formed before anything plays and
                // the first step enables each pair in the same frame.
                a->setEnabled(false);
                list->push_back(a);
            }
        Animator::playTogether(grouped);
    }
    template <class F>
    void both(int k, F f) {
        f(*grouped[std::size_t(k)]);
        f(*alone[std::size_t(k)]);
    }
    void expectSame(const char* when) {
        for (std::size_t k = 0; k < grouped.size(); ++k) {
            if (!grouped[k] || !alone[k]) continue;
            const Quat a = grouped[k]->transform().localRotation();
            const Quat b = alone[k]->transform().localRotation();
            EXPECT_TRUE(a == b) << when << ", wheel " << k;
            // The angles are compared without a tolerance: a member must arrive at the very same
            // float as its twin, not merely near it.
            EXPECT_EQ(grouped[k]->playedAngle(), alone[k]->playedAngle()) << when << ", " << k;
        }
    }
};

TEST(Animator, GroupMembersTurnAsTheyWouldAlone) {
    Pairs p;
    struct Step {
        const char* what;
        std::function<void(Pairs&)> change;
        int frames;
    };
    // The steps build on each other, each starting from the speeds and enabled states the one
    // before left behind, so reordering them changes what is tested.
    const Step steps[] = {
        {"all enabled",
         [](Pairs& q) {
             for (int k = 0; k < 4; ++k) q.both(k, [](Animator& a) { a.setEnabled(true); });
         },
         70},
        {"speed 2",
         [](Pairs& q) {
             for (int k = 0; k < 4; ++k) q.both(k, [](Animator& a) { a.speed = 2; });
         },
         40},
        {"one member slower", [](Pairs& q) { q.both(2, [](Animator& a) { a.speed = 0.5f; }); }, 30},
        {"one member stopped and restarted",
         [](Pairs& q) {
             q.both(1, [](Animator& a) { a.setEnabled(false); });
             // These frames run while member 1 is off and are not compared one by one; any drift
             // during them shows in the first comparison after the restart.
             q.w.frames(5);
             q.both(1, [](Animator& a) { a.setEnabled(true); });
         },
         30},
        {"speed 0 holds",
         [](Pairs& q) {
             for (int k = 0; k < 4; ++k) q.both(k, [](Animator& a) { a.speed = 0; });
         },
         10},
        {"lead off, members on",
         [](Pairs& q) {
             // The step before left every speed at 0. Without this reset nothing would turn, and
             // the pairs would agree whatever the lead did.
             for (int k = 0; k < 4; ++k) q.both(k, [](Animator& a) { a.speed = 1; });
             q.both(0, [](Animator& a) { a.setEnabled(false); });
         },
         30},
        {"lead back", [](Pairs& q) { q.both(0, [](Animator& a) { a.setEnabled(true); }); }, 30},
        {"lead's object hidden",
         [](Pairs& q) { q.both(0, [](Animator& a) { a.gameObject().SetActive(false); }); }, 20},
        {"lead destroyed",
         [](Pairs& q) {
             q.both(0, [&](Animator& a) { q.w.scene->Destroy(&a.gameObject()); });
             // The pointers are dropped at once, because expectSame runs after the very next frame
             // and would otherwise reach into destroyed objects.
             q.grouped[0] = q.alone[0] = nullptr;
         },
         30},
    };
    for (const Step& s : steps) {
        s.change(p);
        for (int f = 0; f < s.frames; ++f) {
            p.w.frames(1);
            p.expectSame(s.what);
        }
    }
    // It did turn: a wheel left alone from the start is well off its rest pose.
    EXPECT_GT(std::abs(p.alone[3]->playedAngle()), 0.1f);
}

TEST(Animator, ACopyOfAMemberPlaysOnItsOwn) {
    Pairs p;
    for (int k = 0; k < 4; ++k) p.both(k, [](Animator& a) { a.setEnabled(true); });
    p.w.frames(3);
    GameObject* copy = p.w.scene->Instantiate(p.grouped[1]->gameObject());
    auto* a = copy->GetComponent<Animator>();
    ASSERT_NE(a, nullptr);
    // Switching off and on takes the copy through a fresh start while the group it was copied from
    // is still playing.
    a->setEnabled(false);
    a->setEnabled(true);
    // Taken after the restart, so only the two frames that follow can account for a difference.
    const Quat rest = copy->transform().localRotation();
    p.w.frames(2);
    EXPECT_FALSE(copy->transform().localRotation() == rest) << "the copy turns by itself";
    p.expectSame("after the copy");
}

}  // namespace
