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
    std::vector<Animator*> grouped, alone;
    Pairs() {
        for (int k = 0; k < 4; ++k)
            for (auto* list : {&grouped, &alone}) {
                GameObject* go = w.scene->CreateGameObject("wheel");
                go->transform().setLocalRotation(quatFromEuler(Vec3(0, 90.0f * k, 10.0f * k)));
                auto* a = go->AddComponent<Animator>();
                a->spinRate = 7.3f;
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

TEST(Animator, AnUnseenGroupWaitsAndIsExactOnceSeen) {
    // The grouped wheels are seen round a car at the origin; the camera 10 m back sees it
    // looking along +z and not looking along -z.
    Pairs p;
    GameObject* car = p.w.scene->CreateGameObject("car");
    Animator::playTogether(p.grouped, {car});
    GameObject* camGo = p.w.scene->CreateGameObject("camera");
    camGo->AddComponent<Camera>();
    camGo->transform().setPosition(Vec3(0, 0, -10));
    auto look = [&](float yaw) { camGo->transform().setRotation(quatFromEuler(Vec3(0, yaw, 0))); };
    auto poses = [&] {
        std::vector<Quat> q;
        for (Animator* a : p.grouped) q.push_back(a->transform().localRotation());
        return q;
    };
    for (int k = 0; k < 4; ++k) p.both(k, [](Animator& a) { a.setEnabled(true); });
    struct Step {
        const char* what;
        std::function<void(Pairs&)> change;
        bool seen;
        unsigned waiting;  // unseen: the members that wait (the rest play alone, out of step)
    };
    const Step steps[] = {
        {"seen", [](Pairs&) {}, true, 0},
        {"unseen", [](Pairs&) {}, false, 0b1111},
        {"seen again", [](Pairs&) {}, true, 0},
        {"unseen, one member slower",
         [](Pairs& q) { q.both(2, [](Animator& a) { a.speed = 0.5f; }); }, false, 0b1011},
        {"unseen, lead stopped and restarted",
         [](Pairs& q) {
             q.both(0, [](Animator& a) { a.setEnabled(false); });
             q.w.frames(3);
             q.both(0, [](Animator& a) { a.setEnabled(true); });
         },
         false, 0b0001},
        {"seen after the restart", [](Pairs&) {}, true, 0},
        {"unseen, then every one stopped and restarted",
         [](Pairs& q) {
             q.w.frames(4);
             for (int k = 0; k < 4; ++k) q.both(k, [](Animator& a) { a.setEnabled(false); });
             for (int k = 0; k < 4; ++k) q.both(k, [](Animator& a) { a.setEnabled(true); });
         },
         false, 0b1011},
        {"seen once more", [](Pairs&) {}, true, 0},
    };
    for (const Step& s : steps) {
        look(s.seen ? 0 : 180);
        s.change(p);
        const std::vector<Quat> before = poses();
        for (int f = 0; f < 20; ++f) {
            p.w.frames(1);
            if (s.seen) {
                p.expectSame(s.what);
                continue;
            }
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(p.grouped[k]->playedAngle(), p.alone[k]->playedAngle()) << s.what;
                const bool waits = (s.waiting >> k) & 1;
                EXPECT_EQ(p.grouped[k]->transform().localRotation() == before[k], waits)
                    << s.what << ", wheel " << k;
            }
        }
    }
    // Without any camera nothing waits.
    camGo->GetComponent<Camera>()->setEnabled(false);
    for (int f = 0; f < 10; ++f) {
        p.w.frames(1);
        p.expectSame("no camera");
    }
}

TEST(Animator, ACopyOfAMemberPlaysOnItsOwn) {
    Pairs p;
    for (int k = 0; k < 4; ++k) p.both(k, [](Animator& a) { a.setEnabled(true); });
    p.w.frames(3);
    GameObject* copy = p.w.scene->Instantiate(p.grouped[1]->gameObject());
    auto* a = copy->GetComponent<Animator>();
    ASSERT_NE(a, nullptr);
    a->setEnabled(false);
    a->setEnabled(true);
    const Quat rest = copy->transform().localRotation();
    p.w.frames(2);
    EXPECT_FALSE(copy->transform().localRotation() == rest) << "the copy turns by itself";
    p.expectSame("after the copy");
}

}  // namespace
