/*
 * Turns small achievement and leaderboard numbers into service ids and reports them to the game
 * service. The tables hold pointers to members of GPGSIds, so a number picks a field and the
 * scene's own GPGSIds supplies the string. A report first needs a signed-in client, then a number
 * inside its table, then an id that is not empty; failing any of these, it is dropped. Opening a
 * screen follows a different path: it may start a sign-in and send the current scores before it
 * asks the client to show its UI.
 */
#include "services/GPGAchievmentsAndLeaderBoards.h"

#include "platform/game_service.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "services/GPGAuthentificationAndCloudSaving.h"
#include "services/GPGSIds.h"
#include "services/progress.h"

namespace tv {

namespace {

// The position in this table is the number callers pass, from 0 for the first crash to 23 for
// escaping the traffic. Inserting or moving an entry would make existing numbers unlock a
// different achievement, so new ones belong at the end.
const GPGSIds::Id kOneTime[] = {
    &GPGSIds::achievement_first_crash_is_the_hardest,
    &GPGSIds::achievement_thats_a_tank,
    &GPGSIds::achievement_pump_the_fuel,
    &GPGSIds::achievement_thats_a_hole,
    &GPGSIds::achievement_big_splash,
    &GPGSIds::achievement_few_inches,
    &GPGSIds::achievement_time_out,
    &GPGSIds::achievement_need_a_ride,
    &GPGSIds::achievement_ride_with_style,
    &GPGSIds::achievement_cocci_in_the_city,
    &GPGSIds::achievement_stay_safe,
    &GPGSIds::achievement_muscle_up,
    &GPGSIds::achievement_big_head,
    &GPGSIds::achievement_ripper,
    &GPGSIds::achievement_the_big_boy,
    &GPGSIds::achievement_cocci_sport,
    &GPGSIds::achievement_hatchback_r,
    &GPGSIds::achievement_unleash_the_beast,
    &GPGSIds::achievement_gladiator_ripper,
    &GPGSIds::achievement_red_meteorite,
    &GPGSIds::achievement_white_breeze,
    &GPGSIds::achievement_gtline,
    &GPGSIds::achievement_ultimate_light,
    &GPGSIds::achievement_escape_the_traffic,
};

// Each row advances its achievements in this order.
const std::vector<GPGSIds::Id> kIncremental[] = {
    {&GPGSIds::achievement_getting_used_to_crashing_it, &GPGSIds::achievement_crash_expert},
    {&GPGSIds::achievement_tank_man},
    {&GPGSIds::achievement_fuel_party},
    {&GPGSIds::achievement_i_was_in_the_underground},
    {&GPGSIds::achievement_we_all_wet_now},
    {&GPGSIds::achievement_more_inches, &GPGSIds::achievement_always_closer},
    {&GPGSIds::achievement_we_need_a_new_buzzer, &GPGSIds::achievement_buzzer_just_broke},
};

// openScreen reports the high score under 0 and the vehicle count under 1, so this order must
// match those calls.
const GPGSIds::Id kLeaderboards[] = {
    &GPGSIds::leaderboard_high_score,
    &GPGSIds::leaderboard_maximum_number_of_vehicles_reached,
};

template <class T, std::size_t N>
const T* entry(const T (&table)[N], int idNum) {
    // N is deduced from the table, so the bound follows when rows are added. With the two
    // leaderboards, 1 yields the second entry, while 2 and -1 yield null.
    if (idNum < 0 || static_cast<std::size_t>(idNum) >= N) return nullptr;
    return &table[idNum];
}

// An id missing from the settings is a deployment fault, not the player's: log and skip.
bool usable(const std::string& id, const char* what, int idNum) {
    if (!id.empty()) return true;
    Log::warning(std::string("no service id for ") + what + " " + std::to_string(idNum));
    return false;
}

}  // namespace

void GPGAchievmentsAndLeaderBoards::Awake() {
    GPGSIds::of(scene()).ensureLoaded(platform().resources);
}

void GPGAchievmentsAndLeaderBoards::OnCloned(const CloneMap& m) {
    m.fix(gameMonitor);
}

const std::string* GPGAchievmentsAndLeaderBoards::oneTimeId(Scene& scene, int idNum) {
    auto* e = entry(kOneTime, idNum);
    // The first star reads the table entry, a pointer to member, and the second applies it to the
    // scene's ids. The result points into that GPGSIds object rather than to a copy, so it must
    // not outlive it. A number outside the table gives null.
    return e ? &(GPGSIds::of(scene).*(*e)) : nullptr;
}

std::vector<const std::string*> GPGAchievmentsAndLeaderBoards::incrementalIds(Scene& scene,
                                                                              int idNum) {
    auto* e = entry(kIncremental, idNum);
    // An unknown number becomes an empty list, so the caller's loop simply does nothing. Number 0
    // gives two ids, and one crash therefore advances both crash achievements.
    if (!e) return {};
    GPGSIds& ids = GPGSIds::of(scene);
    std::vector<const std::string*> out;
    for (GPGSIds::Id id : *e) out.push_back(&(ids.*id));
    return out;
}

const std::string* GPGAchievmentsAndLeaderBoards::leaderboardId(Scene& scene, int idNum) {
    auto* e = entry(kLeaderboards, idNum);
    return e ? &(GPGSIds::of(scene).*(*e)) : nullptr;
}

gs::GameServiceClient* GPGAchievmentsAndLeaderBoards::signedInClient() const {
    auto* client = gs::GameServices::active(scene());
    // Having no client and having one that is signed out both come back as null, which lets
    // callers cover the two cases with a single test.
    return client && client->IsAuthenticated() ? client : nullptr;
}

void GPGAchievmentsAndLeaderBoards::unlockOneTimeAchievments(int idNum) {
    auto* client = signedInClient();
    if (!client) return;
    const std::string* id = oneTimeId(scene(), idNum);
    if (!id || !usable(*id, "one-time achievement", idNum)) return;
    // Progress is a percentage, so 100 unlocks the achievement in one report.
    client->ReportProgress(*id, 100.0);
}

void GPGAchievmentsAndLeaderBoards::updateIncrementalAchivements(int idNum) {
    auto* client = signedInClient();
    if (!client) return;
    // Each id is tested on its own: if the first of a pair is empty, the second still advances.
    // The warning gives the row number, which both ids of a pair share.
    for (const std::string* id : incrementalIds(scene(), idNum))
        if (usable(*id, "incremental achievement", idNum)) client->IncrementAchievement(*id, 1);
}

void GPGAchievmentsAndLeaderBoards::updateLeaderBoards(int idNum, int score) {
    auto* client = signedInClient();
    if (!client) return;
    const std::string* id = leaderboardId(scene(), idNum);
    if (!id || !usable(*id, "leaderboard", idNum)) return;
    client->ReportScore(static_cast<std::int64_t>(score), *id);
}

void GPGAchievmentsAndLeaderBoards::openLeaderBoards() {
    openScreen(true);
}
void GPGAchievmentsAndLeaderBoards::openAchievmentsPanel() {
    openScreen(false);
}

void GPGAchievmentsAndLeaderBoards::openScreen(bool leaderboards) {
    // Read before anything else, because authenticate below may change the answer and the extra
    // reports depend on the state at the moment of the press.
    const bool wasSignedIn = signedInClient() != nullptr;
    ProgressKeeper* gm = progressOf(gameMonitor);
    if (gm) gm->click();
    if (!wasSignedIn && gm) {
        if (auto* signIn = gm->signInService())
            signIn->authenticate();
        else
            Log::warning("screen button: the shell has no sign-in component");
        gm->checkAchievments();
        // One snapshot feeds both leaderboards, so the two values belong to the same moment.
        // updateLeaderBoards looks for a signed-in client again, so these go out only if the
        // sign-in is complete by then.
        const garbage progress = gm->progressRecord();
        updateLeaderBoards(0, progress.highScore);
        updateLeaderBoards(1, progress.maxVehs);
    }
    // This takes the active client without asking whether it is authenticated, so the screen is
    // requested even if the player is still signed out, and handling that case is left to the
    // client.
    auto* client = gs::GameServices::active(scene());
    if (!client) {
        Log::warning("screen button: no game service client");
        return;
    }
    if (leaderboards)
        client->ShowLeaderboardUI();
    else
        client->ShowAchievementsUI();
}

}  // namespace tv
