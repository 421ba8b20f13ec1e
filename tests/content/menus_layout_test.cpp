// The in-run display as a player sees it: the encouragement texts pop up at the run
// controller's three places and must land on the display, clear of the counters, the timer,
// the minimap, the pause button and the pedals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <set>

#include "content/level.h"
#include "gameplay/VehsMonitor.h"
#include "platform/ui.h"
#include "shell/GameMonitor.h"
#include "test_support.h"

using namespace tv;

namespace {

// A rectangle on the 1280 x 720 canvas, turned by `deg` about its centre.
struct Box {
    Vec2 centre, half;
    float deg = 0;
};

// Separating axes: the two boxes' own edge directions.
bool overlap(const Box& a, const Box& b) {
    auto axes = [](const Box& r) {
        const float t = glm::radians(r.deg);
        return std::array<Vec2, 2>{Vec2(std::cos(t), std::sin(t)), Vec2(-std::sin(t), std::cos(t))};
    };
    auto reach = [&](const Box& r, const Vec2& axis) {
        const auto e = axes(r);
        return r.half.x * std::fabs(glm::dot(e[0], axis)) +
               r.half.y * std::fabs(glm::dot(e[1], axis));
    };
    for (const Box* r : {&a, &b})
        for (const Vec2& axis : axes(*r))
            if (std::fabs(glm::dot(a.centre - b.centre, axis)) >= reach(a, axis) + reach(b, axis))
                return false;
    return true;
}

// Drawn width of a one-line text, a little generous: the UI's bold DejaVu has capitals up to
// 0.85 of the font size wide, small letters up to 0.72, blanks and marks about 0.45.
float textWidth(const std::string& s, int fontSize) {
    float em = 0;
    for (unsigned char c : s) em += std::isupper(c) ? 0.85f : std::islower(c) ? 0.72f : 0.45f;
    return em * static_cast<float>(fontSize);
}

bool onDisplay(const Box& r) {
    const float t = glm::radians(r.deg);
    const float hx = r.half.x * std::fabs(std::cos(t)) + r.half.y * std::fabs(std::sin(t));
    const float hy = r.half.x * std::fabs(std::sin(t)) + r.half.y * std::fabs(std::cos(t));
    return std::fabs(r.centre.x) + hx <= 640 && std::fabs(r.centre.y) + hy <= 360;
}

TEST(MenusLayout, EncouragementLandsOnTheDisplayClearOfTheOtherControls) {
    tvtest::World w;
    GameLevel L = buildGameLevel(*w.scene);
    GameMonitor& gm = *L.shell.gameMonitor;
    w.run(2.2f);
    w.frames(1);
    ASSERT_TRUE(gm.canStart);
    gm.startGame();
    w.frames(3);
    VehsMonitor& vm = *L.run;
    Text* label = vm.encouragement.get();
    ASSERT_NE(label, nullptr);

    // What else the display shows during a trip.
    std::vector<std::pair<std::string, Box>> others;
    for (UIElement* e : L.shell.gameUI->GetComponentsInChildren<UIElement>()) {
        if (e == label || dynamic_cast<Text*>(e) || !e->isActiveAndEnabled()) continue;
        others.push_back({e->gameObject().name(), {e->canvasCenter(), e->size * 0.5f}});
    }
    ASSERT_GE(others.size(), 7u) << "minimap, pause, pedals and plates";

    // Every text at every place.
    std::set<std::pair<int, int>> places;
    for (int round = 0; round < 60; ++round) {
        for (int event = 0; event < 4; ++event) {
            vm.encourage(event);
            const Vec3 e = glm::degrees(glm::eulerAngles(label->transform().localRotation()));
            const float deg = e.z > 180 ? e.z - 360 : e.z;
            const Vec2 at = label->canvasCenter();
            places.insert({static_cast<int>(std::lround(at.x)), static_cast<int>(deg)});
            const Box text{
                at, Vec2(textWidth(label->text, label->fontSize), 1.1f * label->fontSize) * 0.5f,
                deg};
            SCOPED_TRACE("\"" + label->text + "\" at " + std::to_string(at.x) + ", " +
                         std::to_string(at.y));
            EXPECT_TRUE(onDisplay(text));
            for (const auto& [name, box] : others) EXPECT_FALSE(overlap(text, box)) << name;
        }
    }
    EXPECT_EQ(places.size(), 3u) << "the three places were all drawn";
}

}  // namespace
