/*
 * Loads the service ids of a scene from JSON text, driven by one table that pairs each setting
 * name with a pointer to the member that stores it. Clearing, filling and the completeness check
 * walk that same table, so they cannot disagree about which ids exist. ensureLoaded is the entry
 * that fetches the settings file, hands its text to loadFromJson and remembers success.
 */
#include "services/GPGSIds.h"

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/resources.h"

namespace tv {

namespace {

// Builds the JSON key from the member's own name, so key and member cannot drift apart. A new id
// needs a member in the header and a line in all().
#define TV_ID(name) \
    { #name, &GPGSIds::name }

}  // namespace

GPGSIds& GPGSIds::of(Scene& scene) {
    if (auto* ids = scene.system<GPGSIds>()) return *ids;
    return *scene.emplaceSystem<GPGSIds>();
}

const std::vector<std::pair<std::string_view, GPGSIds::Id>>& GPGSIds::all() {
    // Built once and shared by all scenes: it holds member pointers, not values, and its names
    // view string literals that live as long as the program.
    static const std::vector<std::pair<std::string_view, Id>> ids = {
        TV_ID(achievement_first_crash_is_the_hardest),
        TV_ID(achievement_thats_a_tank),
        TV_ID(achievement_pump_the_fuel),
        TV_ID(achievement_thats_a_hole),
        TV_ID(achievement_big_splash),
        TV_ID(achievement_few_inches),
        TV_ID(achievement_time_out),
        TV_ID(achievement_need_a_ride),
        TV_ID(achievement_ride_with_style),
        TV_ID(achievement_cocci_in_the_city),
        TV_ID(achievement_stay_safe),
        TV_ID(achievement_muscle_up),
        TV_ID(achievement_big_head),
        TV_ID(achievement_ripper),
        TV_ID(achievement_the_big_boy),
        TV_ID(achievement_cocci_sport),
        TV_ID(achievement_hatchback_r),
        TV_ID(achievement_unleash_the_beast),
        TV_ID(achievement_gladiator_ripper),
        TV_ID(achievement_red_meteorite),
        TV_ID(achievement_white_breeze),
        TV_ID(achievement_gtline),
        TV_ID(achievement_ultimate_light),
        TV_ID(achievement_escape_the_traffic),
        TV_ID(achievement_getting_used_to_crashing_it),
        TV_ID(achievement_crash_expert),
        TV_ID(achievement_tank_man),
        TV_ID(achievement_fuel_party),
        TV_ID(achievement_i_was_in_the_underground),
        TV_ID(achievement_we_all_wet_now),
        TV_ID(achievement_more_inches),
        TV_ID(achievement_always_closer),
        TV_ID(achievement_we_need_a_new_buzzer),
        TV_ID(achievement_buzzer_just_broke),
        TV_ID(leaderboard_high_score),
        TV_ID(leaderboard_maximum_number_of_vehicles_reached),
    };
    return ids;
}

#undef TV_ID

void GPGSIds::reset() {
    for (auto& [name, id] : all()) (this->*id).clear();
    loaded_ = false;
}

bool GPGSIds::loadFromJson(std::string_view text) {
    // Clearing first means that a failed load leaves no ids from an earlier one.
    reset();
    // With exceptions turned off, bad JSON yields a discarded value, which the next test catches
    // before it looks for "ids".
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("ids") || !doc["ids"].is_object()) {
        Log::error("service ids: the settings hold no \"ids\" object");
        return false;
    }
    const auto& ids = doc["ids"];
    int set = 0;
    for (auto& [name, id] : all()) {
        auto it = ids.find(std::string(name));
        // An empty string counts as missing. The loop goes on after a gap, so with one id absent
        // the other 35 are still set, while the result is false.
        if (it == ids.end() || !it->is_string() || it->get<std::string>().empty()) {
            Log::error("service ids: no id for " + std::string(name));
            continue;
        }
        this->*id = it->get<std::string>();
        ++set;
    }
    return set == static_cast<int>(all().size());
}

bool GPGSIds::ensureLoaded(const Resources& resources) {
    if (loaded_) return true;
    auto asset = resources.Load("services.json");
    if (!asset) return false;
    // Only a complete load is remembered; after a false result the next call reads the file again.
    loaded_ = loadFromJson(asset->text);
    return loaded_;
}

}  // namespace tv
