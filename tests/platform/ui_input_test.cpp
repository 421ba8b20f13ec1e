// Pointer presses and keys routed into the UI model, headless, through the real frame loop.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "platform/ui_input.h"
#include "test_support.h"

using namespace tv;

namespace {

// Counts what the UI routing tells it.
class Pad : public UIComponent<Pad> {
  public:
    int downs = 0, ups = 0;
    void OnPointerDown() override { ++downs; }
    void OnPointerUp() override { ++ups; }
};

// A headless scene with the UiInput system and one canvas for the elements under test. Tests place
// elements with add(), then send presses through frame() or tap(); nothing is routed until frame()
// steps the scene.
struct UiWorld : tvtest::World {
    UiInput* ui;
    GameObject* canvas;
    UiWorld() {
        ui = scene->emplaceSystem<UiInput>();
        canvas = scene->CreateGameObject("Canvas");
    }
    // Positions are local to the parent, or to the canvas when no parent is given, with (0, 0) in
    // the middle and y pointing up. Elements added later under the same parent lie on top of
    // earlier ones, so the order of add() calls matters to a test with overlaps. T needs a size
    // member.
    template <class T>
    T* add(const std::string& name, Vec2 pos, Vec2 size, Transform* parent = nullptr) {
        GameObject* g = scene->CreateGameObject(name, parent ? parent : &canvas->transform());
        g->transform().setLocalPosition({pos.x, pos.y, 0});
        T* c = g->AddComponent<T>();
        c->size = size;
        return c;
    }
    // One frame with these pointer events.
    void frame(std::initializer_list<PointerEvent> events) {
        // The order counts: the input frame is opened, then the events are put in, and the step
        // hands them to UiInput as the scene updates.
        platform.input.beginFrame();
        for (auto& e : events) platform.input.pushPointer(e);
        scene->step(1.0f / 60.0f);
    }
    // Press and release come in two separate frames from the same pointer, id 0, so the press has
    // already been taken by an element when the release arrives.
    void tap(Vec2 at, Vec2 releaseAt) {
        frame({{0, at, true}});
        frame({{0, releaseAt, false}});
    }
    void tap(Vec2 at) { tap(at, at); }
};

TEST(UiInput, ButtonClicksOnlyWhenPressedAndReleasedOverIt) {
    struct Case {
        const char* name;
        Vec2 press, release;
        int clicks;
    } cases[] = {
        {"inside", {10, 5}, {-20, -10}, 1},
        {"dragged off", {10, 5}, {200, 5}, 0},
        {"pressed beside", {200, 5}, {10, 5}, 0},
        {"on its caption", {0, 0}, {0, 0}, 1},  // the label on top hands the press to the button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world per case, so neither a held pointer nor a click count carries over from the
        // case before.
        UiWorld w;
        auto* b = w.add<Button>("start", {0, 0}, {160, 60});
        w.add<Text>("caption", {0, 0}, {100, 30}, &b->transform())->text = "START";
        int handled = 0;
        b->AddListener([&] { ++handled; });
        w.tap(c.press, c.release);
        EXPECT_EQ(handled, c.clicks);
    }
}

TEST(UiInput, TopmostAndVisibleElementsTakeThePress) {
    UiWorld w;
    auto* under = w.add<Button>("under", {0, 0}, {200, 100});
    auto* over = w.add<Button>("over", {40, 0}, {100, 100});  // later sibling: drawn on top
    // Along x, "under" spans -100 to 100, "over" -10 to 90 and "hidden" -90 to -30. So x = 50 lies
    // on the first two, and x = -60 on "under" and "hidden" but clear of "over".
    auto* hidden = w.add<Button>("hidden", {-60, 0}, {60, 60});
    hidden->gameObject().SetActive(false);
    w.tap({50, 0});
    EXPECT_EQ(over->clicks(), 1);
    EXPECT_EQ(under->clicks(), 0);
    w.tap({-60, 0});
    EXPECT_EQ(under->clicks(), 1) << "a hidden button neither clicks nor blocks";
    EXPECT_EQ(hidden->clicks(), 0);
    // Both buttons stand at one click by now, so a count that stays at 1 for each shows that this
    // tap reached neither of them.
    over->interactable = false;
    w.tap({50, 0});
    EXPECT_EQ(over->clicks(), 1);
    EXPECT_EQ(under->clicks(), 1) << "a disabled button still covers what is below it";
}

TEST(UiInput, SeveralFingersHoldSeveralPedals) {
    UiWorld w;
    auto* gas = w.add<Pad>("gas", {500, -250}, {120, 150});
    auto* brake = w.add<Pad>("brake", {360, -250}, {120, 150});
    auto* steer = w.add<Pad>("left", {-500, -250}, {110, 110});
    // The first number is the pointer id. It ties a later move or release to the element that took
    // the press, which lets two fingers hold two pedals at once.
    w.frame({{100, {500, -250}, true}, {101, {-500, -250}, true}});
    EXPECT_EQ(gas->downs, 1);
    EXPECT_EQ(steer->downs, 1);
    EXPECT_TRUE(w.ui->isPressed(gas->gameObject()));
    // A move looks just like a press, a position with the pointer down. Pointer 100 is already
    // held, and that alone makes this a move; 102 is new and so presses the brake.
    w.frame({{102, {360, -260}, true}, {100, {505, -240}, true}});  // a third finger; one moves
    EXPECT_EQ(brake->downs, 1);
    EXPECT_EQ(gas->downs, 1) << "moving a held finger is not a new press";
    // The release point is off the canvas, whose right edge is at x = 640, so finding an element
    // under the finger would give none. The pedal is found through the pointer id instead.
    w.frame({{100, {900, 0}, false}});  // lifted after sliding off: still the gas pedal's release
    EXPECT_EQ(gas->ups, 1);
    EXPECT_EQ(steer->ups, 0);
    EXPECT_EQ(brake->ups, 0);
    // Pointers 101 and 102 are still down here, on the steering pad and the brake. Both components
    // must hear a release, or a pedal would stay pressed with no finger on it.
    w.ui->releaseAll();  // the window lost focus
    EXPECT_EQ(steer->ups, 1);
    EXPECT_EQ(brake->ups, 1);
    w.frame({{101, {-500, -250}, false}});
    EXPECT_EQ(steer->ups, 1) << "a pointer already let go is not released twice";
}

TEST(UiInput, ToggleFlipsAndDropdownOpensAListToChooseFrom) {
    UiWorld w;
    auto* t = w.add<Toggle>("volumeToggle", {-300, 0}, {200, 50});
    std::vector<bool> toggled;
    t->onValueChanged = [&](bool v) { toggled.push_back(v); };
    w.tap({-300, 0});
    w.tap({-300, 0});
    t->interactable = false;
    w.tap({-300, 0});
    // The toggle starts off, so two taps report true and then false. The third tap, on the
    // disabled toggle, reports nothing.
    EXPECT_EQ(toggled, (std::vector<bool>{true, false}));

    auto* d = w.add<Dropdown>("qualityDropDown", {200, 100}, {240, 50});
    d->options = {"Very Low", "Low", "Medium", "High"};
    std::vector<int> chosen;
    d->onValueChanged = [&](int v) { chosen.push_back(v); };
    w.tap({200, 100});
    ASSERT_EQ(w.ui->openDropdown(), d);
    // The layout lists the elements in the order they were added: entry 0 is the toggle, entry 1
    // the dropdown. The item rectangles are worked out from that entry.
    auto rects = UiInput::dropdownItemRects(w.ui->layout(*w.scene)[1]);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_LT(rects[0].center().y, 100) << "the list opens below the box";
    // Rectangles and options share their index, so tapping rects[2] picks "Medium" and reports 2.
    w.tap(rects[2].center());
    EXPECT_EQ(chosen, (std::vector<int>{2}));
    EXPECT_EQ(w.ui->openDropdown(), nullptr);

    w.tap({200, 100});
    w.tap({-300, 0});  // beside the list: it closes and the toggle below does not flip
    EXPECT_EQ(w.ui->openDropdown(), nullptr);
    EXPECT_EQ(toggled.size(), 2u);
    w.tap({200, 100});
    // The same three steps as frame(), written out because frame() takes pointer events and no
    // keys.
    w.platform.input.beginFrame();
    w.platform.input.setKey(Key::Escape, true);
    w.scene->step(1.0f / 60.0f);
    EXPECT_EQ(w.ui->openDropdown(), nullptr) << "Escape closes the list";
    EXPECT_EQ(chosen.size(), 1u);

    // Near the bottom of the canvas the list opens upwards.
    d->transform().setLocalPosition({200, -300, 0});
    // The layout is taken again because the box has moved. Its lower edge is now at -300 - 25 =
    // -325 and the canvas ends at -360, which leaves 35 units for four items.
    auto low = UiInput::dropdownItemRects(w.ui->layout(*w.scene)[1]);
    EXPECT_GT(low[0].center().y, -300);
}

TEST(UiInput, CarouselPagesByArrowsAndSwipes) {
    UiWorld w;
    auto* snap = w.add<ScrollSnap>("scrollSnap", {0, 0}, {500, 200});
    snap->pageCount = 3;
    std::vector<Button*> pageButtons;
    for (int p = 0; p < 3; ++p) {
        GameObject* page = w.scene->CreateGameObject("page", &snap->transform());
        // Each page gets its button at the same local place, so which one a tap at the centre
        // reaches depends on the page shown. pageButtons[p] belongs to page p.
        pageButtons.push_back(w.add<Button>("pick", {0, 0}, {200, 100}, &page->transform()));
    }
    std::vector<int> pages;
    snap->onPageChange = [&](int p) { pages.push_back(p); };

    w.tap(UiInput::arrowRect(w.ui->layout(*w.scene)[0], 1).center());
    EXPECT_EQ(snap->CurrentPage(), 1);
    EXPECT_EQ(pageButtons[1]->clicks(), 0);
    w.tap({0, 0});
    EXPECT_EQ(pageButtons[1]->clicks(), 1) << "the button of the page shown";
    EXPECT_EQ(pageButtons[0]->clicks(), 0) << "pages beside it are out of reach";

    // A swipe to the left shows the next page; the button under the finger does not click.
    w.frame({{0, {60, 0}, true}});
    w.frame({{0, {-20, 0}, true}});
    EXPECT_EQ(w.ui->dragOffset(*snap), -80) << "the pages follow the finger";
    // The button is 200 wide and still under the finger at x = -90. The press ends without a click
    // because the drag has made it a swipe.
    w.frame({{0, {-90, 0}, false}});
    EXPECT_EQ(snap->CurrentPage(), 2);
    EXPECT_EQ(pageButtons[1]->clicks(), 1);
    EXPECT_EQ(pageButtons[2]->clicks(), 0);
    w.frame({{0, {0, 0}, true}});
    w.frame({{0, {30, 0}, true}});
    w.frame({{0, {30, 0}, false}});
    EXPECT_EQ(snap->CurrentPage(), 2) << "a short drag stays on the page";
    w.tap(UiInput::arrowRect(w.ui->layout(*w.scene)[0], 1).center());
    EXPECT_EQ(snap->CurrentPage(), 2) << "no page after the last";
    // From -100 to 100 the finger moves 200 to the right, enough to go back a page from 2 to 1,
    // where the 30 units above were too few.
    w.frame({{0, {-100, 0}, true}});
    w.frame({{0, {20, 0}, true}});
    w.frame({{0, {100, 0}, false}});
    EXPECT_EQ(snap->CurrentPage(), 1);
    // The callback runs on a change of page: arrow to 1, swipe to 2, swipe back to 1. The short
    // drag and the arrow on the last page add no entry.
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 1}));
}

TEST(CanvasMapping, ReferenceCanvasFitsTheView) {
    struct Case {
        float w, h, scale;
        Vec2 topLeft;  // pixel of the canvas's top-left corner
    } cases[] = {{1280, 720, 1, {0, 0}},
                 {1920, 1080, 1.5f, {0, 0}},
                 {1000, 1000, 1000.0f / 1280, {0, 500 - 360 * 1000.0f / 1280}}};
    // The scale is the smaller of width / 1280 and height / 720, and the canvas is centred in what
    // is left over. For 1000 x 1000 that is 0.78125: the canvas is 562.5 pixels high and its top
    // edge lies at 500 - 281.25 = 218.75. Pixel y runs down while canvas y runs up.
    for (const Case& c : cases) {
        CanvasMapping m = CanvasMapping::fit(0, 0, c.w, c.h);
        EXPECT_FLOAT_EQ(m.scale, c.scale);
        Vec2 tl = m.toPixels({-640, 360});
        EXPECT_NEAR(tl.x, c.topLeft.x, 1e-3);
        EXPECT_NEAR(tl.y, c.topLeft.y, 1e-3);
        Vec2 back = m.toCanvas(m.toPixels({123, -45}));
        EXPECT_NEAR(back.x, 123, 1e-3);
        EXPECT_NEAR(back.y, -45, 1e-3);
    }
}

}  // namespace
