#pragma once
// Autoplay: the autopilot drives every trip while a director works the shell as a player
// would: it picks the spawn count on the carousel and starts, replays the last trip after a
// loss while replays remain, and restarts once they are used up. Headless it prints one
// summary per run; in the window it is a demo.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "platform/scene.h"

namespace tv {

class Autopilot;
class KeyboardPilot;
class CarEvents;
class GameMonitor;
class TrackerShadow;
class VehsMonitor;
struct GameLevel;

struct AutoplayLosses {
    int crash = 0, gas = 0, fuel = 0, pipe = 0, pool = 0, timeout = 0;
    int other = 0;  // a loss whose cause was not seen (should stay 0)
    int total() const { return crash + gas + fuel + pipe + pool + timeout + other; }
    // The count for "crash", "gas", "fuel", "pipe", "pool" or "timeout"; null for others.
    int* byCause(std::string_view cause);
    bool operator==(const AutoplayLosses&) const = default;
};

struct RunSummary {
    int run = 0;  // 1 for the first run of the session
    std::uint32_t seed = 0;
    int spawns = 0;                    // the run's spawn count
    std::string driver = "autopilot";  // who drove: "autopilot" or "keyboard"
    int trips = 0;                     // trips started, replays of the last trip included
    int finished = 0;                  // trips brought to their finish
    int score = 0;
    AutoplayLosses losses;
    int replays = 0;
    double gameSeconds = 0;
    double realSeconds = 0;
};

// One line: plain text, or a JSON object. Real time is left out when asked, so two runs of
// the same seed can be compared as text.
std::string formatSummary(const RunSummary& s, bool json, bool withRealTime = true);

// Sits on the vehicle (and its trailer) of a trip and notes the first crash or hazard it
// meets while driven, as the vehicle's events see them.
class LossWitness : public ComponentT<LossWitness> {
  public:
    Ref<TrackerShadow> shadow;  // the vehicle's
    Ref<CarEvents> events;
    bool trailer = false;  // on the towed trailer: only other vehicles count
    std::string cause;     // "crash", "gas", "fuel", "pipe", "pool", or empty
    std::string what;      // the object met, for the log

    void OnCollisionEnter(const Collision& c) override;
    void OnTriggerEnter(Collider& other) override;
    void OnCloned(const CloneMap& m) override;

  private:
    bool driven() const;
};

class AutoplayDirector : public ComponentT<AutoplayDirector> {
  public:
    Ref<GameMonitor> shell;
    Ref<VehsMonitor> run;
    Ref<Autopilot> pilot;              // only read, for the trip log of development builds
    Ref<KeyboardPilot> keys;           // or this one drives
    std::string driver = "autopilot";  // named in the summaries
    int spawns = 25;                   // multiple of 25, 25 to 300
    long trips = -1;                   // stop once this many trips have ended (-1: never)
    std::uint32_t seed = 0;            // reported with each summary
    std::function<void(const RunSummary&)> onRunEnd;

    void Update() override;
    // Ends the current run's summary and stops.
    void stop();
    bool done() const { return done_; }
    long tripsEnded() const { return ended_; }
    const std::vector<RunSummary>& summaries() const { return summaries_; }
    // Game time since the last trip ended or began (or since the menu came, before the first
    // run); a watchdog for stalled runs and menus that never start one.
    double sinceProgress() const;

  private:
    // The event counters of the vehicle events and the run controller, by cause.
    static constexpr std::size_t kCounters = 6;
    static constexpr const char* kCounterKey[kCounters] = {
        "crashDeaths", "gasDeaths", "fuelDeaths", "pipeDeaths", "poolDeaths", "timerDeaths"};
    static constexpr const char* kCounterCause[kCounters] = {"crash", "gas",  "fuel",
                                                             "pipe",  "pool", "timeout"};
    std::array<int, kCounters> readCounters() const;

    enum class State { Menu, Running, Done };
    void pickSpawnCount(GameMonitor& gm);
    // Leaves a screen shown over the menu or the run (rating, pause, options, credits,
    // gallery); true when it closed one this frame.
    bool closeCoveringScreen(GameMonitor& gm);
    void beginRun();
    void endRun();
    void watchTrip(VehsMonitor& vm);

    State state_ = State::Menu;
    RunSummary cur_;
    std::vector<RunSummary> summaries_;
    Ref<TrackerShadow> shadow_;              // the trip being watched
    Ref<GameObject> watched_;                // the vehicle the witnesses sit on
    std::array<int, kCounters> counters_{};  // as they stood last frame
    Ref<LossWitness> witness_, trailerWitness_;
    void logTrip(const char* how);
    double tripStart_ = 0;
    Ref<GameObject> tripVehicle_;
    float tripLimit_ = 0;
    int finishedSeen_ = 0;
    bool started_ = false;  // the run's first trip has begun
    bool lossSeen_ = false;
    long ended_ = 0;
    bool done_ = false;
    double runStartGame_ = 0, runStartReal_ = 0, lastProgress_ = 0;
};

// Adds the autopilot and the director to a built game.
struct Autoplay {
    Autopilot* pilot = nullptr;  // one of the two drives
    KeyboardPilot* keys = nullptr;
    AutoplayDirector* director = nullptr;
};
// `driver` "keyboard" plays with a person's limits (KeyboardPilot), anything else with the
// autopilot.
Autoplay installAutoplay(Scene& scene, GameLevel& level, int spawns, long trips,
                         const std::string& driver = "autopilot");

struct AutoplayConfig {
    int spawns = 25;
    long trips = 25;
    std::uint32_t seed = 1;
    double dt = 0.02;               // one fixed step per frame
    std::filesystem::path dataDir;  // empty: a fresh folder, removed afterwards
    bool json = false;
    std::FILE* out = nullptr;   // summaries are printed here as runs end, when set
    double stallSeconds = 900;  // game time without a trip ending or starting: give up
    long frames = -1;           // stop after this many frames, ending the run (-1: trips decide)
    std::string driver = "autopilot";
    // Called after every frame's step (the golden simulation test reads the poses here).
    std::function<void(const Scene&)> onFrame;
};

struct AutoplayResult {
    std::vector<RunSummary> runs;
    bool stalled = false;
    long frames = 0;
    std::size_t recordingBytes = 0;  // the largest the path recordings grew, all vehicles
};

// Memory held by the path recordings of every vehicle in the scene.
std::size_t recordingBytes(const Scene& scene);

// Builds the game headless and plays until `trips` trips have ended.
AutoplayResult playAutoplay(const AutoplayConfig& cfg);

// `tarvock --autoplay ...`: headless, in the window, or one picture. Exit code.
int runAutoplay(const Options& opts);

}  // namespace tv
