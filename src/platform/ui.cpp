/*
 * Sums canvas positions for hit tests and changes widget state: toggles, drop-downs and carousels
 * store a changed value before calling their handler, so the handler reads the new one.
 */
#include "platform/ui.h"

#include <algorithm>

namespace tv {

Vec2 UIElement::canvasCenter() const {
    Vec2 p(0);
    for (const Transform* t = &transform(); t; t = t->parent()) {
        Vec3 lp = t->localPosition();
        p += Vec2(lp.x, lp.y);
    }
    return p;
}

bool UIElement::contains(const Vec2& q) const {
    Vec2 c = canvasCenter();
    return q.x >= c.x - size.x * 0.5f && q.x <= c.x + size.x * 0.5f && q.y >= c.y - size.y * 0.5f &&
           q.y <= c.y + size.y * 0.5f;
}

bool Button::Click() {
    if (!interactable || !isActiveAndEnabled()) return false;
    ++clicks_;
    auto handlers = onClick;  // a handler may change the list
    for (auto& h : handlers)
        if (h) h();
    return true;
}

void Toggle::setIsOn(bool v) {
    if (v == isOn_) return;
    isOn_ = v;
    if (onValueChanged) onValueChanged(v);
}

void Dropdown::setValue(int v) {
    int n = static_cast<int>(options.size());
    // With three options, 7 becomes 2 and -4 becomes 0. An empty list gives 0 without calling
    // clamp, whose upper bound would be -1.
    v = n == 0 ? 0 : std::clamp(v, 0, n - 1);
    if (v == value_) return;
    value_ = v;
    if (onValueChanged) onValueChanged(v);
}

void Dropdown::SetValueWithoutNotify(int v) {
    int n = static_cast<int>(options.size());
    value_ = n == 0 ? 0 : std::clamp(v, 0, n - 1);
}

void ScrollSnap::GoToScreen(int page) {
    page = std::clamp(page, 0, std::max(0, pageCount - 1));
    // Going on from the last page clamps back to the same page, so no handler runs.
    if (page == page_) return;
    page_ = page;
    if (onPageChange) onPageChange(page);
}

}  // namespace tv
