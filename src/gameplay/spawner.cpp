/*
 * Provides the vehicle and the finish for each trip of a run. Awake takes the level's templates
 * and point tables, OnEnable turns them into shuffled lists and counters, and from then on Update
 * answers the `spawn` flag by calling spawnOne. That goes through SpawnRand until every slot of
 * the run has had a vehicle, and through SpawnRandom afterwards. Both leave the new vehicle in
 * `actiVeh` and its slot in the run controller's `count`, which the finish draw, the indicator and
 * the camera steps after them rely on, so that order has to stay.
 */
#include "gameplay/spawner.h"

#include <algorithm>
#include <string>

#include "gameplay/MyExtensions.h"
#include "gameplay/VehsMonitor.h"
#include "platform/assert.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "vehicles/CarEvents.h"
#include "vehicles/TrackerShadow.h"
#include "vehicles/finishIndicator.h"

namespace tv {

namespace {

// The pool comes from the save file or the cloud copy: keep the indexes that have a template,
// in order, and a divider that counts the small ones among them, so no draw can miss. A heavy
// vehicle never stands at a small spawn point: one found among the first `divider` entries (a
// pool grown by an earlier release) moves behind them and serves the big points only. With no
// small vehicle there, the small points take the pool's small vehicles, or every small
// template; a pool with no usable index falls back to every template, small ones first.
void takeUsablePool(const std::vector<int>& pool, int divider,
                    const std::vector<Ref<GameObject>>& templates, const spawner& sp,
                    std::vector<int>& out, int& outDivider) {
    auto heavy = [&sp](int v) { return sp.heavyVehicle(v); };
    auto usable = [&](int v) {
        return v >= 0 && v < static_cast<int>(templates.size()) &&
               templates[static_cast<std::size_t>(v)];
    };
    const int size = static_cast<int>(pool.size());
    // A divider outside the pool is cut to it: 9 for a pool of 6 entries gives 6, and a negative
    // one gives 0. The later test `divider != smallPart` then reports the cut.
    const int smallPart = std::clamp(divider, 0, size);
    out.clear();
    outDivider = 0;
    std::vector<int> displaced;  // heavy vehicles found in the small part
    std::string dropped;
    int droppedCount = 0;
    auto take = [&](int k) {
        const int v = pool[static_cast<std::size_t>(k)];
        if (usable(v)) return true;
        // Only the first five bad indexes are spelled out, so a badly damaged pool can't flood the
        // log; the count still covers them all.
        if (++droppedCount <= 5) dropped += (dropped.empty() ? "" : ", ") + std::to_string(v);
        return false;
    };
    for (int k = 0; k < smallPart; ++k) {
        if (!take(k)) continue;
        const int v = pool[static_cast<std::size_t>(k)];
        if (heavy(v)) {
            displaced.push_back(v);
        } else {
            out.push_back(v);
            ++outDivider;
        }
    }
    // Displaced heavy vehicles go in after the last small one and before the rest. With pool {2,
    // 7, 3, 9}, divider 3 and 7 and 9 heavy, the result is {2, 3, 7, 9} with divider 2.
    out.insert(out.end(), displaced.begin(), displaced.end());
    for (int k = smallPart; k < size; ++k)
        if (take(k)) out.push_back(pool[static_cast<std::size_t>(k)]);
    if (droppedCount > 0 || divider != smallPart) {
        std::string what;
        if (droppedCount > 0)
            what = std::to_string(droppedCount) + " of " + std::to_string(size) +
                   " indexes have no template: " + dropped + (droppedCount > 5 ? ", ..." : "");
        if (divider != smallPart)
            what += (what.empty() ? "" : "; ") + std::string("divider ") + std::to_string(divider) +
                    " for " + std::to_string(size) + " entries";
        Log::error("spawner: unusable vehicle pool (" + what + "); the run draws from " +
                   std::to_string(out.size()) + " vehicles, " + std::to_string(outDivider) +
                   " of them small");
    }
    if (!displaced.empty())
        Log::warning("spawner: " + std::to_string(displaced.size()) + " heavy vehicles among the " +
                     std::to_string(smallPart) +
                     " small entries of the pool; they go to big spawn points only");
    // Small vehicles may still sit behind the divider. Pool {7, 9, 2} with divider 0 and only 2
    // small becomes {2, 7, 9} with divider 1; the stable partition keeps the order within each
    // group.
    if (outDivider == 0 && !out.empty()) {
        auto firstHeavy =
            std::stable_partition(out.begin(), out.end(), [&](int v) { return !heavy(v); });
        outDivider = static_cast<int>(firstHeavy - out.begin());
    }
    if (out.empty()) {
        // Two passes keep the rule that the first `outDivider` entries are small: the divider is
        // read between them, before a heavy template is added.
        for (int v = 0; v < static_cast<int>(templates.size()); ++v)
            if (usable(v) && !heavy(v)) out.push_back(v);
        outDivider = static_cast<int>(out.size());
        for (int v = 0; v < static_cast<int>(templates.size()); ++v)
            if (usable(v) && heavy(v)) out.push_back(v);
        Log::error("spawner: no vehicle of the pool exists; the run draws from every template");
    }
}

}  // namespace

void spawner::Awake() {
    lastrdmveh = lastrdmveh2 = lastrdmveh3 = lastrdmveh4 = lastrdmveh5 = -1;
    ex = 1;
    if (auto* gm = gameMonitor.get();
        TV_ASSERT(gm, "spawner: no shell to take the templates and point tables from")) {
        RunShell::LevelTables t = gm->takeLevelTables();
        vehicles = std::move(t.vehicles);
        totalSpawners = std::move(t.spawnPoints);
        totalFinishers = std::move(t.finishPoints);
    }
}

// Rebuilds all the state of a run from the tables taken in Awake, so that must have run first.
// Sizes matter here: slot arrays have `spawnum` entries, while the start arrays match the lengths
// of the two spawner lists.
void spawner::OnEnable() {
    RunShell* gm = gameMonitor.get();
    VehsMonitor* vm = vehsmonitor.get();
    if (!TV_ASSERT(gm && vm, "spawner: no shell or run controller; the run has no vehicles")) {
        spawnum = 0;
        return;
    }
    spawnum = gm->spawnCount();
    takeUsablePool(gm->vehiclePool(), gm->poolDivider(), vehicles, *this, rdmvehPool,
                   deviderSmallBig);

    // Both containers are found by child position alone: the first child holds the spawn points
    // and the second the finish points. Reordering them in the scene would swap the two.
    Transform* spawnBox = transform().childCount() > 0 ? transform().GetChild(0) : nullptr;
    Transform* finishBox = transform().childCount() > 1 ? transform().GetChild(1) : nullptr;
    const int spawnPoints = spawnBox ? spawnBox->childCount() : 0;
    const int finishPoints = finishBox ? finishBox->childCount() : 0;
    // The shell only offers counts the level can serve; anything else is cut to what exists.
    const int servable = std::min(spawnPoints, static_cast<int>(totalSpawners.size()));
    if (spawnum > servable || spawnum < 0) {
        Log::error("spawner: spawn count " + std::to_string(spawnum) + " cut to " +
                   std::to_string(std::max(servable, 0)) + ", all the level can serve");
        // The count sizes the slot arrays and bounds the loop over `totalSpawners` below, so it
        // must not exceed the table. A count of 40 where 30 can be served becomes 30.
        spawnum = std::clamp(spawnum, 0, std::max(servable, 0));
    }

    GameObject* parent = scene().CreateGameObject("Vehicles Parent", &transform());
    vehsParent = parent;

    vm->allVehs.assign(static_cast<std::size_t>(spawnum), Ref<TrackerShadow>());

    // Shuffling comes before the first `spawnum` and `fininum` entries are taken, which makes each
    // run use a random subset of the level's points.
    MyExtensions::ShuffleArray(totalSpawners);
    MyExtensions::ShuffleArray(totalFinishers);

    smallSpawners.clear();
    bigSpawners.clear();
    spawnCounter = 0;
    rdms = 0;
    // Two finishes for every five vehicles, rounded down: 20 vehicles give 8 finishes. The table's
    // size then limits it.
    fininum = static_cast<int>(static_cast<double>(spawnum) / 2.5);
    fininum = std::min(fininum, static_cast<int>(totalFinishers.size()));

    finishers.clear();
    vehsFinishers.assign(static_cast<std::size_t>(spawnum), -1);

    for (int j = 0; j < spawnum; ++j) {
        const int k = totalSpawners[static_cast<std::size_t>(j)];
        if (!TV_ASSERT(k >= 0 && k < spawnPoints,
                       "spawner: spawn point " + std::to_string(k) + " does not exist"))
            continue;
        GameObject* point = &spawnBox->GetChild(k)->gameObject();
        // The point's index in the container decides its size: 73 is the last small point, 74 the
        // first big one.
        if (k < kSmallSpawnPoints)
            smallSpawners.emplace_back(point);
        else
            bigSpawners.emplace_back(point);
    }
    MyExtensions::Shuffle(smallSpawners);
    // `maxSmall` counts the points still unused and `maxmaxSmall` keeps the full number, so the
    // next entry to use is their difference. The big pair works alike.
    maxSmall = maxmaxSmall = static_cast<int>(smallSpawners.size());
    MyExtensions::Shuffle(bigSpawners);
    maxBig = maxmaxBig = static_cast<int>(bigSpawners.size());
    // SpawnRand fills these tables while the slots fill up, and SpawnRandom reads them to learn
    // which vehicle belongs to which start.
    slotAtStart_[0].assign(smallSpawners.size(), 0);
    slotAtStart_[1].assign(bigSpawners.size(), 0);
    startOfSlot_.assign(static_cast<std::size_t>(spawnum), {0, 0});

    for (int i = 0; i < fininum; ++i) {
        const int k = totalFinishers[static_cast<std::size_t>(i)];
        if (!TV_ASSERT(k >= 0 && k < finishPoints,
                       "spawner: finish point " + std::to_string(k) + " does not exist"))
            continue;
        finishers.emplace_back(&finishBox->GetChild(k)->gameObject());
    }
    // Points that failed the check are left out, so the count is taken again from the list; draws
    // below `fininum` index `finishers` directly.
    fininum = static_cast<int>(finishers.size());

    gm->runStarting(parent);

    lastrdmveh = lastrdmveh2 = lastrdmveh3 = lastrdmveh4 = lastrdmveh5 = -1;
    ex = 1;
    lastSpawnFilling_ = false;

    // One generator each for the category, the finish, the vehicle and the recycled start, in that
    // order, so extra draws of one kind don't shift the others.
    random = Random();
    random2 = Random();
    random3 = Random();
    random4 = Random();
}

// `spawn` is a request that lasts one frame. It is cleared even when spawnOne gives up, so a
// failed spawn isn't tried again each frame.
void spawner::Update() {
    if (spawn) {
        spawnOne();
        spawn = false;
    }
    if (auto* cam = cameraMonitor.get(); cam && cam->takeModeChange()) checkTheCamera();
}

// Runs one trip's setup: retires or destroys the previous vehicle, creates the next, gives it a
// finish, and hands it to the run controller. `activate` is set last, so an early return never
// starts a trip without a vehicle.
void spawner::spawnOne() {
    VehsMonitor* vm = vehsmonitor.get();
    if (!vm || spawnum <= 0 || fininum <= 0) {
        Log::error("spawner: nothing to spawn from; spawn skipped");
        return;
    }
    const bool replay = vm->repeat;

    if (GameObject* prev = actiVeh.get()) {
        if (replay) {
            scene().Destroy(prev);
            // The slot gives up its finish, so the abandoned trip isn't counted as a user of it
            // when the replay draws one.
            if (vm->count >= 0 && vm->count < spawnum)
                vehsFinishers[static_cast<std::size_t>(vm->count)] = -1;
        } else {
            // The finished vehicle stays in the streets and only replays from now on.
            Transform& t = prev->transform();
            // Parts are removed by position: the vehicle's last child, then the first grandchild
            // under its second child. Template hierarchies have to keep that order; the count
            // checks only cover missing children.
            if (t.childCount() > 0) scene().Destroy(&t.GetChild(t.childCount() - 1)->gameObject());
            if (t.childCount() > 1 && t.GetChild(1)->childCount() > 0)
                scene().Destroy(&t.GetChild(1)->GetChild(0)->gameObject());
            // A kinematic body no longer reacts to forces or impacts, so physics can't push the
            // vehicle off its replayed path.
            if (auto* rb = prev->GetComponent<Rigidbody>()) rb->setIsKinematic(true);
        }
    }

    // The lost last trip of the filling phase is replayed like any filling trip: same slot,
    // same spawn point, and no other vehicle goes.
    if (spawnCounter < spawnum || (replay && lastSpawnFilling_)) {
        SpawnRand();
        if (!actiVeh) return;
        // `spawnCounter` is still the slot just filled, so the store comes before the increment.
        // Replaying the last of 10 slots, SpawnRand lowers the counter from 10 to 9, slot 9 is
        // stored and the counter returns to 10.
        vm->allVehs[static_cast<std::size_t>(spawnCounter)] =
            actiVeh->GetComponent<TrackerShadow>();
        spawnCounter += 1;
        lastSpawnFilling_ = true;
    } else {
        SpawnRandom();
        if (!actiVeh) return;
        lastSpawnFilling_ = false;
    }
    GameObject* veh = actiVeh.get();
    TV_ASSERT(vm->allVehs[static_cast<std::size_t>(vm->count)],
              "spawner: vehicle template without a path recorder");

    if (auto* cam = cameraMonitor.get()) cam->CameraUpdate(rdmveh, veh, heavyVehicle(rdmveh));

    // This is only the first candidate; Finishrand may replace it, so `rdmf` need not be the
    // finish in use.
    rdmf = random2.Range(0, fininum);
    Finishrand(rdmf);

    if (auto* fi = finInd.get()) {
        fi->transform().SetParent(&veh->transform(), true);
        fi->transform().SetSiblingIndex(3);
        fi->target = specficfinisher;
    }
    // Offsets are local to the vehicle and depend on its size, so they are set again once the
    // indicator has its new parent.
    checkTheCamera();

    // Straight-line distance from start to finish, not the length of the road; it needs the finish
    // chosen above.
    vm->tripDistance =
        glm::distance(veh->transform().position(), specficfinisher->transform().position());
    vm->currentActveh = veh;
    vm->activate = true;
}

bool spawner::heavyVehicle(int index) const {
    const GameObject* tpl = index >= 0 && index < static_cast<int>(vehicles.size())
                                ? vehicles[static_cast<std::size_t>(index)].get()
                                : nullptr;
    // A missing template or a template without CarEvents counts as not heavy, so callers that must
    // tell the two apart check the template themselves.
    const CarEvents* ev = tpl ? tpl->GetComponent<CarEvents>() : nullptr;
    return ev && ev->heavy;
}

// Returns a reference so that chooseVehicle can both read and write a place. Any number outside 1
// to 4 lands on the fifth place.
int& spawner::ringPlace(int place) {
    switch (place) {
        case 1:
            return lastrdmveh;
        case 2:
            return lastrdmveh2;
        case 3:
            return lastrdmveh3;
        case 4:
            return lastrdmveh4;
        default:
            return lastrdmveh5;
    }
}

bool spawner::chooseVehicle(int category) {
    const int poolSize = static_cast<int>(rdmvehPool.size());
    if (category == 0 && deviderSmallBig == 0) {
        // Only when no big point is left: a pool without small vehicles fills a small point
        // with a small template rather than a heavy vehicle.
        std::vector<int> small;
        for (int v = 0; v < static_cast<int>(vehicles.size()); ++v)
            if (vehicles[static_cast<std::size_t>(v)] && !heavyVehicle(v)) small.push_back(v);
        if (!small.empty()) {
            Log::error("spawner: a small spawn point with no small vehicle in the pool");
            // This draw goes straight to the templates: it is neither checked against the ring nor
            // stored in it.
            rdmveh =
                small[static_cast<std::size_t>(random3.Range(0, static_cast<int>(small.size())))];
            return true;
        }
    }
    // Small points draw from the entries before the divider, big points from the whole pool. For
    // {2, 3, 7, 9} with divider 2, a small point can get 2 or 3 and a big point any of the four.
    const int range =
        category == 0 && deviderSmallBig > 0 ? std::min(deviderSmallBig, poolSize) : poolSize;
    if (range <= 0) {
        Log::error("spawner: no vehicle in the pool for this spawn point");
        return false;
    }
    auto inRing = [this](int v) {
        for (int p = 1; p <= 5; ++p)
            if (ringPlace(p) != -1 && ringPlace(p) == v) return true;
        return false;
    };
    auto draw = [&] { rdmveh = rdmvehPool[static_cast<std::size_t>(random3.Range(0, range))]; };

    bool empty = true;
    for (int p = 1; p <= 5; ++p) empty = empty && ringPlace(p) == -1;
    // With an empty ring nothing can be a repeat, so the first vehicle of a run is taken without a
    // check.
    if (empty) {
        draw();
        lastrdmveh = rdmveh;
        return true;
    }

    // A pool from a damaged save may hold too few vehicles to leave the ring: take a repeat
    // rather than draw for ever.
    bool anyOutside = false;
    for (int i = 0; i < range && !anyOutside; ++i)
        anyOutside = !inRing(rdmvehPool[static_cast<std::size_t>(i)]);
    // The loop starts from the vehicle of the previous draw, which is in the ring once stored
    // there, and so it draws at least once. It can end because some entry within `range` lies
    // outside the ring.
    if (anyOutside) {
        while (inRing(rdmveh)) draw();
    } else {
        Log::warning("spawner: every vehicle of the pool was among the last five; repeating one");
        draw();
    }

    for (int p = 1; p <= 5; ++p) {
        if (ringPlace(p) == -1) {
            ringPlace(p) = rdmveh;
            return true;
        }
    }
    // With all places taken, `ex` walks round them and overwrites the oldest. After 4, 8, 1, 6, 2
    // the sixth vehicle replaces 4 in place 1, and `ex` moves on to 2.
    ringPlace(ex) = rdmveh;
    ex = ex == 5 ? 1 : ex + 1;
    return true;
}

GameObject* spawner::createVehicle(const GameObject& spawnPoint) {
    // Cleared first, so that a null `actiVeh` tells spawnOne the creation failed instead of
    // leaving it with the previous vehicle.
    actiVeh = nullptr;
    const GameObject* tpl = (rdmveh >= 0 && rdmveh < static_cast<int>(vehicles.size()))
                                ? vehicles[static_cast<std::size_t>(rdmveh)].get()
                                : nullptr;
    if (!tpl) {
        Log::error("spawner: no template for vehicle " + std::to_string(rdmveh));
        return nullptr;
    }
    GameObject* veh = scene().Instantiate(*tpl, spawnPoint.transform().position(),
                                          spawnPoint.transform().rotation(),
                                          vehsParent ? &vehsParent->transform() : &transform());
    actiVeh = veh;
    return veh;
}

// Fills the next free slot from the next unused point of a category. On a replay it goes back one
// slot and one point, keeping `rd`, but draws a new vehicle.
void spawner::SpawnRand() {
    VehsMonitor& vm = *vehsmonitor;
    const bool replay = vm.repeat;
    actiVeh = nullptr;
    if (replay) {
        spawnCounter -= 1;
    } else {
        rd = random.Range(0, 2);
        // Big points are tested first, so a small point without small vehicles in the pool is used
        // only when no big one is left.
        if (maxBig == 0)
            rd = 0;
        else if (maxSmall == 0 || deviderSmallBig == 0)
            rd = 1;
    }
    if (!chooseVehicle(rd)) return;

    auto& list = rd == 0 ? smallSpawners : bigSpawners;
    int& max = rd == 0 ? maxSmall : maxBig;
    const int maxmax = rd == 0 ? maxmaxSmall : maxmaxBig;
    // Giving the point back makes the index land on the same entry. With 8 small points and 5
    // left, `max` becomes 6 and the index 8 - 6 = 2, the third entry again.
    if (replay) max += 1;
    const int idx = maxmax - max;
    GameObject* point = (idx >= 0 && idx < static_cast<int>(list.size()))
                            ? list[static_cast<std::size_t>(idx)].get()
                            : nullptr;
    if (!point) {
        Log::error("spawner: no spawn point left in the category; spawn skipped");
        if (replay) max -= 1;
        return;
    }
    createVehicle(*point);
    max -= 1;
    vm.count = spawnCounter;
    // The link is recorded both ways: from start to slot, to find whom to replace, and from slot
    // to start, to replay a lost trip.
    slotAtStart_[rd][static_cast<std::size_t>(idx)] = spawnCounter;
    startOfSlot_[static_cast<std::size_t>(spawnCounter)] = {rd, idx};
}

// Recycles slots once all are filled: a new vehicle takes over a random start and the slot of
// whichever vehicle began there. A replay keeps the current slot and start instead.
void spawner::SpawnRandom() {
    VehsMonitor& vm = *vehsmonitor;
    const bool replay = vm.repeat;
    actiVeh = nullptr;
    const int c = random.Range(0, 2);
    int category = maxmaxSmall == 0 || (deviderSmallBig == 0 && maxmaxBig > 0) ? 1
                   : maxmaxBig == 0                                            ? 0
                                                                               : c;
    int slot = vm.count;
    if (replay) {
        // The lost vehicle's own start, in its slot: any other point is another vehicle's.
        const auto& at = startOfSlot_[static_cast<std::size_t>(slot)];
        category = at.first;
        rdms = at.second;
    }
    // Chosen before anything is destroyed, so a pool with nothing to offer leaves the old vehicle
    // in place.
    if (!chooseVehicle(category)) return;

    auto& list = category == 0 ? smallSpawners : bigSpawners;
    if (!replay) {
        rdms = random4.Range(0, category == 0 ? maxmaxSmall : maxmaxBig);
        // Replace the vehicle that started at the drawn point, so the new one never appears
        // inside a vehicle waiting at its start.
        slot = slotAtStart_[category][static_cast<std::size_t>(rdms)];
        if (auto* old = vm.allVehs[static_cast<std::size_t>(slot)].get())
            scene().Destroy(&old->gameObject());
    }
    GameObject* veh = createVehicle(*list[static_cast<std::size_t>(rdms)]);
    if (!veh) return;
    // The new vehicle inherits both the slot and its start, so the tables between them stay valid
    // without being rewritten.
    vm.count = slot;
    vm.allVehs[static_cast<std::size_t>(slot)] = veh->GetComponent<TrackerShadow>();
}

// Tries candidates until checker accepts one, then records it for the slot and moves the finish
// markers there. The slot comes from `count`, so the vehicle must have been spawned already.
void spawner::Finishrand(int f) {
    int candidate = f;
    int tries = 0;
    while (!checker(candidate, tries)) {
        candidate = random2.Range(0, fininum);
        tries += 1;
    }
    VehsMonitor& vm = *vehsmonitor;
    if (vm.count >= 0 && vm.count < spawnum)
        vehsFinishers[static_cast<std::size_t>(vm.count)] = candidate;
    specficfinisher = finishers[static_cast<std::size_t>(candidate)];

    const Vec3 at = specficfinisher->transform().position();
    if (auto* light = finishLight.get()) {
        light->transform().setPosition(at);
        if (!light->activeSelf()) light->SetActive(true);
    }
    if (auto* loc = finishLocator.get())
        loc->transform().setPosition(at + Vec3(0, kLocatorHeight, 0));
}

bool spawner::checker(int f, int tooMuch) {
    // Bounds the search: with 8 finishes, eight candidates are tested and the ninth is accepted
    // whatever its distance or use. A level with no suitable finish therefore still gets one.
    if (tooMuch >= fininum) return true;
    const float d = glm::distance(finishers[static_cast<std::size_t>(f)]->transform().position(),
                                  actiVeh->transform().position());
    int uses = 0;
    for (int i = 0; i < fininum && i < static_cast<int>(vehsFinishers.size()); ++i)
        if (vehsFinishers[static_cast<std::size_t>(i)] == f) ++uses;
    if (uses >= kMaxShareOfFinish) return false;
    return d >= kMinFinishDistance;
}

void spawner::checkTheCamera() {
    auto* fi = finInd.get();
    if (!fi) return;
    // Without a camera the third-person layout is used.
    const bool rpg = cameraMonitor ? cameraMonitor->thirdPerson() : true;
    const bool heavy = heavyVehicle(rdmveh);
    Vec3 indicator{0}, arrow{0};
    // Straight over the vehicle, turning in place: swung out towards a finish behind, the
    // arrow would sit right in front of the third-person camera.
    if (rpg) {
        indicator = heavy ? Vec3(0, 0, 0) : Vec3(0, 0, -1);
        arrow = heavy ? kArrowHeavy : kArrowSmall;
    } else {
        arrow = heavy ? kArrowHeavyTopDown : kArrowSmallTopDown;
    }
    // The vehicle's size and the view both change the offsets, hence the calls after a spawn and
    // after a mode change. In top-down view the indicator sits at the vehicle's origin and only
    // the arrow is raised.
    fi->transform().setLocalPosition(indicator);
    if (auto* a = fi->arrow.get()) a->transform().setLocalPosition(arrow);
}

// Each Ref member except the vehicle templates goes through the clone map; a new handle to a scene
// object needs its own line here.
void spawner::OnCloned(const CloneMap& m) {
    m.fix(actiVeh);
    m.fix(smallSpawners);
    m.fix(bigSpawners);
    m.fix(finishers);
    m.fix(specficfinisher);
    m.fix(finishLight);
    m.fix(finishLocator);
    m.fix(finInd);
    m.fix(gameMonitor);
    m.fix(vehsmonitor);
    m.fix(cameraMonitor);
    m.fix(vehsParent);
}

}  // namespace tv
