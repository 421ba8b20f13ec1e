/*
 * Assembles widgets from scene objects: node creates and places an object, panel and label each
 * add one component to it, and the controls are put together from these. A toggle or drop-down
 * sits on its panel's own object, so the box and the behaviour share one place and size. Each
 * control's caption is a child label, so it moves with the control. Button faces and caption
 * measures come from the style given at construction, while toggle and drop-down boxes have fixed
 * sizes.
 */
#include "platform/ui_builder.h"

namespace tv {

GameObject* UiBuilder::node(Transform* parent, const std::string& name, Vec2 pos) {
    GameObject* go = scene_.CreateGameObject(name, parent);
    go->transform().setLocalPosition(Vec3(pos, 0));
    return go;
}

Image* UiBuilder::panel(Transform* parent, const std::string& name, Vec2 pos, Vec2 size,
                        Color color, const std::string& sprite, bool takesPresses) {
    auto* img = node(parent, name, pos)->AddComponent<Image>();
    img->size = size;
    img->color = color;
    img->sprite = sprite;
    img->raycastTarget = takesPresses;
    return img;
}

Text* UiBuilder::label(Transform* parent, const std::string& name, const std::string& text,
                       Vec2 pos, int fontSize, Color color, Vec2 size, Text::Align align) {
    auto* t = node(parent, name, pos)->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = color;
    t->size = size;
    t->alignment = align;
    t->raycastTarget = false;
    return t;
}

Button* UiBuilder::button(Transform* parent, const std::string& name, const std::string& caption,
                          Vec2 pos, std::function<void()> onClick, Vec2 size) {
    // With a face colour the Button shares its object with the Image that paints it; without one
    // the object carries only the Button.
    GameObject* go =
        style_.buttonFace
            ? &panel(parent, name, pos, size, *style_.buttonFace, {}, true)->gameObject()
            : node(parent, name, pos);
    auto* b = go->AddComponent<Button>();
    b->size = size;
    if (onClick) b->AddListener(std::move(onClick));
    label(&go->transform(), name + "Label", caption, Vec2(0), style_.captionSize, style_.caption,
          size);
    return b;
}

Toggle* UiBuilder::toggle(Transform* parent, const std::string& name, const std::string& caption,
                          Vec2 pos, bool on) {
    const Vec2 size(48, 48);
    GameObject* go = &panel(parent, name, pos, size, Color::white(), {}, true)->gameObject();
    auto* t = go->AddComponent<Toggle>();
    t->size = size;
    t->SetIsOnWithoutNotify(on);
    formCaption(go, name, caption, size.y);
    return t;
}

Dropdown* UiBuilder::dropdown(Transform* parent, const std::string& name,
                              const std::string& caption, Vec2 pos,
                              std::vector<std::string> options) {
    const Vec2 size(300, 52);
    GameObject* go = &panel(parent, name, pos, size, Color::white(), {}, true)->gameObject();
    auto* d = go->AddComponent<Dropdown>();
    d->size = size;
    d->options = std::move(options);
    d->SetValueWithoutNotify(0);
    formCaption(go, name, caption, size.y);
    return d;
}

void UiBuilder::formCaption(GameObject* control, const std::string& name,
                            const std::string& caption, float height) {
    // With the default style the caption is centred at -330 and 360 wide, so it runs from -510 to
    // -150 and ends at the left edge of a 300 wide drop-down.
    label(&control->transform(), name + "Label", caption, Vec2(style_.formCaptionX, 0),
          style_.captionSize, Color::white(), Vec2(style_.formCaptionWidth, height),
          Text::Align::Left);
}

}  // namespace tv
