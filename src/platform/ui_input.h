#pragma once
// Routes pointer presses and keys into the UI model, and lays the model out for drawing and
// hit tests. Works headless: tests push pointer events into tv::Input and step the scene.
//
// Canvas units: the 1280 x 720 reference canvas, origin at its centre, y up (as UIElement's
// positions). Pointer events carry canvas units; an event with down = true for a pointer
// that is already down is a move.
//
// Who gets a press: the topmost element under the pointer that takes presses, then from its
// object up through the parents the first object carrying a handler (any UI component other
// than Text and Image: Button, Toggle, Dropdown, ScrollSnap, or a game's own, such as the
// pedal buttons). Every UI component on that object gets OnPointerDown, and OnPointerUp when
// the pointer is lifted wherever that happens; a Button clicks, a Toggle flips and a Dropdown
// opens only when the pointer is lifted over the same object. Several pointers act at once.
#include <vector>

#include "platform/input.h"
#include "platform/ui.h"

namespace tv {

struct UiRect {
    Vec2 min{0}, max{0};
    static UiRect centered(Vec2 c, Vec2 size) { return {c - size * 0.5f, c + size * 0.5f}; }
    bool contains(Vec2 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
    UiRect intersect(const UiRect& o) const { return {glm::max(min, o.min), glm::min(max, o.max)}; }
    bool empty() const { return max.x <= min.x || max.y <= min.y; }
    Vec2 center() const { return (min + max) * 0.5f; }
    Vec2 size() const { return max - min; }
};

// One element as drawn this frame.
struct UiItem {
    UIElement* element = nullptr;
    Vec2 center{0};   // canvas units, carousel offsets applied
    Vec2 size{0};     // scaled by the transform chain
    float angle = 0;  // degrees, counter-clockwise
    UiRect clip;      // the part that shows (carousel pages are cut at the carousel's edge)
    UiRect rect() const { return UiRect::centered(center, size); }
};

// Canvas <-> pixels for a view rectangle in a target (pixels from the top-left).
struct CanvasMapping {
    static constexpr float kWidth = 1280, kHeight = 720;
    float scale = 1;
    Vec2 origin{640, 360};  // pixel of the canvas centre
    static CanvasMapping fit(float x, float y, float w, float h);
    Vec2 toPixels(Vec2 c) const { return {origin.x + c.x * scale, origin.y - c.y * scale}; }
    Vec2 toCanvas(Vec2 px) const { return {(px.x - origin.x) / scale, (origin.y - px.y) / scale}; }
};

class UiInput : public SceneSystem {
  public:
    // Everything the UI draws, back to front: objects in hierarchy order, active only.
    std::vector<UiItem> layout(const Scene& scene) const;

    void beginFrame(Scene& scene) override;
    // Handles this frame's pointer events and keys (beginFrame calls it).
    void route(Scene& scene, const Input& input);
    // Lifts every pointer (the window lost focus): held pedals must not stick.
    void releaseAll();

    // Drawing state.
    Dropdown* openDropdown() const { return open_.get(); }
    bool isPressed(const GameObject& receiver) const;
    // The receiver under the resting mouse (hover feedback), or null.
    bool isHovered(const GameObject& receiver) const { return hovered_.get() == &receiver; }
    // Horizontal drag of a carousel being swiped, canvas units.
    float dragOffset(const ScrollSnap& s) const;

    // Shared geometry of drawer and hit tests.
    static std::vector<UiRect> dropdownItemRects(const UiItem& dropdown);
    static UiRect arrowRect(const UiItem& carousel, int dir);  // -1 previous, +1 next
    static constexpr float kSwipeStart = 12;  // canvas units before a press becomes a drag

  private:
    struct Press {
        int id;
        Ref<GameObject> receiver;
        std::vector<Ref<UIElement>> notified;
        Ref<ScrollSnap> carousel;
        int arrow = 0;          // on a carousel arrow
        int dropdownItem = -2;  // press on the open list: item index, -1 on the box itself
        Vec2 start{0}, last{0};
        bool dragging = false;
    };
    void press(Scene& scene, const PointerEvent& e);
    void release(Scene& scene, Press& p, Vec2 pos);
    GameObject* receiverAt(const std::vector<UiItem>& items, Vec2 pos, const UiItem** hit) const;
    const UiItem* itemOf(const std::vector<UiItem>& items, const UIElement* e) const;

    std::vector<Press> presses_;
    Ref<Dropdown> open_;
    Ref<GameObject> hovered_;
};

}  // namespace tv
