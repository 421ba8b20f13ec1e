#pragma once
// Service ids of the 34 achievements and 2 leaderboards. They are deployment settings of the
// service project, read from the data folder's services.json ("ids": name -> id). Each scene
// holds its own set.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scene.h"

namespace tv {

class Resources;

class GPGSIds : public SceneSystem {
  public:
    std::string achievement_first_crash_is_the_hardest;
    std::string achievement_thats_a_tank;
    std::string achievement_pump_the_fuel;
    std::string achievement_thats_a_hole;
    std::string achievement_big_splash;
    std::string achievement_few_inches;
    std::string achievement_time_out;
    std::string achievement_need_a_ride;
    std::string achievement_ride_with_style;
    std::string achievement_cocci_in_the_city;
    std::string achievement_stay_safe;
    std::string achievement_muscle_up;
    std::string achievement_big_head;
    std::string achievement_ripper;
    std::string achievement_the_big_boy;
    std::string achievement_cocci_sport;
    std::string achievement_hatchback_r;
    std::string achievement_unleash_the_beast;
    std::string achievement_gladiator_ripper;
    std::string achievement_red_meteorite;
    std::string achievement_white_breeze;
    std::string achievement_gtline;
    std::string achievement_ultimate_light;
    std::string achievement_escape_the_traffic;
    std::string achievement_getting_used_to_crashing_it;
    std::string achievement_crash_expert;
    std::string achievement_tank_man;
    std::string achievement_fuel_party;
    std::string achievement_i_was_in_the_underground;
    std::string achievement_we_all_wet_now;
    std::string achievement_more_inches;
    std::string achievement_always_closer;
    std::string achievement_we_need_a_new_buzzer;
    std::string achievement_buzzer_just_broke;
    std::string leaderboard_high_score;
    std::string leaderboard_maximum_number_of_vehicles_reached;

    using Id = std::string GPGSIds::*;

    // The scene's ids, made (empty) on first use.
    static GPGSIds& of(Scene& scene);

    // Every setting by its name, in the order above.
    static const std::vector<std::pair<std::string_view, Id>>& all();

    // Fills the ids from the settings text; unknown names are ignored, missing ones stay empty.
    // Every problem goes to the debug log. Returns whether all 36 were set.
    bool loadFromJson(std::string_view json);
    // Reads services.json once from the data folder; later calls return the result.
    bool ensureLoaded(const Resources& resources);
    void reset();

  private:
    bool loaded_ = false;
};

}  // namespace tv
