// The on-screen buttons' three modes: shown, hidden until used, hidden for good.
#include <gtest/gtest.h>

#include "gameplay/VehsMonitor.h"
#include "platform/ui_input.h"
#include "test_support.h"
#include "vehicles/AxisTouchButton.h"
#include "vehicles/DrivingControls.h"
#include "vehicles/TouchPedals.h"

using namespace tv;

namespace {

// Builds the driving buttons without a vehicle, presses the accelerator with a simulated pointer,
// and compares visibility and effect in each mode. Visibility is read from the alpha of a button's
// own Image, where above zero counts as shown. The mode is set before the first frame, and the
// press must come after the first alpha check, since in Automatic it is what reveals the buttons.
float alphaOf(AxisTouchButton* b) {
    return b->GetComponent<Image>()->color.a;
}

TEST(TouchPedals, AutomaticShowsOnFirstUseAlwaysShowsHideTakesNoPresses) {
    using M = TouchPedals::Mode;
    struct Case {
        M mode;
        bool shownBefore, drives, shownAfter;
    } cases[] = {
        {M::Automatic, false, true, true},
        {M::Always, true, true, true},
        {M::Hidden, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        tvtest::World w;
        VehsMonitor* run;
        {
            Scene::BuildScope scope(*w.scene);
            run = w.scene->CreateGameObject("Run")->AddComponent<VehsMonitor>();
            run->setEnabled(false);
        }
        w.scene->emplaceSystem<UiInput>();
        GameObject* screen = w.scene->CreateGameObject("gameUI");
        const DrivingControls dc = buildDrivingControls(*w.scene, &screen->transform(), run);
        ASSERT_NE(dc.pedals, nullptr);
        dc.pedals->setMode(c.mode);
        w.frames(2);
        for (AxisTouchButton* b : {dc.left, dc.right, dc.reverse, dc.accelerate})
            EXPECT_EQ(alphaOf(b) > 0, c.shownBefore) << b->gameObject().name();

        Input& in = w.platform.input;
        in.pushPointer({1, dc.accelerate->canvasCenter(), true});
        // The pointer is pushed once and never released, so it stays down for these frames and the
        // axis has time to reach exactly 1.
        w.frames(30);
        // For Hidden this only demands that the axis is not at full; the isAcc check below is the
        // stricter one.
        EXPECT_EQ(in.GetAxis("Vertical") == 1, c.drives);
        EXPECT_EQ(run->isAcc, c.drives);
        // Only the accelerator was pressed, yet all four buttons must have changed together.
        for (AxisTouchButton* b : {dc.left, dc.right, dc.reverse, dc.accelerate})
            EXPECT_EQ(alphaOf(b) > 0, c.shownAfter) << b->gameObject().name();
        // Shown, each keeps its own look.
        if (c.shownAfter) {
            EXPECT_NEAR(alphaOf(dc.accelerate), 0.45f, 1e-6f);
            // The second image has a different alpha from the first, so showing the buttons must
            // restore a value per image, not one shared value.
            EXPECT_NEAR(dc.accelerate->gameObject().GetComponentsInChildren<Image>()[1]->color.a,
                        0.9f, 1e-6f);
        }
    }
}

}  // namespace
