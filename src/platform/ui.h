#pragma once
// The UI model: screens and widgets are scene objects with these components. Placement uses
// the object's local position on a 1280 x 720 reference canvas (origin at the centre, y up)
// and `size`. Everything here works headless; the desktop backend draws and feeds it.
#include <functional>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace tv {

class UIElement : public Component {
  public:
    Vec2 size{160, 40};
    // Canvas rectangle centre (reference units, origin centre, y up) from the transform
    // chain's local positions.
    Vec2 canvasCenter() const;
    bool contains(const Vec2& canvasPoint) const;
    // Pointer (mouse or finger) pressed on / released after pressing this element.
    virtual void OnPointerDown() {}
    virtual void OnPointerUp() {}
    bool raycastTarget = true;  // takes pointer presses
};

template <class D>
using UIComponent = ComponentT<D, UIElement>;

class Text : public UIComponent<Text> {
  public:
    std::string text;
    Color color = Color::white();
    int fontSize = 32;
    enum class Align { Left, Center, Right } alignment = Align::Center;
};

class Image : public UIComponent<Image> {
  public:
    Color color = Color::white();
    std::string sprite;    // name of a drawn shape or icon; empty = plain panel
    float fillAmount = 1;  // 0..1
};

class Button : public UIComponent<Button> {
  public:
    bool interactable = true;
    std::vector<std::function<void()>> onClick;
    void AddListener(std::function<void()> f) { onClick.push_back(std::move(f)); }
    // A press and release over the button; handlers run only when it can be pressed.
    bool Click();
    int clicks() const { return clicks_; }
    bool focused = false;  // chosen for the keyboard's Enter; drawn with an outline
    void OnCloned(const CloneMap&) override { onClick.clear(); }

  private:
    int clicks_ = 0;
};

class Toggle : public UIComponent<Toggle> {
  public:
    bool interactable = true;
    std::function<void(bool)> onValueChanged;
    bool isOn() const { return isOn_; }
    // Runs the handler when the value changes.
    void setIsOn(bool v);
    void SetIsOnWithoutNotify(bool v) { isOn_ = v; }
    void OnCloned(const CloneMap&) override { onValueChanged = nullptr; }

  private:
    bool isOn_ = false;
};

class Dropdown : public UIComponent<Dropdown> {
  public:
    std::vector<std::string> options;
    std::function<void(int)> onValueChanged;
    int value() const { return value_; }
    // Clamped to the entries; runs the handler when it differs from the shown value.
    void setValue(int v);
    void SetValueWithoutNotify(int v);
    void OnCloned(const CloneMap&) override { onValueChanged = nullptr; }

  private:
    int value_ = 0;
};

// Carousel that snaps to whole pages.
class ScrollSnap : public UIComponent<ScrollSnap> {
  public:
    int pageCount = 1;
    bool showArrows = true;  // the drawn previous / next arrows at its edges (they take taps)
    std::function<void(int)> onPageChange;
    int CurrentPage() const { return page_; }
    // Jumps (clamped) and runs the page handler when the page changes.
    void GoToScreen(int page);
    void NextScreen() { GoToScreen(page_ + 1); }
    void PreviousScreen() { GoToScreen(page_ - 1); }
    void OnCloned(const CloneMap&) override { onPageChange = nullptr; }

  private:
    int page_ = 0;
};

}  // namespace tv
