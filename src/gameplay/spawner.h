#pragma once
// Creates the vehicle of every trip: draws the run's spawn and finish points, picks a vehicle
// under the recent-vehicle rule, fills the run's slots and then recycles them.
#include <utility>
#include <vector>

#include "gameplay/run_shell.h"
#include "platform/random.h"
#include "platform/scene.h"

namespace tv {

class VehsMonitor;
class finishIndicator;

class spawner : public ComponentT<spawner> {
  public:
    static constexpr int kSpawnPoints = 300;
    static constexpr int kSmallSpawnPoints = 74;  // children 0..73 of the spawn container
    static constexpr int kFinishPoints = 120;
    static constexpr float kMinFinishDistance = 150;
    static constexpr int kMaxShareOfFinish = 3;  // vehicles per finish point
    static constexpr float kLocatorHeight = 80;
    // The finish arrow's place in the indicator's frame. Third person: above the roof and
    // under the camera's eye. Top-down: low enough to be seen beside the vehicle, clear of
    // the display's top edge.
    static inline const Vec3 kArrowSmall{0, 3.2f, 0};
    static inline const Vec3 kArrowHeavy{0, 6.0f, 0};
    static inline const Vec3 kArrowSmallTopDown{0, 16, 0};
    static inline const Vec3 kArrowHeavyTopDown{0, 20, 0};

    std::vector<int> rdmvehPool;
    int deviderSmallBig = 0;
    Ref<GameObject> actiVeh;
    bool spawn = false;
    int spawnum = 0;
    int fininum = 0;
    std::vector<int> totalSpawners;
    std::vector<Ref<GameObject>> smallSpawners, bigSpawners;
    int spawnCounter = 0;
    std::vector<int> totalFinishers;
    std::vector<int> vehsFinishers;  // per slot: index into finishers, -1 for none
    std::vector<Ref<GameObject>> finishers;
    Ref<GameObject> specficfinisher;
    Ref<GameObject> finishLight;
    Ref<GameObject> finishLocator;
    Ref<finishIndicator> finInd;
    int rd = 0;    // category of the last filling-phase spawn: 0 small, 1 big
    int rdms = 0;  // spawn-point entry of the last recycling-phase spawn in its category
    int rdmf = 0;
    Ref<RunShell> gameMonitor;  // the shell
    Ref<VehsMonitor> vehsmonitor;
    Ref<RunCamera> cameraMonitor;
    // Recent-vehicle ring, places 1..5; -1 is empty.
    int lastrdmveh = -1, lastrdmveh2 = -1, lastrdmveh3 = -1, lastrdmveh4 = -1, lastrdmveh5 = -1;
    int ex = 1;
    int rdmveh = 0;
    int maxSmall = 0, maxmaxSmall = 0;
    int maxBig = 0, maxmaxBig = 0;
    std::vector<Ref<GameObject>> vehicles;  // templates by vehicle index
    Ref<GameObject> vehsParent;
    Random random{0}, random2{0}, random3{0}, random4{0};  // reseeded at every run start

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnCloned(const CloneMap& m) override;

    void SpawnRand();
    void SpawnRandom();
    void Finishrand(int rdmf);
    bool checker(int f, int tooMuch);
    void checkTheCamera();

    // Draws rdmveh for a spawn point of the category (0 small, 1 big) outside the ring and
    // stores it in the ring; false (logged) when the pool has nothing for the category.
    bool chooseVehicle(int category);
    int& ringPlace(int place);  // 1..5
    // Vehicle `index` is heavy, as its template says; false without a template.
    bool heavyVehicle(int index) const;

  private:
    void spawnOne();
    GameObject* createVehicle(const GameObject& spawnPoint);

    bool lastSpawnFilling_ = false;  // the last spawn went through SpawnRand
    // Which slot's vehicle started at entry j of each category's list, and back.
    std::vector<int> slotAtStart_[2];
    std::vector<std::pair<int, int>> startOfSlot_;
};

}  // namespace tv
