/*
 * Plays the game with no person at the controls and sums up each run. A director component,
 * updated with the scene, closes covering screens, picks the vehicle count in the menu, starts the
 * run, and after a loss repeats the vehicle or starts a new run. Witness components on the active
 * vehicle and its trailer note the first contact that explains a loss; the director reads them
 * once the run controller reports one, then falls back on counters in the preferences and on the
 * trip's clock. One setup function wires driver and director into a level, for the headless loop
 * and for the windowed demo.
 */
#include "app/autoplay.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "app/desktop.h"
#include "content/autopilot_route.h"
#include "content/level.h"
#include "gameplay/Autopilot.h"
#include "gameplay/KeyboardPilot.h"
#include "gameplay/MyExtensions.h"
#include "gameplay/VehsMonitor.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/platform.h"
#include "platform/prefs.h"
#include "platform/quit_signal.h"
#include "platform/ui.h"
#include "shell/GameMonitor.h"
#include "vehicles/CarEvents.h"
#include "vehicles/TrackerShadow.h"

namespace tv {

namespace {

// A data folder of its own, so autoplay never touches the player's progress and every
// session starts from the same state.
class ScratchDir {
  public:
    // Process id, clock stamp and a serial together keep two processes, or two sessions in one
    // process, from sharing a folder. A failure to create it is only logged, and path() still
    // returns the name.
    ScratchDir() {
        static std::atomic<unsigned> serial{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("tarvock-autoplay-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) +
                 "-" + std::to_string(serial++));
        std::error_code ec;
        std::filesystem::create_directories(path_, ec);
        if (ec) Log::error("autoplay: cannot create " + path_.string() + ": " + ec.message());
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, while the other object may still be using
    // it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// An empty reference counts as not shown, and so does an object whose parent is switched off.
bool shown(const Ref<GameObject>& g) {
    return g && g->activeInHierarchy();
}

// fixed(12.345, 1) gives "12.3". Text longer than 63 characters is cut, not written past the
// buffer.
std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace

// Returns a pointer into this object so the caller can increment the count in place. The words
// must match those set by LossWitness, kCounterCause and watchTrip; any other, the empty one
// included, gives nullptr and is counted as "other" by the caller.
int* AutoplayLosses::byCause(std::string_view cause) {
    if (cause == "crash") return &crash;
    if (cause == "gas") return &gas;
    if (cause == "fuel") return &fuel;
    if (cause == "pipe") return &pipe;
    if (cause == "pool") return &pool;
    if (cause == "timeout") return &timeout;
    return nullptr;
}

// Gives one line without a newline at its end; callers add it. The driver goes into the JSON
// unescaped, which holds because the director only carries "keyboard" or "autopilot" from
// installAutoplay.
std::string formatSummary(const RunSummary& s, bool json, bool withRealTime) {
    const AutoplayLosses& l = s.losses;
    std::string out;
    if (json) {
        out = "{\"run\":" + std::to_string(s.run) + ",\"seed\":" + std::to_string(s.seed) +
              ",\"spawns\":" + std::to_string(s.spawns) + ",\"driver\":\"" + s.driver + "\"" +
              ",\"trips\":" + std::to_string(s.trips) +
              ",\"finished\":" + std::to_string(s.finished) +
              ",\"score\":" + std::to_string(s.score) +
              ",\"losses\":{\"crash\":" + std::to_string(l.crash) +
              ",\"gas\":" + std::to_string(l.gas) + ",\"fuel\":" + std::to_string(l.fuel) +
              ",\"pipe\":" + std::to_string(l.pipe) + ",\"pool\":" + std::to_string(l.pool) +
              ",\"timeout\":" + std::to_string(l.timeout);
        // Written only when it is not zero, so whoever reads the JSON must take a missing "other"
        // as 0. It has to come before the brace that closes the losses object.
        if (l.other) out += ",\"other\":" + std::to_string(l.other);
        out += "},\"replays\":" + std::to_string(s.replays) +
               ",\"game_seconds\":" + fixed(s.gameSeconds, 2);
        if (withRealTime) out += ",\"real_seconds\":" + fixed(s.realSeconds, 3);
        out += "}";
        return out;
    }
    out = "run " + std::to_string(s.run) + " (seed " + std::to_string(s.seed) + ", " +
          std::to_string(s.spawns) + " vehicles, " + s.driver + "): trips " +
          std::to_string(s.trips) + ", finished " + std::to_string(s.finished) + ", score " +
          std::to_string(s.score) + ", losses crash " + std::to_string(l.crash) + " gas " +
          std::to_string(l.gas) + " fuel " + std::to_string(l.fuel) + " pipe " +
          std::to_string(l.pipe) + " pool " + std::to_string(l.pool) + " timeout " +
          std::to_string(l.timeout);
    if (l.other) out += " other " + std::to_string(l.other);
    out += ", replays " + std::to_string(s.replays) + ", game " + fixed(s.gameSeconds, 2) + " s";
    if (withRealTime) out += ", real " + fixed(s.realSeconds, 3) + " s";
    return out;
}

// ---- the loss witness ----

bool LossWitness::driven() const {
    // Witnesses are not removed when a trip ends, so this test is what makes them ignore contacts
    // once noControl or check is set. A missing recorder or events component counts as not driven.
    const TrackerShadow* ts = shadow.get();
    const CarEvents* ev = events.get();
    return ts && ev && !ts->noControl && !ev->check;
}

void LossWitness::OnCollisionEnter(const Collision& c) {
    // The first contact that names a cause wins; later ones in the same crash change nothing.
    if (!cause.empty() || !driven() || !c.gameObject) return;
    const GameObject& o = *c.gameObject;
    if (o.CompareTag("vehicle"))
        cause = "crash";
    else if (!trailer && o.CompareTag("gas trap"))  // a trailer loses only against vehicles
        cause = "gas";
    else if (!trailer && o.CompareTag("fuel trap"))
        cause = "fuel";
    else
        return;
    // For the trip log: what was hit, how, and where it stood.
    what = o.name();
    if (const CarEvents* ev = events.get()) what += " at " + fixed(ev->currentSpeed, 0) + " km/h";
    // Only something with a recorder of its own gets this part: timer/size tells how far its
    // replay had come.
    if (const auto* ts = o.GetComponent<TrackerShadow>()) {
        what += ts->playRecord ? " (replaying " : " (standing ";
        what += std::to_string(ts->timer) + "/" + std::to_string(ts->storedPos.size()) + ")";
        // Turns the world offset into this object's own frame, x sideways and z ahead. An obstacle
        // 4 m straight in front reads (0.0, 4.0) whichever way the vehicle faces.
        const Vec3 local = transform().InverseTransformDirection(o.transform().position() -
                                                                 transform().position());
        what += " at (" + fixed(local.x, 1) + ", " + fixed(local.z, 1) + ") from the nose's axis";
        what += ", closing at " + fixed(glm::length(c.relativeVelocity), 1) + " m/s";
    }
}

void LossWitness::OnTriggerEnter(Collider& other) {
    // Unlike the gas and fuel traps, these triggers count for a trailer too, so its flag is not
    // tested here.
    if (!cause.empty() || !driven()) return;
    const GameObject& o = other.gameObject();
    if (o.CompareTag("death trap"))
        cause = "pipe";
    else if (o.CompareTag("pool trap"))
        cause = "pool";
    else
        return;
    what = o.name();
}

// Passes both references through the clone map, so that a copied witness follows the copy's own
// recorder and events.
void LossWitness::OnCloned(const CloneMap& m) {
    m.fix(shadow);
    m.fix(events);
}

// ---- the director ----

double AutoplayDirector::sinceProgress() const {
    // Every state but the end: a menu that never lets a run start stalls as a run would.
    return state_ == State::Done ? 0.0 : scene().time().time - lastProgress_;
}

// Closes at most one screen per call and reports whether it did. Update gives up the rest of its
// frame then, so two screens open at once take two frames, in the order tested here.
bool AutoplayDirector::closeCoveringScreen(GameMonitor& gm) {
    // Whatever the shell shows over the menu or the run, the way a player leaves it.
    if (shown(gm.rateMenu)) {
        gm.endRateUs();
    } else if (shown(gm.pauseMenu)) {
        gm.endPause();
    } else if (shown(gm.optionsMenu)) {
        gm.endOptions();
    } else if (shown(gm.creditsMenu)) {
        gm.endCredits();
    } else if (shown(gm.achievementsCanvas)) {
        gm.endAchievments();
    } else {
        return false;
    }
    return true;
}

// One decision per frame. watchTrip has to run before the lose menu is looked at, because it adds
// the lost trip to ended_, which the trip limit is compared with.
void AutoplayDirector::Update() {
    GameMonitor* gm = shell.get();
    VehsMonitor* vm = run.get();
    if (state_ == State::Done) return;
    // This way out skips stop(), so no summary is written for a run in progress. Setting done_ is
    // what ends the loop in playAutoplay.
    if (!gm || !vm) {
        Log::error("AutoplayDirector: no shell or run controller; nothing to play");
        state_ = State::Done;
        done_ = true;
        return;
    }
    if (closeCoveringScreen(*gm)) return;
    if (state_ == State::Menu) {
        pickSpawnCount(*gm);
        return;
    }
    watchTrip(*vm);
    // watchTrip may have called stop() on the last wanted finish; going on could repeat a vehicle
    // or begin another run.
    if (state_ != State::Running) return;

    if (shown(gm->loseMenu)) {
        // A negative trips means no limit. ended_ counts finishes and losses alike: with trips =
        // 3, two finishes and one loss stop here.
        if (trips >= 0 && ended_ >= trips) {
            stop();
        } else if (vm->limit < VehsMonitor::kReplayLimit) {
            vm->repeatLastVehicle();
            // A repeated vehicle counts as progress, so the stall time starts again from zero.
            lastProgress_ = scene().time().time;
        } else {
            // endRun reads finishes, score and limit from the run controller, so it must come
            // before the restart. The state stays Running, and the menu step is not gone through
            // again.
            endRun();
            gm->restartGame();
            beginRun();
        }
    }
}

// Spread over several frames: it returns early until the menu is up, the page is right and the
// shell agrees, and is simply called again in the next frame.
void AutoplayDirector::pickSpawnCount(GameMonitor& gm) {
    if (!shown(gm.mainMenu)) return;  // still loading
    // Whole-number division, one page per 25 vehicles: 25 gives page 0 and 100 gives page 3.
    const int page = spawns / 25 - 1;
    // The carousel only starts counts within 25 of the best so far; autoplay plays what it
    // was asked to, so it raises the record in the shell's own field.
    if (spawns - 25 > gm.maxVehReached) {
        Log::info("autoplay: largest vehicle count raised from " +
                  std::to_string(gm.maxVehReached) + " to " + std::to_string(spawns - 25) + " so " +
                  std::to_string(spawns) + " vehicles may start");
        // For 100 vehicles and a record of 50, 75 > 50 holds and the record becomes 75, the lowest
        // value that passes the test above. A higher record is left alone.
        gm.maxVehReached = spawns - 25;
    }
    if (ScrollSnap* ss = gm.scrollSnap.get(); ss && ss->CurrentPage() != page) {
        ss->GoToScreen(page);
        return;
    }
    // The shell reads the page and the rule in its own frame step.
    if (!gm.canStart || gm.spawnum != spawns) return;
    gm.startGame();
    state_ = State::Running;
    beginRun();
}

// Clears what belongs to one run. ended_ is left as it is, since the trip limit runs across all
// runs of a session. With started_ false, the next trip takes a new baseline for finishes.
void AutoplayDirector::beginRun() {
    cur_ = RunSummary{};
    cur_.run = static_cast<int>(summaries_.size()) + 1;
    cur_.seed = seed;
    cur_.spawns = spawns;
    cur_.driver = driver;
    runStartGame_ = scene().time().time;
    runStartReal_ = Clock::realSeconds();
    lastProgress_ = runStartGame_;
    shadow_ = nullptr;
    started_ = false;
    lossSeen_ = false;
}

// Trips and losses were tallied in cur_ along the way; the rest is filled in here. Without a run
// controller, finishes, score and replays stay 0.
void AutoplayDirector::endRun() {
    if (const VehsMonitor* vm = run.get()) {
        cur_.finished = vm->lateVehConter;
        cur_.score = vm->score;
        cur_.replays = vm->limit;
    }
    cur_.gameSeconds = scene().time().time - runStartGame_;
    cur_.realSeconds = Clock::realSeconds() - runStartReal_;
    summaries_.push_back(cur_);
    if (onRunEnd) onRunEnd(cur_);
}

// Only a run in progress gets a summary; stopping in the menu adds none, and a second call does
// not add the run again.
void AutoplayDirector::stop() {
    if (state_ == State::Running) endRun();
    state_ = State::Done;
    done_ = true;
}

void AutoplayDirector::watchTrip(VehsMonitor& vm) {
    const double now = scene().time().time;
    // A new vehicle is out: watch it from its first physics step.
    if (GameObject* veh = vm.currentActveh.get(); veh && veh != watched_.get()) {
        // Remembering the vehicle means the witnesses are added once, not in every frame it is
        // active.
        watched_ = veh;
        witness_ = trailerWitness_ = nullptr;
        // A trailer's witness also gets the recorder and events of the towing vehicle, so driven()
        // judges both by the same state.
        auto watch = [&](GameObject& on, bool trailer) {
            auto* w = on.AddComponent<LossWitness>();
            w->shadow = veh->GetComponent<TrackerShadow>();
            w->events = veh->GetComponent<CarEvents>();
            w->trailer = trailer;
            return w;
        };
        witness_ = watch(*veh, false);
        // The search also returns the vehicle's own body, which already has its witness; any other
        // body under it is treated as a trailer.
        for (Rigidbody* rb : veh->GetComponentsInChildren<Rigidbody>())
            if (&rb->gameObject() != veh) trailerWitness_ = watch(rb->gameObject(), true);
    }
    // A trip has begun: the activation gave the run controller a new recorder.
    if (vm.startCountDown && vm.currentshadow && vm.currentshadow.get() != shadow_.get()) {
        // The condition above holds for the whole trip, so the recorder is remembered to count
        // each activation once.
        shadow_ = vm.currentshadow;
        if (!started_) finishedSeen_ = vm.lateVehConter;  // a fresh run counts from here
        started_ = true;
        ++cur_.trips;
        lossSeen_ = false;
        lastProgress_ = now;
        tripStart_ = now;
        tripLimit_ = vm.timer;
        tripVehicle_ = vm.currentActveh;
    }
    if (!started_) return;

    if (vm.lateVehConter > finishedSeen_) {
        // Adds the difference, so two finishes within one frame both count: 4 seen and 6 now adds
        // 2.
        ended_ += vm.lateVehConter - finishedSeen_;
        finishedSeen_ = vm.lateVehConter;
        lastProgress_ = now;
        logTrip("finished");
        // The return below comes before counters_ is updated, so a counter that rose in this frame
        // still shows as a rise in the next.
        if (trips >= 0 && ended_ >= trips) stop();
        return;
    }

    const std::array<int, kCounters> counts = readCounters();
    if (vm.lose && !lossSeen_) {
        // Keeps a loss that stays up for several frames from being counted again; the next trip
        // clears it.
        lossSeen_ = true;
        ++ended_;
        lastProgress_ = now;
        // Seen on the vehicle or its trailer first; else what its events counted in this
        // frame (until a counter reaches its limit); else the clock.
        std::string cause;
        for (const LossWitness* w : {witness_.get(), trailerWitness_.get()})
            if (w && cause.empty()) cause = w->cause;
        // A counter that went from 4 to 5 since the last stored reading names the cause at the
        // same index. If several rose, the first in the table wins.
        for (std::size_t i = 0; i < kCounters && cause.empty(); ++i)
            if (counts[i] > counters_[i]) cause = kCounterCause[i];
        if (cause.empty() && vm.timer <= 0) cause = "timeout";
        if (int* n = cur_.losses.byCause(cause)) {
            ++*n;
        } else {
            Log::warning("autoplay: a loss with no cause seen");
            ++cur_.losses.other;
        }
        logTrip(cause.empty() ? "lost" : cause.c_str());
    }
    // Stored last, because the comparison above needs the older values.
    counters_ = counts;
}

// kCounterKey and kCounterCause are read with the same index, so their entries must stay in the
// same order.
std::array<int, AutoplayDirector::kCounters> AutoplayDirector::readCounters() const {
    std::array<int, kCounters> out{};
    Preferences& prefs = platform().prefs;
    for (std::size_t i = 0; i < kCounters; ++i) out[i] = prefs.GetInt(kCounterKey[i]);
    return out;
}

void AutoplayDirector::logTrip(const char* how) {
    // Outside a development build nothing is put together at all. A trip's outcome is already
    // counted by then, so this has no effect on the results.
    if (!Log::devBuild()) return;
    const Autopilot* ap = pilot.get();
    const GameObject* veh = tripVehicle_.get();
    std::string line = "autoplay: " + fixed(scene().time().time, 2) + " s: trip " +
                       std::to_string(cur_.trips) + " " + how + " after " +
                       fixed(scene().time().time - tripStart_, 1) + " of " + fixed(tripLimit_, 1) +
                       " s";
    if (veh) {
        const Vec3 p = veh->transform().position();
        line += ", " + veh->name() + " at (" + fixed(p.x, 1) + ", " + fixed(p.z, 1) + ")";
        if (const auto* rb = veh->GetComponent<Rigidbody>())
            line += " " + fixed(glm::length(rb->velocity()) * 3.6f, 0) + " km/h";
    }
    if (ap) {
        // Indexed by the autopilot's mode value: the words must follow the order of that enum, and
        // a new mode needs its word here.
        static const char* kModes[] = {"idle", "drive", "wait", "swerve", "reverse"};
        line += ", mode " + std::string(kModes[static_cast<int>(ap->mode())]) + ", " +
                fixed(ap->progress(), 0) + " of " +
                fixed(ap->path().empty() ? 0.0 : ap->pathLength(), 0) + " m, replans " +
                std::to_string(ap->replans()) + ", reversals " + std::to_string(ap->reversals());
    }
    if (const KeyboardPilot* kp = keys.get()) {
        const auto& k = kp->pressed();
        line += ", keys";
        if (k.up) line += " up";
        if (k.down) line += " down";
        if (k.left) line += " left";
        if (k.right) line += " right";
        line += ", wants " + fixed(kp->wanted(), 0) + " km/h, " + fixed(kp->progress(), 0) +
                " of " + fixed(kp->routeLength(), 0) + " m, replans " +
                std::to_string(kp->replans()) + ", reversals " + std::to_string(kp->reversals());
    }
    if (ap && ap->blocker()) {
        const GameObject& b = *ap->blocker();
        const Vec3 p = b.transform().position();
        line += ", held up by " + b.name() + " at (" + fixed(p.x, 1) + ", " + fixed(p.z, 1) + ")";
        if (const auto* ts = b.GetComponent<TrackerShadow>())
            line += ts->playRecord ? " replaying" : " standing";
    }
    for (const LossWitness* w : {witness_.get(), trailerWitness_.get()})
        if (w && !w->what.empty()) line += ", met " + w->what;
    Log::debug(line);
}

// ---- setting up ----

Autoplay installAutoplay(Scene& scene, GameLevel& level, int spawns, long trips,
                         const std::string& driver) {
    Scene::BuildScope scope(scene);
    Autoplay ap;
    GameObject* go = scene.CreateGameObject("Autoplay");
    auto routes = std::make_shared<RoadGraphRoutes>(level.city.roads);
    // Any word but "keyboard" gives the autopilot. Exactly one of ap.keys and ap.pilot is set, and
    // the director's log copes with either being empty.
    if (driver == "keyboard") {
        ap.keys = go->AddComponent<KeyboardPilot>();
        ap.keys->run = level.run;
        ap.keys->routes = routes;
    } else {
        ap.pilot = go->AddComponent<Autopilot>();
        ap.pilot->run = level.run;
        ap.pilot->routes = routes;
    }
    ap.director = go->AddComponent<AutoplayDirector>();
    // Named after the driver that was really made, so an unknown word is reported as "autopilot".
    ap.director->driver = ap.keys ? "keyboard" : "autopilot";
    ap.director->keys = ap.keys;
    ap.director->shell = level.shell.gameMonitor;
    ap.director->run = level.run;
    ap.director->spawns = spawns;
    ap.director->trips = trips;
    ap.director->pilot = ap.pilot;
    return ap;
}

std::size_t recordingBytes(const Scene& scene) {
    std::size_t n = 0;
    for (const TrackerShadow* t : scene.FindObjectsOfType<TrackerShadow>(true))
        n += t->recordingBytes();
    return n;
}

AutoplayResult playAutoplay(const AutoplayConfig& cfg) {
    AutoplayResult result;
    // Declared outside the block below, so the folder is removed only after the scene and platform
    // in it are gone and the preferences are saved.
    std::optional<ScratchDir> scratch;
    if (cfg.dataDir.empty()) scratch.emplace();
    const std::filesystem::path dir = scratch ? scratch->path() : cfg.dataDir;

    // Both calls come before the platform and level are built, so building already runs on the
    // fixed clock, with no random state left from an earlier session.
    Clock::fix(cfg.seed);
    MyExtensions::ThreadSafeRandom::Forget();
    {
        Platform platform;
        platform.headless = true;
        platform.devBuild = Log::devBuild();
        if (scratch) {
            platform.dataDir = dir;
            platform.prefs.open(dir / "prefs.txt");
        } else {
            platform.openDataDir(dir);
        }
        Scene scene(platform);
        installPlatformSystems(scene);
        GameLevel level = buildGameLevel(scene);
        Autoplay ap = installAutoplay(scene, level, cfg.spawns, cfg.trips, cfg.driver);
        // Only labels the summaries; the clock fixed above is what carries the seed.
        ap.director->seed = cfg.seed;
        // A run's vehicles are all still out when it ends; in between, a look every 500 frames.
        auto noteRecordings = [&] {
            result.recordingBytes = std::max(result.recordingBytes, recordingBytes(scene));
        };
        // Called from endRun, before the director restarts the game, so the recordings of the
        // finished run can still be measured. They are noted even when there is no output to write
        // to.
        ap.director->onRunEnd = [&](const RunSummary& s) {
            noteRecordings();
            if (!cfg.out) return;
            std::fputs((formatSummary(s, cfg.json) + "\n").c_str(), cfg.out);
            std::fflush(cfg.out);
        };
        const float dt = static_cast<float>(cfg.dt);
        while (!ap.director->done()) {
            // Negative frames means no limit, and 0 stops before the first step. stop() still
            // writes the summary of a run cut short.
            if ((cfg.frames >= 0 && result.frames >= cfg.frames) || quitRequested()) {
                ap.director->stop();
                break;
            }
            platform.input.beginFrame();
            scene.step(dt);
            if (cfg.onFrame) cfg.onFrame(scene);
            if (++result.frames % 500 == 0) noteRecordings();
            // Measured in game time, so a slow machine does not count as a stall. stop() sets
            // done, which ends the loop.
            if (ap.director->sinceProgress() > cfg.stallSeconds) {
                Log::error("autoplay: no trip began or ended in " + fixed(cfg.stallSeconds, 0) +
                           " s of game time; stopped");
                result.stalled = true;
                ap.director->stop();
            }
        }
        // The director belongs to the scene, so its summaries are taken before shutdown.
        result.runs = ap.director->summaries();
        Log::info("autoplay: " + std::to_string(result.frames) + " frames, " +
                  fixed(scene.time().time, 1) + " s of game time, recordings at most " +
                  std::to_string(result.recordingBytes) + " bytes");
        scene.shutdown();
        // Saved after shutdown, so that preferences changed while the scene closes are written
        // too.
        platform.prefs.Save();
        if (!scratch) Log::setFile({});
    }
    Clock::unfix();
    return result;
}

int runAutoplay(const Options& opts) {
    // Asking for a screenshot leads here even when headless is set.
    if (!opts.headless || !opts.screenshot.empty()) {
        // The demo: the same director in the window (or one picture of it), in a data
        // folder of its own unless one is given.
        const int spawns = opts.spawns;
        const long trips = opts.trips;
        const std::string driver = opts.driver;
        // The values are captured by copy because the builder runs later, when the scene of that
        // name is opened.
        registerScene("autoplay", [spawns, trips, driver](Scene& scene) {
            GameLevel level = buildGameLevel(scene);
            Autoplay ap = installAutoplay(scene, level, spawns, trips, driver);
            ap.director->onRunEnd = [](const RunSummary& s) {
                std::printf("%s\n", formatSummary(s, false).c_str());
                std::fflush(stdout);
            };
        });
        Options o = opts;
        o.scene = "autoplay";
        // Lives until the return below has finished running the game, so the folder exists for the
        // whole session.
        std::optional<ScratchDir> scratch;
        if (o.dataDir.empty()) {
            scratch.emplace();
            o.dataDir = scratch->path().string();
        }
        return o.screenshot.empty() ? runDesktop(o) : runScreenshot(o);
    }

    AutoplayConfig cfg;
    cfg.spawns = opts.spawns;
    cfg.trips = opts.trips;
    // Without a given seed the tick count is used; the summary prints it, so the run can be
    // started again with it.
    cfg.seed = opts.seed ? *opts.seed : Clock::tickCount();
    // 0.02 s is 50 frames per second of game time, so the look at the recordings every 500 frames
    // comes every 10 s.
    cfg.dt = opts.dtGiven ? opts.dt : 0.02;
    cfg.dataDir = opts.dataDir;
    cfg.frames = opts.frames;
    cfg.json = opts.json;
    cfg.driver = opts.driver;
    cfg.out = stdout;
    // Must be set before playAutoplay, which copies it into the platform as it starts.
    if (opts.dev) Log::setDevBuild(true);
    const AutoplayResult r = playAutoplay(cfg);
    // Only a stall gives a failing exit code; lost trips, the frame limit or a request to quit
    // still return 0.
    return r.stalled ? 1 : 0;
}

}  // namespace tv
