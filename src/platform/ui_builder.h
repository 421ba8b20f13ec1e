#pragma once
// Builds UI objects on the 1280 x 720 canvas: placed nodes, panels, labels, buttons, toggles
// and drop-downs. Every screen of the game, the game-service client's overlays and the demo
// scenes build through it. Labels never take presses: a press goes to what lies under them.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/ui.h"

namespace tv {

struct UiStyle {
    // A button's face; none leaves the renderer's own button look.
    std::optional<Color> buttonFace;
    Color caption = Color::white();  // the text on a button
    int captionSize = 32;
    // Toggles and drop-downs carry their caption left of them, as a form's fields do: its
    // centre's offset from the control's and its width.
    float formCaptionX = -330;
    float formCaptionWidth = 360;
};

class UiBuilder {
  public:
    explicit UiBuilder(Scene& scene, UiStyle style = {}) : scene_(scene), style_(style) {}

    Scene& scene() { return scene_; }
    const UiStyle& style() const { return style_; }

    GameObject* node(Transform* parent, const std::string& name, Vec2 pos = Vec2(0));
    Image* panel(Transform* parent, const std::string& name, Vec2 pos, Vec2 size, Color color,
                 const std::string& sprite = {}, bool takesPresses = false);
    Text* label(Transform* parent, const std::string& name, const std::string& text, Vec2 pos,
                int fontSize = 32, Color color = Color::white(), Vec2 size = Vec2(600, 50),
                Text::Align align = Text::Align::Center);
    // The caption is a label named NAME + "Label", as large as the button.
    Button* button(Transform* parent, const std::string& name, const std::string& caption, Vec2 pos,
                   std::function<void()> onClick = {}, Vec2 size = Vec2(260, 64));
    Toggle* toggle(Transform* parent, const std::string& name, const std::string& caption, Vec2 pos,
                   bool on);
    Dropdown* dropdown(Transform* parent, const std::string& name, const std::string& caption,
                       Vec2 pos, std::vector<std::string> options);

  private:
    void formCaption(GameObject* control, const std::string& name, const std::string& caption,
                     float height);

    Scene& scene_;
    UiStyle style_;
};

}  // namespace tv
