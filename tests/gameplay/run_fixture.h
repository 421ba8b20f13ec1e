#pragma once
// A run on the test level, stepped one physics step per frame (dt 0.02), with helpers that
// move the driven vehicle the way a player would end up: into the finish, into a hazard.
#include <gtest/gtest.h>

#include <functional>

#include "../test_support.h"
#include "content/test_level.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/android_bridge.h"
#include "platform/camera_rig.h"
#include "platform/game_service.h"
#include "platform/physics.h"
#include "services/GPGAchievmentsAndLeaderBoards.h"
#include "shell/CameraMonitor.h"
#include "shell/GameMonitor.h"
#include "vehicles/CarEvents.h"
#include "vehicles/TrackerShadow.h"
#include "vehicles/finishIndicator.h"

namespace tvtest {

constexpr float kStep = 0.02f;

// Box vehicles without a drive: a test sets their speed to the exact km/h it needs.
inline tv::TestLevelOptions boxVehicles() {
    tv::TestLevelOptions o;
    o.boxVehicles = true;
    return o;
}

struct RunWorld : World {
    tv::TestLevel L;
    tv::android::Runtime* android = nullptr;
    tv::gs::LocalGameService* service = nullptr;

    explicit RunWorld(tv::TestLevelOptions o = {}, std::uint32_t clock = 1000) : World(clock) {
        android = &tv::android::install(*scene);
        tv::gs::LocalGameService::Options so;
        so.signedInAtStart = true;
        service = tv::gs::installLocalGameService(*scene, so);
        tv::gs::GameServices::Activate(*scene);
        L = tv::buildTestLevel(*scene, o);
    }
    void step(int n = 1) { frames(n, kStep); }
    void seconds(float s) { step(static_cast<int>(s / kStep + 0.5f)); }

    tv::VehsMonitor& run() { return *L.run; }
    tv::spawner& sp() { return *L.spawn; }
    tv::GameObject* veh() { return L.run->currentActveh.get(); }
    tv::Rigidbody* body() { return veh() ? veh()->GetComponent<tv::Rigidbody>() : nullptr; }
    tv::CarEvents* events() { return L.run->currentCarEvents.get(); }

    // Starts the run and steps until the first trip is counting down.
    void start() {
        L.startRun();
        stepUntil([&] { return run().startCountDown; });
    }

    // Steps until cond holds (at most `limit` frames); fails the test otherwise.
    void stepUntil(const std::function<bool()>& cond, int limit = 600) {
        for (int i = 0; i < limit && !cond(); ++i) step();
        ASSERT_TRUE(cond()) << "condition not reached in " << limit << " frames";
    }

    // Puts the driven vehicle into the finish column, above anything parked there, and steps
    // until the next trip has started.
    void finishTrip() {
        const int before = run().lateVehConter;
        tv::GameObject* old = veh();
        ASSERT_NE(old, nullptr);
        const tv::Vec3 at = L.finishLight->transform().position();
        body()->setPosition(at + tv::Vec3(0, 6 + 4.0f * static_cast<float>(before), 0));
        body()->setVelocity(tv::Vec3(0));
        stepUntil([&] {
            return run().lateVehConter == before + 1 && veh() != old && run().startCountDown;
        });
        if (::testing::Test::HasFatalFailure())
            ADD_FAILURE() << "finishing trip " << before + 1 << ": lose " << run().lose
                          << ", timer " << run().timer << ", crashes " << pref("crashDeaths");
    }

    // A static obstacle with a tag, for crashes and close calls.
    tv::GameObject* obstacle(const char* tag, tv::Vec3 pos, tv::Vec3 size, bool trigger) {
        tv::GameObject* go = scene->CreateGameObject(std::string("test ") + tag);
        go->setTag(tag);
        go->transform().setPosition(pos);
        auto* c = go->AddComponent<tv::BoxCollider>();
        c->setSize(size);
        c->setIsTrigger(trigger);
        return go;
    }

    int pref(const char* key) { return platform.prefs.GetInt(key); }
    int serviceCalls(tv::gs::LocalGameService::Call::Kind kind) {
        int n = 0;
        for (auto& c : service->calls())
            if (c.kind == kind) ++n;
        return n;
    }
};

}  // namespace tvtest
