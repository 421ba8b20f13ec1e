// The toaster through the Android stand-in: ordering, texts, duration, and running without it.
#include <gtest/gtest.h>

#include "platform/android_bridge.h"
#include "services/androidToast.h"
#include "test_support.h"

namespace tv {
namespace {

// Follows a toast request from the toaster, through the Android runtime's queue of UI work, to the
// toast on show. Tests build their toaster with make, which can install the runtime in the scene
// first. A request only queues work; stepping the world's frames carries it out, and results are
// read back from the runtime and the captured log.
struct Toasts : ::testing::Test {
    tvtest::World w;
    androidToast* make(bool android) {
        // Installed before the component is added, so the toaster finds the runtime in place from
        // its creation on.
        if (android) android::install(*w.scene);
        return w.scene->CreateGameObject("Toaster")->AddComponent<androidToast>();
    }
};

TEST_F(Toasts, TwoRequestsInOneFrameShowInOrderWithTheirOwnTexts) {
    auto* toaster = make(true);
    auto* rt = android::Runtime::current();
    LogCapture log;
    toaster->showToastOnUiThread("Replay limit reached");
    toaster->showToastOnUiThread("Please choose a valid Spawn Number!");
    EXPECT_TRUE(rt->toasts().empty());  // posted, not yet made
    EXPECT_EQ(rt->pendingUiWork(), 2);
    w.frames(1);
    // Asserted, not expected, because the next lines index both entries.
    ASSERT_EQ(rt->toasts().size(), 2u);
    EXPECT_EQ(rt->toasts()[0].text, "Replay limit reached");
    EXPECT_EQ(rt->toasts()[1].text, "Please choose a valid Spawn Number!");
    EXPECT_EQ(log.count("Toaster (androidToast): Running on UI thread"), 2);

    // Shown one after the other, each for the short duration.
    ASSERT_NE(rt->visible(), nullptr);
    EXPECT_EQ(rt->visible()->text, "Replay limit reached");
    EXPECT_EQ(rt->visible()->lengthCode, android::Runtime::LENGTH_SHORT);
    // Brackets the two-second display time: at 1.9 s the first text is still up, at 2.1 s the
    // second has replaced it, and by 4.1 s nothing is left.
    w.run(1.9f);
    EXPECT_EQ(rt->visible()->text, "Replay limit reached");
    w.run(0.2f);
    ASSERT_NE(rt->visible(), nullptr);
    EXPECT_EQ(rt->visible()->text, "Please choose a valid Spawn Number!");
    w.run(2.0f);
    EXPECT_EQ(rt->visible(), nullptr);
}

TEST_F(Toasts, OffAndroidEveryRequestReturnsWithoutEffect) {
    auto* toaster = make(false);
    LogCapture log;
    toaster->showToastOnUiThread("Syncing with Cloud");
    // Gives work that was wrongly queued time to run and show up in the log.
    w.frames(2);
    EXPECT_FALSE(toaster->currentActivity);
    EXPECT_EQ(android::Runtime::current(), nullptr);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Toasts, ARequestOutlivesNothingItDoesNotOwn) {
    auto* toaster = make(true);
    toaster->showToastOnUiThread("gone");
    // The request is already queued here, so its work comes due with its toaster gone; the pointer
    // must not be used after the frames below.
    w.scene->Destroy(&toaster->gameObject());
    w.frames(2);  // the toaster went at the end of the frame, before the UI side's turn
    EXPECT_TRUE(android::Runtime::current()->toasts().empty());
}

TEST_F(Toasts, BridgeRefusesCallsItDoesNotKnow) {
    make(true);
    LogCapture log;
    android::JavaClass toast("android.widget.Toast");
    // Three ints do not match makeText's parameters, so the call yields an empty object and logs
    // the expected signature.
    EXPECT_FALSE(toast.CallStatic<android::JavaObject>("makeText", 1, 2, 3));
    // An unknown class still gives a value, zero for an int.
    EXPECT_EQ(android::JavaClass("java.lang.Nothing").GetStatic<int>("X"), 0);
    EXPECT_FALSE(android::JavaObject("java.lang.Thread"));
    EXPECT_TRUE(log.contains("Toast.makeText takes a context, a String and a duration"));
    EXPECT_TRUE(log.contains("no class java.lang.Thread"));
}

}  // namespace
}  // namespace tv
