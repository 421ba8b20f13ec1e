#pragma once
// Service ids of the 34 achievements and 2 leaderboards. They are deployment settings of the
// service project, read from the data folder's services.json ("ids": name -> id).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv {

class Resources;

struct GPGSIds {
    static inline std::string achievement_first_crash_is_the_hardest;
    static inline std::string achievement_thats_a_tank;
    static inline std::string achievement_pump_the_fuel;
    static inline std::string achievement_thats_a_hole;
    static inline std::string achievement_big_splash;
    static inline std::string achievement_few_inches;
    static inline std::string achievement_time_out;
    static inline std::string achievement_need_a_ride;
    static inline std::string achievement_ride_with_style;
    static inline std::string achievement_cocci_in_the_city;
    static inline std::string achievement_stay_safe;
    static inline std::string achievement_muscle_up;
    static inline std::string achievement_big_head;
    static inline std::string achievement_ripper;
    static inline std::string achievement_the_big_boy;
    static inline std::string achievement_cocci_sport;
    static inline std::string achievement_hatchback_r;
    static inline std::string achievement_unleash_the_beast;
    static inline std::string achievement_gladiator_ripper;
    static inline std::string achievement_red_meteorite;
    static inline std::string achievement_white_breeze;
    static inline std::string achievement_gtline;
    static inline std::string achievement_ultimate_light;
    static inline std::string achievement_escape_the_traffic;
    static inline std::string achievement_getting_used_to_crashing_it;
    static inline std::string achievement_crash_expert;
    static inline std::string achievement_tank_man;
    static inline std::string achievement_fuel_party;
    static inline std::string achievement_i_was_in_the_underground;
    static inline std::string achievement_we_all_wet_now;
    static inline std::string achievement_more_inches;
    static inline std::string achievement_always_closer;
    static inline std::string achievement_we_need_a_new_buzzer;
    static inline std::string achievement_buzzer_just_broke;
    static inline std::string leaderboard_high_score;
    static inline std::string leaderboard_maximum_number_of_vehicles_reached;

    // Every setting by its name, in the order above.
    static const std::vector<std::pair<std::string_view, std::string*>>& all();

    // Fills the ids from the settings text; unknown names are ignored, missing ones stay empty.
    // Every problem goes to the debug log. Returns whether all 36 were set.
    static bool loadFromJson(std::string_view json);
    // Reads services.json once per process from the data folder; later calls return the result.
    static bool ensureLoaded(const Resources& resources);
    static void reset();
};

}  // namespace tv
