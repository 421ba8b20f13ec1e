/*
 * Runs one game session frame by frame. Enabling resets the counters and asks the spawner for a
 * vehicle; once the activate flag is up, Update starts the trip, counts its time down, and on a
 * finish scores it and asks for the next vehicle. A loss raises the lose flag and notes a cause;
 * runLoss then settles the score and the bests in one pass, marked by once, and waits on the same
 * falling timer before the lose menu opens. count and currentActveh have to be set before
 * activate, since activateTrip looks up the recorder and the events through them.
 */
#include "gameplay/VehsMonitor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gameplay/spawner.h"
#include "platform/assert.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/platform.h"
#include "services/GPGAchievmentsAndLeaderBoards.h"
#include "services/androidToast.h"
#include "vehicles/CarEvents.h"
#include "vehicles/TrackerShadow.h"
#include "vehicles/finishIndicator.h"

namespace tv {

namespace {

// Zero-padded to `width` digits, the sign in front, as the timer label shows numbers.
std::string padded(int v, int width) {
    // Widened before abs, since the smallest int has no positive counterpart in int. The sign is
    // not counted in the width: -5 at width 2 becomes "-05".
    std::string digits = std::to_string(std::abs(static_cast<long long>(v)));
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return v < 0 ? "-" + digits : digits;
}

void setColor(const Ref<Text>& t, const Color& c) {
    if (auto* p = t.get()) p->color = c;
}

void setText(const Ref<Text>& t, std::string s) {
    if (auto* p = t.get()) p->text = std::move(s);
}

void play(const Ref<AudioSource>& s) {
    if (auto* p = s.get()) p->Play();
}

void enableSource(const Ref<AudioSource>& s) {
    if (auto* p = s.get(); p && !p->enabled()) p->setEnabled(true);
}

void disableSource(const Ref<AudioSource>& s) {
    if (auto* p = s.get(); p && p->enabled()) p->setEnabled(false);
}

}  // namespace

void VehsMonitor::Awake() {
    white = Color(1, 1, 1, 1);
    blood = Color(1, 0.1084906f, 0.1084906f, 1);
    Yellow = Color(0.9528302f, 0.8696873f, 0.4269758f, 1);
    Green = Color(0.1960784f, 0.9137255f, 0.6379796f, 1);
    if (auto* e = encouragement.get())
        Special = e->color;
    else
        Log::warning("VehsMonitor: no encouragement label");
    Grey = Color(0.2924528f, 0.2924528f, 0.2924528f, 1);
    random = Random();
    random2 = Random();
}

void VehsMonitor::OnEnable() {
    newHighscore = false;
    startCountDown = false;
    updateScoreText = false;
    lose = false;
    repeat = false;
    t = 0;
    startScore = 0;
    score = 0;
    cycle = 0;
    a = 0;
    lateVehConter = 0;
    count = 0;
    limit = 0;
    coolDown(scene()) = false;
    lossCause = LossCause::None;

    pos1 = Vec3(100, -209, 0);
    pos2 = Vec3(550, -150, 0);
    pos3 = Vec3(1050, -219, 0);
    rot1 = 23.5f;
    rot2 = 0;
    rot3 = -23.5f;

    if (auto* e = encouragement.get()) e->gameObject().SetActive(false);
    setText(scoreText, "0");
    if (auto* c = replayCaption.get()) c->gameObject().SetActive(true);

    if (TV_ASSERT(Spawner, "VehsMonitor: no spawner; the run cannot start")) Spawner->spawn = true;
}

void VehsMonitor::Update() {
    const float dt = scene().time().deltaTime;
    const bool paused = RunState::of(scene()).paused;

    // Ambient loop and the ticking source follow pause and loss.
    if (paused || lose) {
        if (auto* c = cityTraffic.get(); c && c->isPlaying()) c->Stop();
        disableSource(ticking);
    } else {
        if (auto* c = cityTraffic.get(); c && !c->isPlaying()) c->Play();
        enableSource(ticking);
    }

    if (startCountDown) {
        // Keeps falling below zero after a loss, because runLoss measures the closing delay on it.
        timer -= dt;
        if (timer >= 0 && timer <= 10) {
            if (!lose && !paused) enableSource(ticking);
            tickTocking(true, 10 / timer);
            setColor(timerText, blood);
        }
        if (!lose) updateTimeText(timer);
        // After a crash runLoss has already set once, so the clock passing zero during the closing
        // delay is not taken for a time-out.
        if (timer <= 0 && !once) timeOut();
    }

    if (activate) activateTrip();

    if (currentshadow && currentCarEvents && currentCarEvents->check) finishTrip();

    if (lose) runLoss();

    if (t < 1 && updateScoreText)
        updateTheScoreText(tempScore, score);
    else if (t >= 1 && updateScoreText) {
        setColor(scoreText, white);
        updateScoreText = false;
    }
}

const char* VehsMonitor::lossReason(LossCause c) {
    switch (c) {
        case LossCause::Crash:
            return "You crashed into another vehicle";
        case LossCause::GasTank:
            return "You hit a gas tank";
        case LossCause::FuelPump:
            return "You hit a fuel pump";
        case LossCause::Hole:
            return "You drove into a hole";
        case LossCause::Water:
            return "You drove into the water";
        case LossCause::TimeOut:
            return "You ran out of time";
        case LossCause::TrailerCrash:
            return "Your trailer hit another vehicle";
        case LossCause::TrailerHole:
            return "Your trailer fell into a hole";
        case LossCause::TrailerWater:
            return "Your trailer went into the water";
        case LossCause::None:
            break;
    }
    return " ";
}

void VehsMonitor::timeOut() {
    // Raised before encourage, whose hide routine keeps the text up for 2 s instead of 1.2 s on a
    // lost run.
    lose = true;
    noteLoss(LossCause::TimeOut);
    // Update may just have written a negative time; this puts a plain zero there, and lose keeps
    // later frames from overwriting it.
    updateTimeText(0);
    play(timesUp);
    auto* ev = currentCarEvents.get();
    if (ev) ev->stopEmit = true;
    encourage(3);
    if (ev)
        if (auto* rb = ev->m_rigidbody.get()) rb->setIsKinematic(true);
    countEvent(Constants::timerDeaths, 6);
}

RunShell* VehsMonitor::shell() const {
    auto* sp = Spawner.get();
    return sp ? sp->gameMonitor.get() : nullptr;
}

GPGAchievmentsAndLeaderBoards* VehsMonitor::reporter() const {
    RunShell* gm = shell();
    return gm ? gm->achievements() : nullptr;
}

void VehsMonitor::loseRun(LossCause why, int penalty) {
    lose = true;
    noteLoss(why);
    // runLoss subtracts startScore, so the penalty is added to it: a score of 250 with 50 from
    // close calls and a penalty of 20 ends at 180. Repeated calls before that pass add up; later
    // ones no longer change the score.
    startScore += penalty;
    switch (why) {
        case LossCause::Crash:
        case LossCause::TrailerCrash:
            play(Crash);
            break;
        case LossCause::GasTank:
        case LossCause::FuelPump:
        case LossCause::Hole:
        case LossCause::TrailerHole:
            play(pipe);
            break;
        case LossCause::Water:
        case LossCause::TrailerWater:
            play(pool);
            break;
        case LossCause::None:
        case LossCause::TimeOut:
            break;
    }
}

void VehsMonitor::stopTripClock() {
    startCountDown = false;
    tickTocking(false, 0);
}

void VehsMonitor::closeCall(int points) {
    updateScore(points, true);
    startScore += points;
    encourage(1);
    if (auto* s = closeCallSound.get()) {
        if (s->isPlaying()) s->Stop();
        s->Play();
    }
}

void VehsMonitor::playBump(float volume) {
    if (auto* b = bump.get()) {
        b->volume = volume;
        b->Play();
    }
}

void VehsMonitor::countEvent(const char* key, int number) {
    auto& prefs = platform().prefs;
    const int n = prefs.GetInt(key);
    // The last call to get through reads 104 and stores 105; from then on nothing is counted or
    // reported.
    if (n >= kCounterLimit) return;
    prefs.SetInt(key, n + 1);
    auto* rep = reporter();
    if (!rep) {
        Log::warning(std::string("VehsMonitor: no achievement reporter for ") + key);
        return;
    }
    if (n == 0) rep->unlockOneTimeAchievments(number);
    rep->updateIncrementalAchivements(number);
}

void VehsMonitor::activateTrip() {
    auto* sp = Spawner.get();
    startScore = 0;
    lossCause = LossCause::None;
    currentshadow =
        (count >= 0 && count < static_cast<int>(allVehs.size())) ? allVehs[count] : nullptr;
    GameObject* veh = currentActveh.get();
    currentCarEvents = veh ? veh->GetComponent<CarEvents>() : nullptr;
    if (!sp || !currentshadow || !currentCarEvents) {
        Log::error("VehsMonitor: new vehicle lacks its recorder or events; trip not started");
        activate = false;
        repeat = false;
        return;
    }

    currentshadow->record = true;
    if (auto* loc = currentshadow->activeLocator.get()) loc->SetActive(true);
    if (auto* mc = miniCam.get()) mc->follow(veh);

    // Raised before the recorders are restarted, so that they wait at their first sample until
    // replayVehicleAfterCoolDown lowers it.
    coolDown(scene()) = true;
    for (int i = 0; i < sp->spawnCounter && !lose; ++i) {
        // The active slot is skipped because it records this trip. The index is checked against
        // the list too, since spawnCounter is the spawner's own number.
        if (i == count || i >= static_cast<int>(allVehs.size())) continue;
        if (auto* ts = allVehs[i].get()) {
            ts->lost = false;
            ts->timer = 0;
            ts->counter = 0;
            ts->playRecord = true;
        }
    }
    StartCoroutine(replayVehicleAfterCoolDown());

    // Needs currentCarEvents from above, and must run just once per trip because it also advances
    // a.
    timer = tripTimeLimit();

    startCountDown = true;
    setColor(timerText, white);
    updateTimeText(timer);

    once = false;
    if (!repeat) cycle += 1;

    if (lateVehConter <= sp->spawnum) {
        setColor(vehsText, white);
        setText(vehsText, std::to_string(lateVehConter) + " / " + std::to_string(sp->spawnum));
        if (lateVehConter == sp->spawnum) setColor(vehsText, Green);
    }

    enableSource(cityTraffic);
    activate = false;
    repeat = false;
}

// Each full ten vehicles adds 5 s up to 100, 8 s up to 200 and 10 s beyond; the remainder is
// dropped. The pieces meet at 50 and 130, so 95 gives 45, 150 gives 90 and 250 gives 180.
int VehsMonitor::timeBonus(int n) {
    if (n <= 100) return 5 * (n / 10);
    if (n <= 200) return 50 + 8 * ((n - 100) / 10);
    return 130 + 10 * ((n - 200) / 10);
}

// Starts from 12 s and adds a share for distance over torque, so a distance of 60 at a torque of
// 400 gives 15 more, then the fixed extras. The spawner and currentCarEvents must be set, which
// activateTrip verifies before calling.
float VehsMonitor::tripTimeLimit() {
    auto* sp = Spawner.get();
    auto* ev = currentCarEvents.get();
    float limitS = 12;
    if (TV_ASSERT(ev->maxtorque > 0,
                  "VehsMonitor: vehicle without motor torque; trip time has no distance share"))
        limitS += tripDistance / ev->maxtorque * 100;
    if (ev->heavy) limitS += 15;

    auto* fi = sp->finInd.get();
    auto* fin = sp->specficfinisher.get();
    if (fi && fin) {
        fi->transform().LookAt(fin->transform().position());
        // Read to a thousandth of a degree, so a finish exactly on an edge of "behind" is
        // not pushed across it by rounding in the rotation.
        const float y = std::round(fi->transform().localEulerAngles().y * 1000.0f) / 1000.0f;
        // Straight back is 180 degrees in the indicator's parent space, so a finish less than 70
        // degrees to either side of that earns 10 s. Exactly 110 or 250 earns nothing.
        if (y > 110 && y < 250) limitS += 10;
    } else {
        Log::warning("VehsMonitor: no finish indicator or finish point for the behind bonus");
    }

    // Tested before a is raised: while the run fills up, the first trip sees 0 and gets none, the
    // eleventh sees 10 and does. Once spawnCounter reaches spawnum a stands still, so then each
    // trip gets the bonus or none does.
    if (a != 0 && a % 10 == 0) limitS += static_cast<float>(timeBonus(sp->spawnCounter));
    if (sp->spawnCounter < sp->spawnum) a += 1;
    return limitS;
}

// The award uses the count before it is raised, so a finish with 2 earlier ones gives 102 points.
// It is left out of startScore, so a later loss does not take it back.
void VehsMonitor::finishTrip() {
    updateScore(lateVehConter + 100, true);
    encourage(0);
    auto* sp = Spawner.get();
    if (sp)
        if (auto* fi = sp->finInd.get()) fi->transform().SetParent(&transform(), true);
    lateVehConter += 1;
    play(finish);
    if (sp) sp->spawn = true;
}

// Called every frame while lose is set. The first pass does the bookkeeping, the following ones
// only wait, and the pass that opens the menu clears lose to end the calls.
void VehsMonitor::runLoss() {
    auto* sp = Spawner.get();
    RunShell* gm = shell();
    if (!once) {
        // Comes before the comparisons below, so that the best score is judged after the
        // deduction.
        updateScore(startScore, false);
        tickTocking(false, 0);
        disableSource(cityTraffic);

        if (auto* cs = currentshadow.get()) cs->mute = true;
        const int spawned = sp ? sp->spawnCounter : 0;
        for (int i = 0; i < spawned && i < static_cast<int>(allVehs.size()); ++i)
            if (auto* ts = allVehs[i].get()) ts->lost = true;

        auto* rep = reporter();
        if (gm && (lateVehConter > gm->bestVehicles() || score > gm->bestScore())) {
            if (lateVehConter > gm->bestVehicles()) {
                gm->bestVehicles() = lateVehConter;
                if (rep) rep->updateLeaderBoards(1, lateVehConter);
                if (lateVehConter % 25 == 0) gm->noteSpawnsUnlocked();
            }
            // Evaluated before bestScore is overwritten, and only for points: a run that just
            // beats the vehicle count is no high score.
            newHighscore = score > gm->bestScore();
            if (newHighscore) {
                gm->bestScore() = score;
                if (rep) {
                    rep->updateLeaderBoards(0, score);
                    if (score >= 30000) rep->unlockOneTimeAchievments(23);
                }
            }
            gm->saveGarbage();
        }
        if (gm)
            gm->checkAchievments();
        else
            Log::warning("VehsMonitor: no shell; loss not recorded");

        setText(replayCaption, "from last spawn\nlimit : " + std::to_string(limit) + "/30");
        if (auto* img = repeatImage.get()) img->color = limit < kReplayLimit ? white : Grey;
    }
    once = true;

    // Subtracted below so that the delay counts from this clock reading: with timerO at 20 the
    // menu opens when the timer reaches 17, with 0 at -3.
    const float crashAt = currentCarEvents ? currentCarEvents->timerO : 0.0f;
    if (timer <= -kClosingDelay || timer - crashAt <= -kClosingDelay) {
        play(loseSound);
        if (gm) {
            gm->setLoseReason(lossReason(lossCause));
            gm->displayLoseMenu(score, newHighscore, lateVehConter);
        }
        lose = false;
        startCountDown = false;
    }
}

void VehsMonitor::OnDisable() {
    RunShell* gm = shell();
    // Covers a run that stops without passing through runLoss; after a loss the best is already
    // stored, so it is not sent twice.
    if (gm && lateVehConter > gm->bestVehicles()) {
        gm->bestVehicles() = lateVehConter;
        if (auto* rep = gm->achievements()) rep->updateLeaderBoards(1, lateVehConter);
        gm->saveGarbage();
    }
    if (auto* s = ticking.get()) s->Stop();
    if (gm) gm->runStopped();
}

// The argument is ignored, so leaving and returning both bring up the pause screen unless a menu
// already covers the run.
void VehsMonitor::OnApplicationPause(bool) {
    RunShell* gm = shell();
    if (gm && !gm->menuOverRun()) gm->displayPause();
}

// ---- score and encouragement ----

void VehsMonitor::tickTocking(bool tick, float a_) {
    auto* s = ticking.get();
    if (!s) return;
    if (tick) {
        if (!s->isPlaying()) {
            s->pitch = 0.7f;
            s->Play();
        }
    } else {
        s->setEnabled(false);
    }
    // Update passes 10 / timer, so the pitch climbs as time runs out: 0.865 at 10 s left, 0.965 at
    // 5 s. Having reached 1.2, at about 2.3 s, it stays there until a fresh start puts it back to
    // 0.7.
    if (s->pitch < 1.2f) s->pitch = a_ * 0.1f + 0.765f;
}

std::string VehsMonitor::formatTime(float timer_) {
    // Whatever the timer holds (a dev command's value), the display converts safely.
    timer_ = std::isfinite(timer_) ? std::clamp(timer_, -1e6f, 1e6f) : 0.0f;
    // The clamp to a million keeps the value times 100 within int. 83.456 s gives 1 minute, 23
    // seconds and 45 hundredths, shown as "01 : 23 : 045".
    const int n = static_cast<int>(timer_);
    const float hundredths = timer_ * 100.0f;
    const int h = static_cast<int>(hundredths);
    return padded(n / 60, 2) + " : " + padded(n % 60, 2) + " : " + padded(h % 100, 3);
}

void VehsMonitor::updateTimeText(float timer_) {
    setText(timerText, formatTime(timer_));
}

void VehsMonitor::updateScore(int amount, bool increment) {
    t = 0;
    // From 9999999 on the score is frozen: neither awards nor deductions apply.
    if (score > 9999998) return;
    tempScore = score;
    if (increment) {
        score += amount;
        setColor(scoreText, Yellow);
    } else {
        score -= amount;
        setColor(scoreText, blood);
    }
    updateScoreText = true;
}

void VehsMonitor::updateTheScoreText(int alt, int neu) {
    t += scene().time().deltaTime;
    const double k = std::clamp(static_cast<double>(t), 0.0, 1.0);
    const double v = static_cast<double>(alt) + (static_cast<double>(neu) - alt) * k;
    setText(scoreText, std::to_string(std::lround(v)));
}

void VehsMonitor::encourage(int finished) {
    auto* label = encouragement.get();
    if (!label) {
        Log::warning("VehsMonitor: no encouragement label");
        return;
    }
    const int place = random.Range(0, 3);
    const Vec3 pos = place == 0 ? pos1 : place == 1 ? pos2 : pos3;
    const float tilt = place == 0 ? rot1 : place == 1 ? rot2 : rot3;
    label->transform().setLocalPosition(pos);
    label->transform().setLocalRotation(quatFromEuler(Vec3(0, 0, tilt)));

    switch (finished) {
        case 0: {
            static constexpr const char* kTexts[] = {"Great !!", "Keep AT IT !!", "amazing !!",
                                                     "unstoppable !!"};
            label->text = kTexts[random2.Range(0, 4)];
            break;
        }
        case 1: {
            static constexpr const char* kTexts[] = {"CLOSE CALL !", "too close !"};
            label->text = kTexts[random2.Range(0, 2)];
            break;
        }
        case 2: {
            static constexpr const char* kTexts[] = {"OUCH !!!", "NOOOOOOOO !!!"};
            label->text = kTexts[random2.Range(0, 2)];
            label->color = blood;
            break;
        }
        case 3:
            label->text = "TIME'S UP !";
            label->color = blood;
            break;
        default:
            break;
    }
    label->gameObject().SetActive(true);
    // A hide routine still waiting for the previous text would take the new one down early.
    if (enCorIsRunning) StopCoroutine(old);
    old = StartCoroutine(hideEncouragment());
}

Routine VehsMonitor::hideEncouragment() {
    enCorIsRunning = true;
    co_await WaitSeconds{lose ? 2.0f : 1.2f};
    if (auto* label = encouragement.get()) {
        label->gameObject().SetActive(false);
        // Undoes the red of the loss texts, since the ordinary cases in encourage set no colour.
        label->color = Special;
    }
    enCorIsRunning = false;
}

Routine VehsMonitor::replayVehicleAfterCoolDown() {
    co_await WaitSeconds{kStartHold};
    coolDown(scene()) = false;
}

// ---- replay of the last trip ----

void VehsMonitor::repeatLastVehicle() {
    auto* sp = Spawner.get();
    RunShell* gm = shell();
    if (limit >= kReplayLimit) {
        if (auto* toaster = gm ? gm->toaster() : nullptr)
            toaster->showToastOnUiThread("Replay limit reached");
        else
            Log::warning("VehsMonitor: replay limit reached and no toaster to say so");
        return;
    }
    if (!TV_ASSERT(sp, "VehsMonitor: no spawner; replay ignored")) return;
    if (gm) gm->click();
    // Has to be set before the trip starts, so that activateTrip does not raise cycle for a
    // replay.
    repeat = true;
    if (auto* fi = sp->finInd.get()) fi->transform().SetParent(&transform(), true);
    if (gm) gm->backToRunForReplay();
    sp->spawn = true;
    limit += 1;
}

// Each Ref member needs its line here, including new ones; one left out would not be remapped for
// the clone.
void VehsMonitor::OnCloned(const CloneMap& m) {
    m.fix(allVehs);
    m.fix(currentActveh);
    m.fix(Spawner);
    m.fix(currentshadow);
    m.fix(currentCarEvents);
    m.fix(timerText);
    m.fix(scoreText);
    m.fix(encouragement);
    m.fix(vehsText);
    for (auto* s : {&Crash, &bump, &pool, &pipe, &finish, &ticking, &timesUp, &loseSound,
                    &cityTraffic, &closeCallSound})
        m.fix(*s);
    m.fix(miniCam);
    m.fix(replayCaption);
    m.fix(repeatImage);
}

}  // namespace tv
