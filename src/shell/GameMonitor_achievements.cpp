// Display-vehicle achievements: sixteen thresholds on the best score and the largest vehicle
// count, each opening a gallery vehicle, bringing one vehicle index into the pool and
// reporting an achievement.
#include <algorithm>
#include <iterator>
#include <string>

#include "platform/log.h"
#include "services/GPGAchievmentsAndLeaderBoards.h"
#include "shell/GameMonitor.h"
#include "shell/unlocked.h"

namespace tv {

namespace {

// One achievement: the best score or vehicle count that earns it, and what it opens. Row {3500, 1,
// 14, 1, 8} opens display 1 and brings vehicle 14 into the pool.
struct Row {
    int threshold;
    int i;  // display vehicle
    int j;  // vehicle index it brings into the pool
    // 1 raises theDevider by one when the vehicle joins the pool; 0 lets the pool grow alone.
    int devide;
    int achievmentID;
};

// Score rows are strict (> threshold), vehicle rows inclusive (>= threshold).
constexpr Row kScoreRows[] = {
    {3500, 1, 14, 1, 8},
    {6600, 3, 38, 0, 10},
    {9000, 5, 31, 1, 12},
    {11200, 7, 39, 0, 14},
};
// Thresholds must rise within each table, because checkAchievments stops at the first one not
// reached.
constexpr Row kVehicleRows[] = {
    {25, 0, 10, 1, 7},   {50, 2, 11, 1, 9},   {75, 4, 17, 1, 11},  {100, 6, 21, 1, 13},
    {125, 8, 0, 1, 15},  {150, 9, 1, 1, 16},  {175, 10, 2, 1, 17}, {200, 11, 3, 1, 18},
    {225, 12, 4, 1, 19}, {250, 13, 5, 1, 20}, {275, 14, 6, 1, 21}, {300, 15, 7, 1, 22},
};
constexpr int kScoreRowCount = static_cast<int>(std::size(kScoreRows));
constexpr int kRowCount = kScoreRowCount + static_cast<int>(std::size(kVehicleRows));

// Numbers both tables as one list, score rows first: rows 0 to 3 are scores, and row 4 is
// kVehicleRows[0]. There is no range check here, so callers stay within 0 to kRowCount - 1.
const Row& rowAt(int row) {
    return row < kScoreRowCount ? kScoreRows[row] : kVehicleRows[row - kScoreRowCount];
}

constexpr float kNotifSeconds = 2.5f;

}  // namespace

// Searches the same rows that checkAchievments evaluates, so the gallery's stated goal and the
// real one cannot differ. Display 4 gives {false, 75, 17}.
GameMonitor::GalleryGoal GameMonitor::galleryGoal(int display) {
    for (int r = 0; r < kRowCount; ++r)
        if (rowAt(r).i == display) return {r < kScoreRowCount, rowAt(r).threshold, rowAt(r).j};
    return {};
}

void GameMonitor::checkAchievments() {
    // Counts the vehicles joining in this pass only; several joins share one notification.
    notifChecker = 0;
    for (int r = 0; r < kScoreRowCount; ++r) {
        if (!(highScore > kScoreRows[r].threshold)) break;
        checker(r);
    }
    for (int r = kScoreRowCount; r < kRowCount; ++r) {
        // With 60 vehicles the rows for 25 and 50 pass and the one for 75 ends the loop.
        if (!(maxVehReached >= rowAt(r).threshold)) break;
        checker(r);
    }
    if (notifChecker > 0) {
        if (auto* notif = achievementNotif.get()) notif->SetActive(true);
        if (auto* anim = notifAnimation.get()) anim->Play();
        StartCoroutine(achievementTimer());
    }
}

void GameMonitor::checker(int row) {
    if (row < 0 || row >= kRowCount) {
        Log::warning("checker: no achievement row " + std::to_string(row));
        return;
    }
    const Row& r = rowAt(row);
    checker(r.i, r.j, r.devide, r.achievmentID);
}

// Opening the display and its caption repeats on every evaluation, while joining the pool happens
// once, guarded by the entry in rdmvehPlus.
void GameMonitor::checker(int i, int j, int devide, int achievmentID) {
    const auto index = static_cast<std::size_t>(i);
    if (i >= 0 && index < achievmentVehicles.size())
        if (auto* display = achievmentVehicles[index].get()) display->unlockColors();
    if (i >= 0 && index < achivementsVehiclesText.size()) {
        if (auto* caption = achivementsVehiclesText[index].get()) {
            caption->text = "Unlocked";
            if (Special) caption->color = Special->color;
        }
    }

    // An entry equal to j means the vehicle is still waiting to join. Setting it to -1 ends that,
    // since no row has a negative j.
    if (i >= 0 && index < rdmvehPlus.size() && rdmvehPlus[index] == j) {
        if (std::find(rdmveh.begin(), rdmveh.end(), j) != rdmveh.end()) {
            // The pool loaded from an earlier launch already holds it: nothing joins.
            rdmvehPlus[index] = -1;
        } else if (j < 0 || static_cast<std::size_t>(j) > rdmveh.size()) {
            // The entry in rdmvehPlus stays, so a later evaluation tries again once the pool is
            // long enough.
            Log::warning("checker: the vehicle pool has " + std::to_string(rdmveh.size()) +
                         " entries, too few to insert vehicle " + std::to_string(j) +
                         " at its place");
        } else {
            // A vehicle goes in at its own index, so j may equal the size but not exceed it:
            // vehicle 14 is appended to 14 entries and refused with 13.
            rdmveh.insert(rdmveh.begin() + j, j);
            if (devide == 1) theDevider += 1;
            rdmvehPlus[index] = -1;
            // Saved only after pool and divider have both changed, since loading restores them
            // together.
            saveGarbage();
            updateLoseAchievements = true;
            notifChecker += 1;
        }
    }

    // Reached even when nothing joined, so an earned achievement is reported again on every
    // evaluation.
    if (auto* reporter = GPGANL.get()) reporter->unlockOneTimeAchievments(achievmentID);
}

Routine GameMonitor::achievementTimer() {
    // The notification is looked up after the wait, not held across it.
    co_await WaitSeconds{kNotifSeconds};
    if (auto* notif = achievementNotif.get()) notif->SetActive(false);
}

}  // namespace tv
