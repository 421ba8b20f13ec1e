#include "app/dump_ui.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/scene.h"
#include "platform/ui.h"
#include "shell/GameMonitor.h"

namespace tv {
namespace {
// Shown to the player: active, enabled, and not on a carousel page that is scrolled away.
bool visible(const Text& t) {
    if (!t.isActiveAndEnabled()) return false;
    for (const Transform* n = &t.transform(); n->parent(); n = n->parent()) {
        const ScrollSnap* snap = n->parent()->gameObject().GetComponent<ScrollSnap>();
        if (snap && n->GetSiblingIndex() != snap->CurrentPage()) return false;
    }
    return true;
}
// Four decimals: 0.86 rather than the float's 0.8600000143.
double rounded(float v) {
    return std::round(static_cast<double>(v) * 1e4) / 1e4;
}
}  // namespace

std::string dumpUi(const Scene& scene) {
    nlohmann::ordered_json screens = nlohmann::ordered_json::array();
    if (const GameMonitor* gm = scene.FindObjectOfType<GameMonitor>(true)) {
        const std::pair<const char*, const Ref<GameObject>*> fields[] = {
            {"LoadingData", &gm->LoadingData}, {"mainMenu", &gm->mainMenu},
            {"secondMenu", &gm->secondMenu},   {"optionsMenu", &gm->optionsMenu},
            {"pauseMenu", &gm->pauseMenu},     {"gameUI", &gm->gameUI},
            {"loseMenu", &gm->loseMenu},       {"creditsMenu", &gm->creditsMenu},
            {"rateMenu", &gm->rateMenu},       {"achievementsCanvas", &gm->achievementsCanvas},
        };
        for (auto& [name, ref] : fields)
            if (const GameObject* g = ref->get(); g && g->activeInHierarchy())
                screens.push_back(name);
    }
    nlohmann::ordered_json labels = nlohmann::ordered_json::array();
    for (const Text* t : scene.FindObjectsOfType<Text>()) {
        if (!visible(*t)) continue;
        labels.push_back({{"name", t->gameObject().name()},
                          {"text", t->text},
                          {"color",
                           {rounded(t->color.r), rounded(t->color.g), rounded(t->color.b),
                            rounded(t->color.a)}}});
    }
    nlohmann::ordered_json out{{"screens", screens}, {"labels", labels}};
    // Labels come from the scene: replace bad UTF-8 rather than throw.
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tv
