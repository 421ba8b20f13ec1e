#pragma once
// The run controller: activates each trip's vehicle, restarts every earlier vehicle's replay,
// counts the trip time down, scores finishes, runs the loss and the closing delay, and
// carries the score label, the encouragement texts and the replay of the last trip. The
// vehicles see it as their RunEvents (gameplay/run_state.h); it sees the shell as a RunShell.
#include <string>
#include <vector>

#include "gameplay/run_shell.h"
#include "gameplay/run_state.h"
#include "platform/audio.h"
#include "platform/math.h"
#include "platform/random.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace tv {

class CarEvents;
class GPGAchievmentsAndLeaderBoards;
class TrackerShadow;
class spawner;

class VehsMonitor : public ComponentT<VehsMonitor, RunEvents> {
  public:
    struct Constants {
        static constexpr const char* timerDeaths = "timerDeaths";
    };
    // Start hold: every replaying vehicle of the scene waits at its first sample while set.
    static bool& coolDown(Scene& scene) { return RunState::of(scene).coolDown; }

    static constexpr float kStartHold = 1.8f;     // seconds of game time
    static constexpr float kClosingDelay = 3.0f;  // seconds from the loss to the lose menu
    static constexpr int kReplayLimit = 30;
    static constexpr int kCounterLimit = 105;  // event counters stop here

    std::vector<Ref<TrackerShadow>> allVehs;  // one path recorder per slot
    int count = 0;                            // slot of the active vehicle
    Ref<GameObject> currentActveh;
    bool activate = false;
    Ref<spawner> Spawner;
    Ref<TrackerShadow> currentshadow;
    Ref<CarEvents> currentCarEvents;
    float tripDistance = 0;
    float timer = 0;  // seconds left; below 0 during the closing delay
    int a = 0;        // trip starts of the filling phase; drives the time bonus
    int lateVehConter = 0;
    bool startCountDown = false;
    Ref<Text> timerText, scoreText, encouragement, vehsText;
    Color white, blood, Yellow, Green, Special, Grey;
    Vec3 pos1{0}, pos2{0}, pos3{0};
    float rot1 = 0, rot2 = 0, rot3 = 0;  // degrees
    int score = 0;
    int tempScore = 0;
    int startScore = 0;  // points of this trip that a loss takes back
    bool updateScoreText = false;
    float t = 0;
    bool enCorIsRunning = false;
    RoutineId old = 0;
    bool newHighscore = false;
    Ref<AudioSource> Crash, bump, pool, pipe, finish, ticking, timesUp, loseSound, cityTraffic,
        closeCallSound;
    bool lose = false;
    bool once = false;
    Ref<RunMap> miniCam;
    int cycle = 0;
    bool repeat = false;
    int limit = 0;
    Ref<Text> replayCaption;
    Ref<Image> repeatImage;
    Random random{0}, random2{0};  // reseeded from the clock at creation

    // The first cause of a loss wins: a crash in the frame the clock runs out is still a
    // crash.
    LossCause lossCause = LossCause::None;
    void noteLoss(LossCause c) {
        if (lossCause == LossCause::None) lossCause = c;
    }
    static const char* lossReason(LossCause c);

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnApplicationPause(bool paused) override;
    void OnCloned(const CloneMap& m) override;

    // Score and encouragement.
    void tickTocking(bool tick, float a);
    void updateTimeText(float timer);
    void updateScore(int amount, bool increment);
    void updateTheScoreText(int alt, int neu);
    void encourage(int finished) override;
    Routine hideEncouragment();

    // Replay of the last trip, bound to the lose menu's button.
    void repeatLastVehicle();
    Routine replayVehicleAfterCoolDown();

    // Event counter: counts key up to 105; the first count unlocks achievement `number`,
    // every count advances its incremental series. The vehicle events count through here too.
    void countEvent(const char* key, int number) override;
    GPGAchievmentsAndLeaderBoards* reporter() const;
    // The shell around the run, through the spawner; null without either.
    RunShell* shell() const;

    // What the vehicles see of the run.
    bool runLost() const override { return lose; }
    float timeLeft() const override { return timer; }
    GameObject* drivenVehicle() const override { return currentActveh.get(); }
    bool awaitingTrip(const GameObject& vehicle) const override {
        return activate && currentActveh == &vehicle;
    }
    void loseRun(LossCause why, int penalty = 0) override;
    void stopTripClock() override;
    void closeCall(int points) override;
    void playBump(float volume) override;

    // Time bonus B(n) for n vehicles spawned so far.
    static int timeBonus(int n);
    // "mm : ss : hhh" as the timer label shows it.
    static std::string formatTime(float timer);

  private:
    void activateTrip();
    void finishTrip();
    void runLoss();
    void timeOut();
    float tripTimeLimit();
};

}  // namespace tv
