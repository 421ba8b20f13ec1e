// The controls cards: rows read from the binding table, on the pause screen and for a few
// seconds at the start of every run.
#include <gtest/gtest.h>

#include "content/level.h"
#include "shell/GameMonitor.h"
#include "shell/KeyHints.h"
#include "test_support.h"

using namespace tv;

namespace {

// Calls controlHints on tables built by hand, so no scene is needed. The rows come back in a fixed
// order (accelerate, brake and reverse, steer, pause) whatever the order of the table, and an
// action without a binding reads "not bound".
TEST(ControlHints, RowsComeFromTheBindingTable) {
    using A = DriveAction;
    // In the second table the left keys B and C face one right key, M: B pairs with M, while C and
    // the right stick's half find no partner and carry their side in brackets. In the third, two
    // stick halves do pair, but keep their full names because they sit on different sticks.
    struct Case {
        const char* what;
        std::vector<Binding> table;
        std::vector<std::string> inputs;  // accelerate, brake and reverse, steer
    } cases[] = {
        {"the defaults",
         defaultBindings(),
         {"Up, W, RT", "Down, S, LT", "Left / Right, A / D, left stick"}},
        {"rebound: keys before the pad, buttons by their letters, unpaired steering halves",
         {Binding::ofButton(A::Throttle, PadButton::South), Binding::ofKey(A::Throttle, Key::K),
          Binding::ofKey(A::SteerLeft, Key::B), Binding::ofKey(A::SteerRight, Key::M),
          Binding::ofKey(A::SteerLeft, Key::C), Binding::ofAxis(A::SteerRight, PadAxis::RightX, 1)},
         {"K, A", "not bound", "B / M, C (left), right stick right (right)"}},
        {"the two halves of different sticks stay apart",
         {Binding::ofAxis(A::SteerLeft, PadAxis::LeftX, -1),
          Binding::ofAxis(A::SteerRight, PadAxis::RightX, 1)},
         {"not bound", "not bound", "left stick left / right stick right"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = controlHints(c.table);
        // Stops the case here on a wrong count, since rows[3] and the loop below index without a
        // check.
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0].action, "Accelerate");
        EXPECT_EQ(rows[3].action, "Pause");
        // Only the first three rows are compared by input; the case lists nothing for the pause
        // row.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rows[i].inputs, c.inputs[i]) << i;
    }
}

// The members depend on their order: the level is built into the scene of w, and gm refers into L.
// The constructor then runs the game until a run can be started.
struct GameWorld {
    tvtest::World w;
    GameLevel L = buildGameLevel(*w.scene);
    GameMonitor& gm = *L.shell.gameMonitor;
    GameWorld() {
        w.run(2.2f);
        w.frames(1);
    }
    // Sees only objects that carry a UIElement, and the first with the name wins. A miss gives
    // null, which text() passes on, so callers assert before they dereference.
    GameObject* find(const std::string& name) {
        for (auto* e : w.scene->FindObjectsOfType<UIElement>(true))
            if (e->gameObject().name() == name) return &e->gameObject();
        return nullptr;
    }
    Text* text(const std::string& name) {
        GameObject* g = find(name);
        return g ? g->GetComponent<Text>() : nullptr;
    }
};

TEST(KeyHints, ThePauseScreenShowsTheActiveBindingsAndFollowsARebinding) {
    GameWorld g;
    ASSERT_TRUE(g.gm.canStart);
    g.gm.startGame();
    g.w.frames(3);
    g.gm.displayPause();
    g.w.frames(1);
    Text* steer = g.text("pauseHintInputs2");
    ASSERT_NE(steer, nullptr);
    EXPECT_TRUE(steer->gameObject().activeInHierarchy());
    EXPECT_EQ(g.text("pauseHintAction2")->text, "Steer");
    EXPECT_EQ(steer->text, "Left / Right, A / D, left stick");

    // A reference to the live table, not a copy: changing the key in place is the whole rebinding,
    // and the next frame must show it in the same Text object.
    auto& table = g.w.platform.input.bindings;
    for (Binding& b : table)
        if (b.source == Binding::Source::Key && b.key == Key::A) b.key = Key::K;
    g.w.frames(1);
    EXPECT_EQ(steer->text, "Left / Right, K / D, left stick");
}

TEST(KeyHints, EveryRunStartsWithTheCardWhichHoldsFadesAndGoesAndWaitsOutAPause) {
    GameWorld g;
    g.gm.startGame();
    g.w.frames(1);
    GameObject* card = g.find("firstTripHints");
    ASSERT_NE(card, nullptr);
    Text* accel = g.text("tripHintInputs0");
    ASSERT_NE(accel, nullptr);
    EXPECT_TRUE(accel->gameObject().activeInHierarchy());
    EXPECT_EQ(accel->text, "Up, W, RT");
    // The card's own alpha is the measure for the fade checks, so they hold even if its full
    // strength is not 1.
    const float full = accel->color.a;

    // Game time adds up across the pause: about 3 s before it and 1.4 s after make 4.4 s, still
    // held; 0.85 s more gives about 5.25 s, half faded; another 1 s and the card is gone. Had the
    // 10 paused seconds counted, it would be gone at the first check.
    g.w.run(3);
    g.gm.displayPause();
    g.w.run(10);  // paused: no game time passes
    g.gm.endPause();
    g.w.run(1.4f);
    EXPECT_TRUE(card->activeInHierarchy());
    EXPECT_FLOAT_EQ(accel->color.a, full) << "still held";
    g.w.run(0.85f);
    EXPECT_TRUE(card->activeInHierarchy());
    EXPECT_GT(accel->color.a, 0.3f * full);
    EXPECT_LT(accel->color.a, 0.7f * full) << "fading";
    g.w.run(1);
    EXPECT_FALSE(card->activeInHierarchy());

    // The next run brings it back at full strength.
    g.gm.endGame();
    g.w.frames(2);
    g.gm.startGame();
    g.w.frames(1);
    // The pointers from the first run are used again, so the card has to be hidden and shown, not
    // destroyed and rebuilt.
    EXPECT_TRUE(card->activeInHierarchy());
    EXPECT_FLOAT_EQ(accel->color.a, full);
}

}  // namespace
