/*
 * Builds a complete headless shell for a test and keeps pointers into it, so the test can run
 * frames and then inspect what reached the save file, the cloud slot, the markers and the toasts.
 * A LaunchOptions is filled first and handed to the Launch constructor, which prepares the data
 * folder, installs the platform services and then wires the components inside one build scope. The
 * folder is prepared first because the game service reads its stored state from there. Afterwards
 * fileRecord() and slotRecord() decode the two stored copies so that a test can compare them.
 */
#pragma once
// A launch of the shell with its progress, gallery and service components, headless, with
// the local game service and the Android stand-in. Fields can be set before the components
// wake, as the level builder would.
#include <functional>
#include <optional>
#include <vector>

#include "platform/android_bridge.h"
#include "platform/files.h"
#include "platform/game_service.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "services/CloudSaveManager.h"
#include "services/GPGAchievmentsAndLeaderBoards.h"
#include "services/GPGAuthentificationAndCloudSaving.h"
#include "services/androidToast.h"
#include "shell/GameMonitor.h"
#include "shell/saveSystem.h"
#include "shell/unlocked.h"
#include "test_support.h"

namespace tvtest {

// Display vehicle i brings vehicle index kPlus[i] into the pool.
inline const std::vector<int> kPlus = {10, 14, 11, 38, 17, 31, 21, 39, 0, 1, 2, 3, 4, 5, 6, 7};

// 21 small and 16 big vehicle indexes, none of which a display vehicle brings.
inline std::vector<int> startingPool() {
    // The order matters: these 21 entries take positions 0 to 20, so a divider of 21 is the
    // position of the first big index, 35.
    std::vector<int> pool = {8,  9,  12, 13, 15, 16, 18, 19, 20, 22, 23,
                             24, 25, 26, 27, 28, 29, 30, 32, 33, 34};
    // 35 to 37 and 40 to 52 give 3 + 13 = 16 entries. 38 and 39 are skipped because kPlus brings
    // them; the pool and kPlus together hold 0 to 52 once each.
    for (int v : {35, 36, 37}) pool.push_back(v);
    for (int v = 40; v < 53; ++v) pool.push_back(v);
    return pool;
}

inline std::vector<int32_t> startingPool32() {
    auto p = startingPool();
    return {p.begin(), p.end()};
}

// The setters return the object itself, so they can be chained. Launch uses the options only while
// it is being constructed; changing them later does not affect a running launch.
struct LaunchOptions {
    tv::gs::LocalGameService::Options service;
    bool android = true;
    // Fits startingPool(). The constructor copies it to the monitor without checking it against
    // the pool.
    int divider = 21;
    std::optional<tv::garbage> localFile;  // written before the launch
    std::function<void(tv::GameMonitor&)> beforeWake;
    // Runs on the data folder before the game service reads its state.
    std::function<void(const std::filesystem::path&)> beforeService;

    LaunchOptions& withService(const tv::gs::LocalGameService::Options& o) {
        service = o;
        return *this;
    }
    LaunchOptions& withDivider(int d) {
        divider = d;
        return *this;
    }
    LaunchOptions& withFile(const tv::garbage& g) {
        localFile = g;
        return *this;
    }
    LaunchOptions& withServiceFiles(std::function<void(const std::filesystem::path&)> f) {
        beforeService = std::move(f);
        return *this;
    }
    LaunchOptions& withSetup(std::function<void(tv::GameMonitor&)> f) {
        beforeWake = std::move(f);
        return *this;
    }
};

// w is declared first and so destroyed last; the raw pointers refer to objects made in its scene
// and are not owned here. The write hook captures this, so a Launch must stay at one address until
// its destructor runs.
struct Launch {
    World w;
    tv::gs::LocalGameService* svc = nullptr;
    tv::GameMonitor* gm = nullptr;
    tv::GPGAuthentificationAndCloudSaving* cs = nullptr;
    tv::GPGAchievmentsAndLeaderBoards* rep = nullptr;
    tv::androidToast* toaster = nullptr;
    tv::AudioSource* click = nullptr;
    std::vector<tv::GameObject*> lockedMarkers, openMarkers;
    std::vector<tv::unlocked*> gallery;
    std::vector<tv::Renderer*> galleryParts;
    tv::GameObject* notif = nullptr;
    tv::MaterialPtr openLook = std::make_shared<tv::Material>();
    tv::MaterialPtr special = std::make_shared<tv::Material>();
    int localSaves = 0;  // atomic writes of the save file since the launch began

    Launch() : Launch(LaunchOptions()) {}
    explicit Launch(const LaunchOptions& o) {
        tv::files::setWriteFault(w.dir.path(), [this](const std::filesystem::path& p) {
            if (p.filename() == tv::saveSystem::kFileName) ++localSaves;
            return std::string();
        });
        if (o.localFile) tv::saveSystem::saveData(*o.localFile, w.dir.path());
        // Writing the prepared file also ran the hook, so the count goes back to 0. Saves made
        // while the components wake do count.
        localSaves = 0;
        // The local save already exists here, so this callback can change that file as well as the
        // service's own.
        if (o.beforeService) o.beforeService(w.dir.path());
        if (o.android) tv::android::install(*w.scene);
        svc = tv::gs::installLocalGameService(*w.scene, o.service);
        openLook->name = "open";
        special->name = "Special";
        special->color = tv::Color{1, 0.8f, 0, 1};

        auto& s = *w.scene;
        // The scope lasts to the end of the constructor, so the components wake after all the
        // cross references below are set.
        tv::Scene::BuildScope build(s);
        auto* services = s.CreateGameObject("Services");
        toaster = services->AddComponent<tv::androidToast>();
        auto* signInGo = s.CreateGameObject("Sign-in");
        cs = signInGo->AddComponent<tv::GPGAuthentificationAndCloudSaving>();
        // slotRecord() looks up the same literal name, so change both together.
        cs->cloudSaveName = "Tarvock";
        rep = services->AddComponent<tv::GPGAchievmentsAndLeaderBoards>();

        auto* shell = s.CreateGameObject("GameMonitor");
        gm = shell->AddComponent<tv::GameMonitor>();
        cs->gameMonitor = gm;
        rep->gameMonitor = gm;
        gm->GPGCS = cs;
        gm->GPGANL = rep;
        gm->androidToaster = toaster;
        click = shell->AddComponent<tv::AudioSource>();
        auto clip = std::make_shared<tv::AudioClip>();
        clip->name = "click";
        click->clip = clip;
        gm->buttonClick = click;
        gm->rdmveh = startingPool();
        gm->rdmvehPlus = kPlus;
        gm->theDevider = o.divider;
        gm->Special = special;
        // Both lists share index k. The open marker starts inactive, so openMarkerCount() is 0
        // until the shell switches one on.
        for (int k = 0; k < 11; ++k) {
            auto* locked = s.CreateGameObject("locked " + std::to_string(k), &shell->transform());
            auto* open = s.CreateGameObject("unlocked " + std::to_string(k), &shell->transform());
            open->SetActive(false);
            lockedMarkers.push_back(locked);
            openMarkers.push_back(open);
            gm->lockedText.push_back(locked);
            gm->unlockedText.push_back(open);
        }
        for (int k = 0; k < 2; ++k) {
            auto* hint = s.CreateGameObject("hint", &shell->transform());
            gm->hintText.push_back(hint->AddComponent<tv::Text>());
        }
        // One display vehicle for each entry of kPlus. Index i is shared by gallery, galleryParts
        // and the monitor's vehicle and caption lists: gallery[3] stands for vehicle index 38.
        for (int i = 0; i < 16; ++i) {
            auto* car = s.CreateGameObject("display " + std::to_string(i));
            auto* part = car->AddComponent<tv::Renderer>();
            auto* u = car->AddComponent<tv::unlocked>();
            u->objectsChangeColor.push_back(part);
            u->openMaterial = openLook;
            gallery.push_back(u);
            galleryParts.push_back(part);
            gm->achievmentVehicles.push_back(u);
            auto* caption = s.CreateGameObject("caption", &car->transform());
            gm->achivementsVehiclesText.push_back(caption->AddComponent<tv::Text>());
        }
        notif = s.CreateGameObject("Achievement Notif", &shell->transform());
        gm->achievementNotif = notif;
        gm->notifAnimation = notif->AddComponent<tv::Animation>();
        // Last step inside the build scope, so the callback can override any field set above.
        if (o.beforeWake) o.beforeWake(*gm);
    }
    // The hook refers to this object, so it is removed while the folder in w still exists.
    ~Launch() { tv::files::setWriteFault(w.dir.path(), nullptr); }

    std::optional<tv::garbage> fileRecord() const {
        auto bytes = tv::files::readAll(tv::saveSystem::savePath(w.dir.path()));
        if (!bytes) return std::nullopt;
        return tv::decodeGarbage(*bytes);
    }
    std::optional<tv::garbage> slotRecord() const {
        auto* slot = svc->slot("Tarvock");
        if (!slot) return std::nullopt;
        return tv::decodeGarbage(slot->data);
    }
    // Adds each marker's own flag as 0 or 1, so an inactive parent does not lower the count.
    int openMarkerCount() const {
        int n = 0;
        for (auto* m : openMarkers) n += m->activeSelf();
        return n;
    }
    // Counts exact matches of the whole text, and gives 0 when there is no Android runtime.
    int toastCount(const std::string& text) const {
        int n = 0;
        if (auto* rt = tv::android::Runtime::current())
            for (auto& t : rt->toasts()) n += t.text == text;
        return n;
    }
};

// The arguments are positional and must follow the field order of tv::garbage; hs and mv are both
// int, so swapping them would still compile.
inline tv::garbage record(int hs, int mv, std::vector<int32_t> pool, int div) {
    return tv::garbage{hs, mv, std::move(pool), div};
}

}  // namespace tvtest
