#pragma once
// The shell: one component that starts the game, owns the menus, starts and ends runs and
// holds the player's progress. Other components reach shared services through it; the
// services themselves see it only as the keeper of the progress (services/progress.h), the
// run only as its shell (gameplay/run_shell.h).
#include <string>
#include <vector>

#include "gameplay/run_shell.h"
#include "gameplay/run_state.h"
#include "platform/audio.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "services/progress.h"

namespace tv {

class CameraRig;
class CameraMonitor;
class QualityAdaption;
class GPGAchievmentsAndLeaderBoards;
class GPGAuthentificationAndCloudSaving;
class androidToast;
class unlocked;
class ControlsScreen;
class TouchPedals;

class GameMonitor : public ComponentT<GameMonitor, RunShell>, public ProgressKeeper {
  public:
    struct GlobalVariables {
        // The scene's pause flag; each scene has its own.
        static bool& paused(Scene& scene) { return RunState::of(scene).paused; }
    };
    struct Constants {
        static constexpr const char* RPG_DATA_PATH = "Data/RPG";
        static constexpr const char* TOPDOWN_DATA_PATH = "Data/TopDown";
        static constexpr const char* ACTIVE_AWAKE_CAM = "ActiveAwakeCam";
        static constexpr const char* STARTING_PANEL = "startingPanel";
        static constexpr const char* RATE_US_COUNTER = "rateUsCounter";
        static constexpr const char* QUALITY = "quality";
        static constexpr const char* AUTO_QUALITY = "autoQuality";
        static constexpr const char* MUTED_GAME = "mutedGame";
        static constexpr const char* TOUCH_PEDALS = "touchPedals";  // 0 automatic, 1 always, 2 hide
    };

    // Fields in declaration order; scene references are set by the level builder.
    std::vector<int> rdmveh;
    std::vector<int> rdmvehPlus;
    int theDevider = 0;
    std::vector<Ref<GameObject>> vehicles;  // vehicle templates, by vehicle index
    std::vector<int> totalSpawners;
    std::vector<int> totalFinishers;
    std::vector<Ref<unlocked>> achievmentVehicles;
    std::vector<Ref<Text>> achivementsVehiclesText;
    MaterialPtr Special;
    Ref<GameObject> achievementNotif;
    Ref<GameObject> achievementsCanvas;
    Ref<GameObject> finishIndicator;
    Ref<GameObject> vehiclesParent;
    bool disabled = false;
    std::vector<Ref<GameObject>> cameraTargerts;
    Ref<CameraRig> cameraControl;
    Ref<CameraMonitor> cameraMonitor;
    Ref<Dropdown> cameraDropDown, qualityDropDown;
    Ref<Toggle> volumeToggle, autoQualityToggle;
    Ref<Dropdown> pedalsDropDown;
    Ref<TouchPedals> touchPedals;  // the run's on-screen buttons
    Ref<QualityAdaption> autoQualityScript;
    Ref<ScrollSnap> scrollSnap;
    int spawnum = 25;
    bool canStart = false;
    int highScore = 0;
    int maxVehReached = 0;
    std::vector<Ref<GameObject>> unlockedText, lockedText;
    std::vector<Ref<Text>> hintText;
    Ref<GameObject> levelController;
    Ref<GameObject> mainMenu, secondMenu, optionsMenu, pauseMenu, gameUI, loseMenu, creditsMenu,
        rateMenu;
    Ref<GameObject> quitMenu;      // "Quit Tarvock?", asked by Escape on the main menu
    Ref<GameObject> controlsMenu;  // rebinding, opened from the options screen
    Ref<ControlsScreen> controlsScreen;
    Ref<Toggle> RateUsToggle;
    Ref<Text> loseScore, loseHighScore, loseCars, loseAchievements;
    Ref<Text> loseReason;  // one line: why the run ended, written by the run controller
    bool updateLoseAchievements = false;
    bool updateLoseSpawnAchiement = false;
    int localLoseScore = 0, localCarsScore = 0;
    Ref<AudioSource> buttonClick;
    Ref<Animation> mainMenuAnimation;
    Ref<Animation> notifAnimation;
    float t = 1;
    bool restart = false;
    Ref<androidToast> androidToaster;
    Ref<GPGAchievmentsAndLeaderBoards> GPGANL;
    Ref<GPGAuthentificationAndCloudSaving> GPGCS;
    Ref<GameObject> LoadingData;
    Random random{0}, random2{0};
    int notifChecker = 0;
    // The local save has been applied in this launch (by a load or the cloud merge).
    bool localProgressApplied = false;
    // The save file exists but could not be read: it is never replaced. Saves keep the
    // progress in memory and try to read the file again first.
    bool saveFileUnreadable = false;
    std::int64_t cannotSaveToldFrame = -1;  // the frame the player was last told

    // The store's package id (a setting), used in the rating screen's address.
    std::string packageId = "com.tarvock.game";
    // startGame is completing a restart: the restart button has clicked already.
    bool completingRestart = false;

    void OnCloned(const CloneMap& m) override;

    // Shell and menus.
    void Awake() override;
    void Start() override;
    void Update() override;
    Routine StartCoolDown();
    void startGame();
    void restartGame();
    void endGame();
    void displayPause() override;
    void endPause();
    void displayOptions();
    void endOptions();
    void displayControls();
    void endControls();
    void displayCredits();
    void endCredits();
    void displayAchievements();
    void endAchievments();
    void displayRateUs();
    void GoRateUs();
    void endRateUs();
    void hideRateUsForevr();
    void unhideRateUsForevr();
    // Quitting: the main menu's button quits at once; Escape there asks first.
    void displayQuit();
    void endQuit();
    void quitGame();
    void displayLoseMenu(int score, bool newHighScore, int cars) override;
    void updateLoseText(int score, int cars);

    // Settings.
    void changeQuality(int level);
    void AutomatedQuality(bool on);
    void updateCameraType(int entry);
    void muteGame(bool soundOn);
    void showTouchPedals(int entry);  // the pedals list's entry: automatic, always, hide
    // The quality adapter's move: the drop-down shows the level and its handler applies it,
    // without a click even while the options screen is open.
    void showQualityQuietly(int level);
    bool quietSettings = false;  // a handler running now was not started by the player

    // Progression and local save.
    void saveGarbage() override;
    void loadGarbage() override;
    void toDoAfterLoadingData() override;
    void unlockText();
    garbage progressRecord() const override;
    void setProgress(const garbage& record) override;
    bool localProgressLoaded() const override { return localProgressApplied; }
    GPGAuthentificationAndCloudSaving* signInService() const override;
    androidToast* toaster() const override;

    // Achievement evaluation.
    // What opens display vehicle `display` of the gallery: a best score above `threshold`
    // (byScore) or `threshold` vehicles brought home in one run; `vehicle` is the index it
    // brings into the pool. vehicle is -1 for a display the table does not have.
    struct GalleryGoal {
        bool byScore = false;
        int threshold = 0;
        int vehicle = -1;
    };
    static GalleryGoal galleryGoal(int display);
    void checkAchievments() override;
    void checker(int row);
    void checker(int i, int j, int devide, int achievmentID);
    Routine achievementTimer();

    // Plays the menu click when a click source exists.
    void click() override;

    // The run's view (gameplay/run_shell.h).
    LevelTables takeLevelTables() override;
    int spawnCount() const override { return spawnum; }
    const std::vector<int>& vehiclePool() const override { return rdmveh; }
    int poolDivider() const override { return theDevider; }
    void runStarting(GameObject* parent) override;
    void runStopped() override { disabled = true; }
    int& bestVehicles() override { return maxVehReached; }
    int& bestScore() override { return highScore; }
    void noteSpawnsUnlocked() override { updateLoseSpawnAchiement = true; }
    GPGAchievmentsAndLeaderBoards* achievements() const override;
    bool menuOverRun() const override;
    void setLoseReason(const std::string& line) override;
    void backToRunForReplay() override;
};

}  // namespace tv
