/*
 * Describes the live scene as one line of JSON, so a script can tell what is on screen and what it
 * can operate. dumpUi gathers each kind of element into its own array: shownScreens supplies the
 * screens, and shownOnScreen filters the rest. The scene is only read, and keys come out in the
 * order written here.
 */
#include "app/dump_ui.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/scene.h"
#include "platform/ui.h"
#include "shell/GameMonitor.h"

namespace tv {
namespace {
// Four decimals: 0.86 rather than the float's 0.8600000143.
double rounded(float v) {
    // The arithmetic is in double because a float result would bring the stray digits back: 0.86f
    // times 10000 rounds to 8600, and dividing gives 0.86.
    return std::round(static_cast<double>(v) * 1e4) / 1e4;
}
}  // namespace

bool shownOnScreen(const UIElement& e) {
    if (!e.isActiveAndEnabled()) return false;
    // Climbs from the element to the root. Where a parent is a carousel, the node below it is one
    // of its pages and must be the current one, so an element on page 2 is hidden while page 0
    // shows. Nested carousels must all agree, and a carousel is not hidden by its own page number.
    for (const Transform* n = &e.transform(); n->parent(); n = n->parent()) {
        const ScrollSnap* snap = n->parent()->gameObject().GetComponent<ScrollSnap>();
        if (snap && n->GetSiblingIndex() != snap->CurrentPage()) return false;
    }
    return true;
}

std::vector<std::string> shownScreens(const Scene& scene) {
    std::vector<std::string> out;
    if (const GameMonitor* gm = scene.FindObjectOfType<GameMonitor>(true)) {
        const std::pair<const char*, const Ref<GameObject>*> fields[] = {
            {"LoadingData", &gm->LoadingData}, {"mainMenu", &gm->mainMenu},
            {"secondMenu", &gm->secondMenu},   {"optionsMenu", &gm->optionsMenu},
            {"pauseMenu", &gm->pauseMenu},     {"gameUI", &gm->gameUI},
            {"loseMenu", &gm->loseMenu},       {"creditsMenu", &gm->creditsMenu},
            {"rateMenu", &gm->rateMenu},       {"achievementsCanvas", &gm->achievementsCanvas},
            {"quitMenu", &gm->quitMenu},       {"controlsMenu", &gm->controlsMenu},
        };
        // Unset references are skipped, and a screen under an inactive parent does not count.
        // Several can be listed together, such as a pause menu over the game UI.
        for (auto& [name, ref] : fields)
            if (const GameObject* g = ref->get(); g && g->activeInHierarchy()) out.push_back(name);
    }
    return out;
}

std::string dumpUi(const Scene& scene) {
    using Json = nlohmann::ordered_json;
    // Started as an array so that an empty list prints as [] and not null.
    Json screens = Json::array();
    for (const std::string& s : shownScreens(scene)) screens.push_back(s);
    Json labels = Json::array();
    for (const Text* t : scene.FindObjectsOfType<Text>()) {
        if (!shownOnScreen(*t)) continue;
        // The library turns a brace list of pairs that start with a string into an object, while
        // the four plain colour numbers stay an array.
        labels.push_back({{"name", t->gameObject().name()},
                          {"text", t->text},
                          {"color",
                           {rounded(t->color.r), rounded(t->color.g), rounded(t->color.b),
                            rounded(t->color.a)}}});
    }
    // The controls a script can press, select or page, under the names it uses for them.
    Json buttons = Json::array(), toggles = Json::array(), dropdowns = Json::array(),
         carousels = Json::array();
    // Buttons that cannot be pressed are listed too, with interactable false.
    for (const Button* b : scene.FindObjectsOfType<Button>())
        if (shownOnScreen(*b))
            buttons.push_back(
                {{"name", b->gameObject().name()}, {"interactable", b->interactable}});
    for (const Toggle* t : scene.FindObjectsOfType<Toggle>())
        if (shownOnScreen(*t))
            toggles.push_back({{"name", t->gameObject().name()},
                               {"on", t->isOn()},
                               {"interactable", t->interactable}});
    for (const Dropdown* d : scene.FindObjectsOfType<Dropdown>()) {
        if (!shownOnScreen(*d)) continue;
        // A negative value such as -1 turns into a huge index, so the one bounds test below covers
        // both ends and gives an empty option.
        const auto v = static_cast<std::size_t>(d->value());
        dropdowns.push_back({{"name", d->gameObject().name()},
                             {"value", d->value()},
                             {"option", v < d->options.size() ? d->options[v] : ""}});
    }
    for (const ScrollSnap* s : scene.FindObjectsOfType<ScrollSnap>())
        if (shownOnScreen(*s))
            carousels.push_back({{"name", s->gameObject().name()},
                                 {"page", s->CurrentPage()},
                                 {"pages", s->pageCount}});
    // Dumped with indent -1, which keeps everything on one line; a line break inside a label is
    // escaped, so reading one line gets the whole dump.
    Json out{{"screens", screens}, {"labels", labels},       {"buttons", buttons},
             {"toggles", toggles}, {"dropdowns", dropdowns}, {"carousels", carousels}};
    // Labels come from the scene: replace bad UTF-8 rather than throw.
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tv
