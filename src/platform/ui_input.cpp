/*
 * Turns pointer events into widget actions, using one flattened back-to-front list of elements for
 * both drawing and hit tests. layout builds that list; route matches each event to a recorded
 * Press by pointer id, so a first down goes to press, later ones move it and may start a carousel
 * drag, and a lift goes to release. An open drop-down is tried before the other elements. Handlers
 * may change the scene between events, so press and release each build a new list, and objects
 * kept across events are held as Ref and tested before use.
 */
#include "platform/ui_input.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/platform.h"

namespace tv {

namespace {
// The casts also match derived classes, so a component derived from Text or Image is no handler
// either.
bool isHandler(const Component* c) {
    return dynamic_cast<const UIElement*>(c) && !dynamic_cast<const Text*>(c) &&
           !dynamic_cast<const Image*>(c) && c->isActiveAndEnabled();
}

bool hasHandler(const GameObject& go) {
    for (auto& c : go.components())
        if (isHandler(c.get())) return true;
    return false;
}

// The objects that hold a UI element or have one below them: the walk leaves the rest of the
// scene (a city, hundreds of vehicles) alone.
using UiHolders = std::unordered_set<const GameObject*>;

// Appends an object's elements before those of its children, so parents come earlier in the list
// and lie behind. offset is the shift of a carousel page and reaches deeper levels through pos.
void visit(const GameObject& go, Vec2 parentPos, Vec2 offset, UiRect clip, const UiHolders& holders,
           std::vector<UiItem>& out) {
    if (!holders.count(&go) || !go.activeInHierarchy() || go.destroyQueued()) return;
    const Transform& t = go.transform();
    Vec2 pos = parentPos + Vec2(t.localPosition()) + offset;
    Vec2 scale = Vec2(t.lossyScale());
    float angle = t.eulerAngles().z;
    // Brings the angle to a signed turn: 350 becomes -10.
    if (angle > 180) angle -= 360;
    UiRect childClip = clip;
    const ScrollSnap* carousel = nullptr;
    for (auto& c : go.components()) {
        auto* e = dynamic_cast<UIElement*>(c.get());
        if (!e || !e->isActiveAndEnabled()) continue;
        UiItem it;
        it.element = e;
        it.center = pos;
        // A mirrored object has a negative scale; without the absolute value its rectangle would
        // have min above max and contain no point.
        it.size = e->size * glm::abs(scale);
        it.angle = angle;
        it.clip = clip;
        out.push_back(it);
        if (auto* s = dynamic_cast<const ScrollSnap*>(e)) {
            carousel = s;
            // Only the children are cut at the carousel's edge; the carousel itself keeps the clip
            // it was given.
            childClip = clip.intersect(it.rect());
        }
    }
    for (int i = 0; i < t.childCount(); ++i) {
        // Each child of a carousel is a page, placed whole widths from the current one: at width
        // 600 with page 1 current, page 0 is shifted by -600 and page 2 by 600.
        Vec2 off(0);
        if (carousel)
            off.x = float(i - carousel->CurrentPage()) * carousel->size.x * std::abs(scale.x);
        visit(t.GetChild(i)->gameObject(), pos, off, childClip, holders, out);
    }
}

// A carousel's pages move with the finger while it is dragged.
void applyDrag(const UiInput& ui, std::vector<UiItem>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* s = dynamic_cast<const ScrollSnap*>(items[i].element);
        if (!s) continue;
        float dx = ui.dragOffset(*s);
        if (dx == 0) continue;
        // Descendants come after their carousel in the list, so the search starts behind it. The
        // carousel's own object stays put, and clips are not moved, so pages slide under a fixed
        // edge.
        for (std::size_t j = i + 1; j < items.size(); ++j)
            if (items[j].element->transform().IsChildOf(s->transform()) &&
                &items[j].element->transform() != &s->transform())
                items[j].center.x += dx;
    }
}
}  // namespace

CanvasMapping CanvasMapping::fit(float x, float y, float w, float h) {
    CanvasMapping m;
    // The smaller ratio keeps the whole canvas in view: 1920 x 1080 gives 1.5. The lower limit
    // keeps toCanvas from dividing by zero for an empty view.
    m.scale = std::max(1e-4f, std::min(w / kWidth, h / kHeight));
    m.origin = {x + w * 0.5f, y + h * 0.5f};
    return m;
}

std::vector<UiItem> UiInput::layout(const Scene& scene) const {
    std::vector<UiItem> out;
    UiRect all{{-1e9f, -1e9f}, {1e9f, 1e9f}};
    UiHolders holders;
    // The climb stops at the first object already in the set, since its parents were added along
    // with it.
    for (const UIElement* e : scene.FindObjectsOfType<UIElement>(true))
        for (const Transform* t = &e->transform(); t && holders.insert(&t->gameObject()).second;
             t = t->parent())
            ;
    for (auto* root : scene.roots()) visit(*root, Vec2(0), Vec2(0), all, holders, out);
    if (!presses_.empty()) applyDrag(*this, out);
    return out;
}

std::vector<UiRect> UiInput::dropdownItemRects(const UiItem& dd) {
    std::vector<UiRect> out;
    auto* d = dynamic_cast<const Dropdown*>(dd.element);
    if (!d) return out;
    const int n = static_cast<int>(d->options.size());
    // Below the box, or above it when the list would leave the canvas.
    const float below = dd.center.y - dd.size.y * (float(n) + 0.5f);
    // With three entries 52 high and the box at y -200, below is -382, past the edge at -360, so
    // the entries go upwards, centred at -148, -96 and -44.
    const float dir = below < -CanvasMapping::kHeight * 0.5f ? 1.0f : -1.0f;
    for (int k = 0; k < n; ++k)
        out.push_back(
            UiRect::centered({dd.center.x, dd.center.y + dir * dd.size.y * float(k + 1)}, dd.size));
    return out;
}

UiRect UiInput::arrowRect(const UiItem& c, int dir) {
    // A carousel 300 wide gets arrows 56 wide centred 122 to each side, which puts their outer
    // edges at its own edges, 150 out.
    float w = std::min(56.0f, c.size.x * 0.2f), h = std::min(c.size.y, 96.0f);
    return UiRect::centered({c.center.x + float(dir) * (c.size.x - w) * 0.5f, c.center.y}, {w, h});
}

bool UiInput::isPressed(const GameObject& receiver) const {
    for (auto& p : presses_)
        if (p.receiver.get() == &receiver && !p.dragging) return true;
    return false;
}

float UiInput::dragOffset(const ScrollSnap& s) const {
    for (auto& p : presses_)
        if (p.dragging && p.carousel.get() == &s) return p.last.x - p.start.x;
    return 0;
}

const UiItem* UiInput::itemOf(const std::vector<UiItem>& items, const UIElement* e) const {
    for (auto& it : items)
        if (it.element == e) return &it;
    return nullptr;
}

GameObject* UiInput::receiverAt(const std::vector<UiItem>& items, Vec2 pos,
                                const UiItem** hit) const {
    if (hit) *hit = nullptr;
    // Walks from front to back. The clip is tested as well, so the hidden part of a carousel page
    // takes no press.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->element->raycastTarget || !it->clip.contains(pos) || !it->rect().contains(pos))
            continue;
        if (hit) *hit = &*it;
        for (Transform* t = &it->element->transform(); t; t = t->parent())
            if (hasHandler(t->gameObject())) return &t->gameObject();
        return nullptr;  // the topmost element takes the press even without a handler
    }
    return nullptr;
}

void UiInput::press(Scene& scene, const PointerEvent& e) {
    auto items = layout(scene);
    Press p;
    p.id = e.id;
    p.start = p.last = e.pos;
    if (Dropdown* dd = open_.get()) {
        const UiItem* di = itemOf(items, dd);
        if (!di) {
            // The open drop-down is no longer laid out, so the press goes on as an ordinary one.
            open_ = nullptr;
        } else {
            auto rects = dropdownItemRects(*di);
            for (std::size_t k = 0; k < rects.size(); ++k)
                if (rects[k].contains(e.pos)) p.dropdownItem = static_cast<int>(k);
            if (p.dropdownItem < 0 && di->rect().contains(e.pos)) p.dropdownItem = -1;
            if (p.dropdownItem == -2) {
                open_ = nullptr;  // a press beside the open list only closes it
                return;
            }
            presses_.push_back(std::move(p));
            return;
        }
    }
    const UiItem* hit = nullptr;
    GameObject* recv = receiverAt(items, e.pos, &hit);
    // Searched from the element hit rather than the receiver, so a swipe can also begin on a
    // button inside a page.
    if (hit)
        for (Transform* t = &hit->element->transform(); t; t = t->parent())
            if (auto* s = t->gameObject().GetComponent<ScrollSnap>();
                s && s->isActiveAndEnabled()) {
                p.carousel = s;
                break;
            }
    // An arrow counts only when the carousel itself receives the press; a button lying over it
    // keeps its own.
    if (recv && p.carousel && p.carousel->showArrows && recv == &p.carousel->gameObject())
        if (const UiItem* ci = itemOf(items, p.carousel.get()))
            for (int dir : {-1, 1})
                if (arrowRect(*ci, dir).contains(e.pos)) p.arrow = dir;
    if (recv) {
        p.receiver = recv;
        for (auto* c : recv->GetComponents<UIElement>())
            if (c->isActiveAndEnabled()) p.notified.emplace_back(c);
    }
    presses_.push_back(p);
    // Handlers may change the scene; the press is recorded first.
    for (auto& n : p.notified)
        if (auto* c = n.get()) c->OnPointerDown();
}

// The up handlers run before the layout is built, so the hit tests below see what they changed.
void UiInput::release(Scene& scene, Press& p, Vec2 pos) {
    for (auto& n : p.notified)
        if (auto* c = n.get()) c->OnPointerUp();
    auto items = layout(scene);
    if (p.dropdownItem != -2) {
        Dropdown* dd = open_.get();
        const UiItem* di = dd ? itemOf(items, dd) : nullptr;
        if (!di) return;
        if (p.dropdownItem == -1) {
            if (di->rect().contains(pos)) open_ = nullptr;
            return;
        }
        auto rects = dropdownItemRects(*di);
        if (p.dropdownItem < static_cast<int>(rects.size()) &&
            rects[p.dropdownItem].contains(pos)) {
            // Closed before the value is set, so the change handler already finds no open list.
            open_ = nullptr;
            dd->setValue(p.dropdownItem);
        }
        return;
    }
    if (p.dragging) {
        if (ScrollSnap* s = p.carousel.get()) {
            float dx = pos.x - p.start.x;
            // A page turns after a fifth of the width but at least 40 units: 120 for a carousel
            // 600 wide, 40 for one 150 wide. A shorter drag changes nothing.
            float need = std::max(40.0f, s->size.x * 0.2f);
            if (dx <= -need)
                s->NextScreen();
            else if (dx >= need)
                s->PreviousScreen();
        }
        return;
    }
    GameObject* recv = p.receiver.get();
    if (!recv || receiverAt(items, pos, nullptr) != recv) return;
    if (p.arrow != 0) {
        ScrollSnap* s = p.carousel.get();
        const UiItem* ci = s ? itemOf(items, s) : nullptr;
        if (ci && arrowRect(*ci, p.arrow).contains(pos)) {
            if (p.arrow < 0)
                s->PreviousScreen();
            else
                s->NextScreen();
        }
        return;
    }
    // Handlers run by the click or the toggle may destroy the object, so keep is tested before
    // recv is used again.
    Ref<GameObject> keep(recv);
    if (auto* b = recv->GetComponent<Button>()) b->Click();
    if (!keep) return;
    if (auto* t = recv->GetComponent<Toggle>(); t && t->interactable && t->isActiveAndEnabled())
        t->setIsOn(!t->isOn());
    if (!keep) return;
    if (auto* d = recv->GetComponent<Dropdown>();
        d && d->isActiveAndEnabled() && !d->options.empty())
        open_ = d;
}

void UiInput::beginFrame(Scene& scene) {
    route(scene, scene.platform().input);
}

void UiInput::route(Scene& scene, const Input& input) {
    for (const PointerEvent& e : input.pointerEvents()) {
        auto it = std::find_if(presses_.begin(), presses_.end(),
                               [&](const Press& p) { return p.id == e.id; });
        if (e.down) {
            if (it == presses_.end()) {
                press(scene, e);
            } else {
                it->last = e.pos;
                // Only sideways movement counts. Once set, dragging stays set, so moving back to
                // the start does not turn the swipe into a click.
                if (it->carousel && it->arrow == 0 && it->dropdownItem == -2 &&
                    std::abs(e.pos.x - it->start.x) > kSwipeStart)
                    it->dragging = true;
            }
        } else if (it != presses_.end()) {
            // Taken out of the list before release runs, so the layout there no longer has this
            // drag's shift and handlers may change presses_.
            Press p = std::move(*it);
            presses_.erase(it);
            release(scene, p, e.pos);
        }
    }
    if (open_ && input.GetKeyDown(Key::Escape)) open_ = nullptr;
    // Worked out after the events, from a new layout, so it reflects what their handlers changed.
    hovered_ = input.mousePos ? receiverAt(layout(scene), *input.mousePos, nullptr) : nullptr;
}

void UiInput::releaseAll() {
    // Handlers run over a list moved out of presses_, so they find no pointer held. Only
    // OnPointerUp is called: nothing clicks, flips or turns a page.
    auto presses = std::move(presses_);
    presses_.clear();
    for (auto& p : presses)
        for (auto& n : p.notified)
            if (auto* c = n.get()) c->OnPointerUp();
}

}  // namespace tv
