// The track scene over the real game: its lookups, the failed-drift indicator
// with its rewind, the world update's order and passes, race positions, the
// AI nitro permission and the race reset; the car entities and traffic are
// model-less probes whose calls are counted or logged, the dynamics and splines real.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "world/RaceWorld.h"
#include "Network/Comms.h"
#include "Network/MpManager.h"
#include "WorldTestSupport.h"
#include "ai/SplineManager.h"
#include "ai/SplineTestScene.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "data/TrackList.h"
#include "application/services/ServiceLog.h"
#include "cars/TrafficCar.h"
#include "qan/QanEngine.h"
#include "render/RaceSceneManager.h"
#include "render/RoadProjectedSceneNode.h"
#include "sound/EngineSound.h"
#include "sound/SoundManager.h"
#include "application/StateManager.h"
#include "states/GameState.h"
#include "states/ScreenTable.h"
#include "states/States.h"
#include "support/BdaeWriter.h"
#include "support/GameDataWriters.h"
#include "support/SampleSounds.h"
#include "support/scene/BoxSegmentMesh.h"
#include "support/video/TableShaderRenderers.h"
#include "support/ZipWriter.h"
#include "world/AnimationEvents.h"
#include "world/SceneUtils.h"
#include "world/SlowMotion.h"
#include "world/RewindManager.h"
#include "world/TrackScene.h"
#include "zorvex/IDevice.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/scene/ITimelineController.h"
#include "world/RaceWorld.h"
#include "platform/Platform.h"

using namespace worldtest;

namespace {

// A track scene whose protected fields the tests set.
class ProbeTrack : public TrackScene {
public:
    ProbeTrack(int track, bool reverse) : TrackScene(track, reverse) {}
    using GameScene::m_bFrozen;
    using GameScene::m_nUpdateDivisor;
    using RewindEntity::m_kind;
    using TrackScene::m_pFailedDrift;
    using TrackScene::m_pFailedDriftAnim;
    using TrackScene::m_nFailedDriftTime;
};

// A state that only names itself, to make a screen id current.
struct StandInScreenState : GameState {
    const char* GetName() const override { return "GS_Probe"; }
    void Enter() override {}
    void Exit(bool) override {}
};

// The world's per-frame calls on a car, counted (and written to the service
// log as "name.call" while it records); a car with contacts left touches
// whatever it is tested with.
struct CallProbe {
    virtual ~CallProbe() = default;
    // The counter goes up on every call, but the log entry is written only while the service log
    // records. Counts therefore cover the whole life of the probe, and the log just the stretch a
    // test switched on.
    void Count(int& counter, const char* call) {
        ++counter;
        if (services::IsLogging()) services::Log(m_logName + "." + call);
    }
    std::string m_logName = "car";
    // Starts at -1 so that an update with 0 ms can be told from no update at all.
    int m_lastUpdateDt = -1;
    int m_updateCount = 0;
    int m_trackUpdateCount = 0;
    int m_sceneNodeUpdateCount = 0;
    int m_syncCount = 0;
    int m_carResetCount = 0;
    int m_postStepCount = 0;
    // How many more contact tests with this car report a hit. A hit takes one from each car of the
    // pair that still has any left.
    int m_contactsLeft = 0;
    // Raised for both cars of a pair, whichever of the two was asked, so the sum over the cars is
    // twice the number of pair tests between probes.
    int m_contactTests = 0;
};

// A car of either kind with the world's calls counted around its own.
template <class Base>
class Probe : public Base, public CallProbe {
public:
    using Base::Base;
    // Each override notes the call before it forwards to the real car, so the log shows the order
    // in which the world made the calls, not the order in which they ended.
    void Update(int dtMs) override {
        m_lastUpdateDt = dtMs;
        Count(m_updateCount, "Update");
        Base::Update(dtMs);
    }
    void UpdateTrackPosition(int dtMs) override {
        Count(m_trackUpdateCount, "UpdateTrackPosition");
        Base::UpdateTrackPosition(dtMs);
    }
    void UpdateSceneNode(int dtMs) override {
        Count(m_sceneNodeUpdateCount, "UpdateSceneNode");
        Base::UpdateSceneNode(dtMs);
    }
    void ResetTrackState() override {
        Count(m_carResetCount, "ResetTrackState");
        Base::ResetTrackState();
    }
    void SyncCollisionBody(int dtMs) override {
        Count(m_syncCount, "SyncCollisionBody");
        Base::SyncCollisionBody(dtMs);
    }
    // Counted but not logged: the expected logs hold no entry for this call, and tests check it
    // through m_postStepCount.
    void UpdateCrashState(int dtMs) override {
        ++m_postStepCount;
        Base::UpdateCrashState(dtMs);
    }
    // A scripted contact wins over the real geometry: while either car has contacts left the pair
    // touches, wherever the cars stand. With none left on either side the real test decides.
    bool TestCarContact(CarPhysics* other) override {
        // A cast across the class tree: CallProbe is a base beside the car, not above or below
        // CarPhysics. The result is null for a car that is no probe, so every use of it is
        // guarded.
        auto* them = dynamic_cast<CallProbe*>(other);
        ++m_contactTests;
        // The other car's own override is not run for this pair, so its count has to be raised
        // from here.
        if (them) ++them->m_contactTests;
        if (m_contactsLeft > 0 || (them && them->m_contactsLeft > 0)) {
            if (m_contactsLeft > 0) --m_contactsLeft;
            if (them && them->m_contactsLeft > 0) --them->m_contactsLeft;
            return true;
        }
        return Base::TestCarContact(other);
    }
};

// A racer without model data, driven as the local player's car.
class ProbeRacer : public Probe<RaceCar> {
public:
    explicit ProbeRacer(int id) : Probe<RaceCar>(-1, RaceCarSetup(), 0, nullptr, id, Car::kNobody) {
        // Every probe racer starts as player-driven, not just the first. Tests that want a
        // computer-driven car change the type afterwards.
        m_controllerType = Car::kPlayer;
    }
};

// An active traffic car without a model.
class ProbeTraffic : public Probe<TrafficCar> {
public:
    ProbeTraffic() : Probe<TrafficCar>(-1, nullptr, 0, Car::kAI) { SetVisible(true); }
};

// An empty node whose active flag the tests read.
class FlagNode : public zorvex::scene::CEmptySceneNode {
public:
    bool IsActive() const { return (Flags & zorvex::scene::ESNF_ACTIVE) != 0; }
};

// Shared fixture. It holds one scene through a raw pointer, which TearDown deletes. Make
// overwrites that pointer, so a test that wants a second scene must delete the first one itself.
class TrackSceneTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        ClearStateTables();
        // These two clocks and the service log are global and outlive a test, so each test sets
        // them back before it starts.
        g_raceClockMs = 0;
        g_nNitroPermissionClock = 0;
        services::ClearLog();
    }
    void TearDown() override {
        // Logging goes off first, so that a test which left it on, or stopped early at a failed
        // assertion, does not record the teardown.
        services::SetLogging(false);
        // The scene goes while the kit's game and managers still stand; the base teardown comes
        // last.
        delete scene;
        scene = nullptr;
        // Peek guards the call, so a test that never used splines does not touch the manager here.
        if (SplineManager::Peek()) SplineManager::GetInstance(true);
        // Multiplayer tests may point this at the fixture object itself. Clearing it here covers a
        // test that ended before its own reset, which would otherwise leave the next test a
        // dangling pointer.
        if (MpManager* mp = MpManager::GetInstance()) mp->m_pComms = nullptr;
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    // Builds a scene in which racer i has id i and logs as "ri", so list index, id and log name
    // agree until a test changes them.
    ProbeTrack& Make(int racers, int track = 2) {
        scene = new ProbeTrack(track, false);
        for (int i = 0; i < racers; ++i) {
            auto* car = new ProbeRacer(i);
            car->m_logName = "r" + std::to_string(i);
            scene->AddRacer(car);
        }
        return *scene;
    }
    // The unchecked cast holds only for racers created by Make with an index inside the list. A
    // plain RaceCar added later must be reached through its own reference.
    ProbeRacer& Racer(int i) { return static_cast<ProbeRacer&>(*scene->GetCar(i)); }
    // A traffic car the test owns through the traffic manager.
    ProbeTraffic* AddTraffic(const char* name) {
        auto* car = new ProbeTraffic;
        car->m_logName = name;
        // The car has to be known in both places: the manager runs the traffic's clock and the
        // scene takes the car through its update passes.
        TrafficManager::GetInstance()->AddCar(car);
        scene->AddTrafficCar(car);
        return car;
    }

    ProbeTrack* scene = nullptr;
};

TEST_F(TrackSceneTest, ConstructionSetsTheRaceSceneValueAndTheLoadedTrack) {
    RaceSceneManager* scenes = GetRaceSceneManager();
    ASSERT_NE(scenes, nullptr);
    Make(0, 1);
    EXPECT_FLOAT_EQ(scenes->GetTrackSetting(), 0.7f);
    EXPECT_EQ(g_nLoadedTrack, 1);
    EXPECT_STREQ(LoadedSceneName, "TRACK_SCENE");
    delete scene;
    // TearDown deletes scene as well, so the pointer must be cleared after a deletion by hand.
    scene = nullptr;
    EXPECT_STREQ(LoadedSceneName, kNoLoadedScene);
    Make(0, 7);
    // Track 1 gave 0.7 above, track 7 gives -1, so the value depends on the track number and is
    // set anew by each construction.
    EXPECT_FLOAT_EQ(scenes->GetTrackSetting(), -1.0f);
    EXPECT_EQ(scene->GetSunPosition(), zorvex::core::vector3df(0, 0, 0));
    for (int i = 0; i < TrackScene::kCrashSlotCount; ++i)
        EXPECT_EQ(scene->GetCrashSlot(i), nullptr) << "the load creates slot " << i;
}

TEST_F(TrackSceneTest, RacerLookups) {
    Make(3);
    // Racer 0 gets place 2 and racers 1 and 2 share place 1. The shared place makes the lookup
    // choose between two matches, and no place equals its car's index except racer 1's.
    for (int i = 0; i < 3; ++i) Racer(i).SetRacePosition(i == 0 ? 2 : 1);
    EXPECT_EQ(scene->GetCar(3), nullptr) << "the racer count is outside the list";
    EXPECT_EQ(scene->GetCar(-1), nullptr);
    // GetCarById searches by race position, not by the id given at construction: 2 finds racer 0,
    // whose id is 0.
    EXPECT_EQ(scene->GetCarById(1), &Racer(1)) << "first match in list order";
    EXPECT_EQ(scene->GetCarById(2), &Racer(0));
    EXPECT_EQ(scene->GetCarById(3), nullptr);
    EXPECT_EQ(scene->GetRacerIndex(&Racer(2)), 2);
    // The stranger has the same id as racer 0 but is not in the list, so an index of -1 shows that
    // the search compares the cars themselves.
    ProbeRacer stranger(0);
    EXPECT_EQ(scene->GetRacerIndex(&stranger), -1);
    EXPECT_EQ(scene->GetRacerIndex(nullptr), -1);
    Racer(1).SetRaceOver(true);
    EXPECT_EQ(scene->GetRaceOverCount(), 1);
    // One of the three racers is out of the race, which leaves two active, while the full list
    // still holds three.
    EXPECT_EQ(scene->GetActiveCarCount(), 2);
    EXPECT_EQ(scene->GetAllCars().size(), 3u);
}

TEST_F(TrackSceneTest, SlidingNeedsYawCorrectionOrSlideOutsideTheAirborneStates) {
    // The rows sit on the limits: a drift angle of 5 degrees counts, 4.9 does not, and its sign
    // does not matter; a slide must be above 50, so 50.0 fails and 50.1 passes. Bits 0x800000 and
    // 0x1000000 suppress sliding even at 10 degrees and 80, while 0x400000 does not.
    const struct {
        float yawDegrees;
        float slide;
        std::uint32_t flags;
        bool sliding;
    } cases[] = {
        {4.9f, 50.0f, 0, false}, {5.0f, 0.0f, 0, true},        {-5.0f, 0.0f, 0, true},
        {0.0f, 50.1f, 0, true},  {10.0f, 80.0f, 0x800000, false}, {10.0f, 80.0f, 0x1000000, false},
        {10.0f, 80.0f, 0x400000, true},
    };
    ProbeRacer car(0);
    for (const auto& c : cases) {
        car.SetDriftAngle(c.yawDegrees);
        // The table gives the slide in percent and the car holds a fraction, so 50.1 becomes
        // 0.501.
        car.m_frontSkid = c.slide / 100.0f;
        car.m_stateFlags = c.flags;
        EXPECT_EQ(TrackScene::IsCarSliding(&car), c.sliding) << c.yawDegrees << " " << c.slide << " " << c.flags;
    }
    EXPECT_FALSE(TrackScene::IsCarSliding(nullptr));
}

// ---- failed-drift indicator ----------------------------------------------------------------

class FailedDriftTest : public TrackSceneTest {
protected:
    // Builds what the indicator needs without a full track load: a one-track clip of 1000 ms, a
    // node whose active flag can be read, and a scene registered with the rewind manager.
    void SetUp() override {
        TrackSceneTest::SetUp();
        Make(1);
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "failed_drift.bdae",
                                           testsupport::BdaeBytes(OneTrackAnimationFile({{"show", 0, 1000}}))));
        node = new FlagNode();
        kit.sceneManager().getRootSceneNode()->addChild(node);
        // The root node keeps the child alive after this drop, so the raw pointer stays usable
        // through the test.
        node->drop();
        scene->m_pFailedDrift = node;
        // Hidden to begin with, so that a later active flag comes from the scene's own calls.
        node->setActive(false);
        scene->m_pFailedDriftAnim = LoadEventAnimator(scene->m_pFailedDrift, "failed_drift.bdae");
        ASSERT_NE(scene->m_pFailedDriftAnim, nullptr);
        // Gives the clip's single track a float to write to; the tests look at the timeline and
        // not at this value.
        scene->m_pFailedDriftAnim->bindTrack(0, &value, nullptr);
        timeline = scene->m_pFailedDriftAnim->getTimeController();
        scene->m_kind = RewindEntity::kEventReplay;
        scene->Register();
        rewind = RewindManager::GetInstance();
    }
    void TearDown() override {
        // A rewind still running is ended and the manager emptied before the base teardown deletes
        // the scene, because the manager has that scene registered.
        if (rewind->IsRewinding()) rewind->EndRewind();
        rewind->Reset();
        TrackSceneTest::TearDown();
    }
    bool Shown() const { return node->IsActive(); }
    // The events of the scene in the log.
    std::vector<RewindEvent> Events() const {
        std::vector<RewindEvent> out;
        for (const RewindEvent& ev : rewind->GetEvents())
            if (ev.EntityId() == scene->GetRewindId()) out.push_back(ev);
        return out;
    }

    FlagNode* node = nullptr;
    zorvex::scene::ITimelineController* timeline = nullptr;
    RewindManager* rewind = nullptr;
    float value = 0.0f;
};

TEST_F(FailedDriftTest, ShowPlaysTheClipFasterWithSpeedAndRecordsIt) {
    // The sign of the speed does not count, so -140 km/h plays at 1.5. The rate has both ends: 40
    // km/h gives 1, and 230 and 410 km/h both give 2.
    const struct {
        float kmh;
        float speed;
    } cases[] = {{410.0f, 2.0f}, {40.0f, 1.0f}, {-140.0f, 1.5f}, {230.0f, 2.0f}};
    for (const auto& c : cases) {
        Racer(0).m_speedKmh = c.kmh;
        // Moves the clip away from its start, so that time 0 after the show proves a restart.
        timeline->jumpTo(700);
        scene->ShowFailedDrift(true);
        EXPECT_TRUE(Shown());
        EXPECT_FLOAT_EQ(timeline->getScale(), c.speed) << c.kmh;
        EXPECT_EQ(timeline->getCurrentTime(), 0) << "from the clip's start";
        EXPECT_FALSE(timeline->getLoop());
        scene->ShowFailedDrift(false);
        EXPECT_FALSE(Shown());
    }
    const std::vector<RewindEvent> events = Events();
    // Four cases with one show and one hide each make eight events. The second word tells them
    // apart: 0 for a show, 1 for a hide.
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].words[1], 0);
    EXPECT_EQ(events[1].words[1], 1);
}

TEST_F(FailedDriftTest, RewindingOverAShowHidesItAndReplayingShowsItFromTheStart) {
    scene->ShowFailedDrift(true);
    timeline->jumpTo(600);
    ASSERT_EQ(Events().size(), 1u);
    RewindEventList events;
    // The list takes the addresses of the manager's events, not copies, so it is good only as long
    // as the manager's events stay as they are.
    for (const RewindEvent& ev : rewind->GetEvents()) events.push_back(&ev);

    // Starting a rewind stops the clip's own playback by setting its scale to 0; from here on the
    // rewind steps move the frame.
    scene->OnRewindStart();
    EXPECT_FLOAT_EQ(timeline->getScale(), 0.0f);
    // A positive step goes back in time and a negative one forward.
    scene->OnRewindStep(&events, 100);
    EXPECT_FALSE(Shown()) << "stepping back over the show undoes it";

    scene->OnRewindStep(&events, -100);
    EXPECT_TRUE(Shown()) << "stepping forward over it redoes it";
    EXPECT_EQ(timeline->getCurrentTime(), 0) << "from its first frame";
    EXPECT_FLOAT_EQ(timeline->getScale(), 0.0f);

    // A step without events still moves the clip: 250 ms forward from frame 0 lands on 250.
    scene->OnRewindStep(nullptr, -250);
    EXPECT_EQ(timeline->getCurrentTime(), 250) << "forward steps move the frame on";
    // 250 - 400 would be -150, so the time is held at 0.
    scene->OnRewindStep(nullptr, 400);
    EXPECT_EQ(timeline->getCurrentTime(), 0) << "back steps stop at the first frame";
    scene->OnRewindEnd();
    // The scale returns to the normal rate of 1, and the clip plays by itself again.
    EXPECT_FLOAT_EQ(timeline->getScale(), 1.0f);
}

TEST_F(FailedDriftTest, RewindingOverAHideShowsTheLastFrame) {
    // The hide is recorded although the indicator was already hidden, which gives the rewind an
    // event to undo.
    scene->ShowFailedDrift(false);
    RewindEventList events;
    for (const RewindEvent& ev : rewind->GetEvents()) events.push_back(&ev);
    // A clock that stands still: the restart stamps the indicator's time
    // with the time of day.
    const std::uint64_t now = platform::NowMs() + 123457;
    // The lambda holds the time by value, so the scene's stamp and the test's own reading below
    // come from the same instant.
    platform::SetClock([now] { return now; }, {});
    scene->OnRewindStep(&events, 100);
    const int stamp = scene->m_nFailedDriftTime;
    // Read while the fixed clock is still in place; after the clock is given back the two times
    // could differ.
    const int timeOfDay = GetTimeMs();
    platform::SetClock({}, {});
    EXPECT_EQ(stamp, timeOfDay) << "the restart's time stamp";
    EXPECT_TRUE(Shown());
    // 1000 is the clip's full length. An undone hide continues from the end of the clip, whereas a
    // redone show starts at 0.
    EXPECT_EQ(timeline->getCurrentTime(), 1000) << "undone from its last frame";
    scene->OnRewindStep(&events, -100);
    EXPECT_FALSE(Shown());
}

// ---- world update -----------------------------------------------------------------------------

TEST_F(TrackSceneTest, AFrozenSceneOnlyUpdatesTheRacersLooks) {
    Make(2);
    ProbeTraffic* traffic = AddTraffic("t0");
    // While frozen, racers still get their scene-node pass, but neither their own update nor the
    // post-step, and traffic gets no update.
    scene->m_bFrozen = 1;
    scene->Update(33);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Racer(i).m_sceneNodeUpdateCount, 1);
        EXPECT_EQ(Racer(i).m_updateCount, 0);
        EXPECT_EQ(Racer(i).m_postStepCount, 0);
    }
    EXPECT_EQ(traffic->m_updateCount, 0);
}

TEST_F(TrackSceneTest, TheDivisorSplitsTheCarsTime) {
    Make(1);
    // The division is whole-number: 33 / 2 gives 16. A divisor of 0 hands the cars 0 ms instead of
    // dividing.
    const struct {
        int divisor;
        int carDt;
    } cases[] = {{1, 33}, {2, 16}, {0, 0}};
    for (const auto& c : cases) {
        scene->m_nUpdateDivisor = c.divisor;
        scene->Update(33);
        // In the last case the probe still holds 16 from the case before, so reading 0 shows that
        // the update really ran with no time.
        EXPECT_EQ(Racer(0).m_lastUpdateDt, c.carDt) << c.divisor;
    }
}

TEST_F(TrackSceneTest, WorldUpdateRunsItsPassesInOrder) {
    Make(2);
    // Racer 1 becomes computer-driven so that its driver runs in this update, while racer 0 stays
    // with the player.
    Racer(1).m_controllerType = 1;
    ProbeTraffic* traffic = AddTraffic("t0");
    // In a line along +z at 120 km/h: each car drafts behind the cars after
    // it in the list, within 30 m.
    const float ahead[] = {0.0f, 10.0f};
    for (int i = 0; i < 2; ++i) {
        Racer(i).SetPosition({0, 0, ahead[i]});
        Racer(i).m_speedKmh = 120.0f;
        // A value left from before, so the checks can tell a slipstream that was worked out or
        // cleared from one that was never touched.
        Racer(i).m_slipstream = 0.3f;
    }
    traffic->SetPosition({0, 0, 25});
    traffic->m_speedKmh = 120.0f;
    traffic->m_slipstream = 0.3f;
    // Switched on after the setup, so the log holds the calls of this one world update.
    services::SetLogging(true);
    const int trafficTime = TrafficManager::GetInstance()->GetElapsed();
    scene->UpdateWorld(33, 33);
    EXPECT_EQ(TrafficManager::GetInstance()->GetElapsed(), trafficTime + 33) << "the traffic runs once a frame";
    EXPECT_EQ(Racer(1).GetAIDriver()->selector.sinceStart, 33) << "the opponent's driver runs once a frame";
    EXPECT_EQ(Racer(0).GetAIDriver()->selector.sinceStart, 0) << "the player drives the first car";
    // Each pass finishes with every car before the next one starts: all cars move, then all
    // collision bodies follow, then all track positions, then all scene nodes. Within a pass the
    // racers come before the traffic.
    const std::vector<std::string> expected = {
        "r0.Update",          "r1.Update",          "t0.Update",         "r0.SyncCollisionBody",
        "r1.SyncCollisionBody", "t0.SyncCollisionBody", "r0.UpdateTrackPosition", "r1.UpdateTrackPosition",
        "t0.UpdateTrackPosition", "r0.UpdateSceneNode", "r1.UpdateSceneNode", "t0.UpdateSceneNode"};
    EXPECT_EQ(services::TakeLog(), expected);
    // The post-step does not write to the log, so it is checked by its count.
    EXPECT_EQ(Racer(0).m_postStepCount, 1);
    // With the falloff used for racer 1 below, the car 10 m ahead adds 0.9 x (1 - 100/900) = 0.8
    // and the one 25 m ahead 0.275. Together that is 1.075, so the limit of 0.9 applies.
    EXPECT_FLOAT_EQ(Racer(0).m_slipstream, 0.9f) << "one racer and one traffic car ahead: capped";
    // The gap is 25 - 10 = 15 m, so 15 squared over 30 squared is a quarter and 0.9 x 0.75 = 0.675
    // remains.
    EXPECT_FLOAT_EQ(Racer(1).m_slipstream, 0.9f * (1.0f - 225.0f / 900.0f)) << "the traffic car 15 m ahead";
    EXPECT_FLOAT_EQ(traffic->m_slipstream, 0.0f) << "nothing after it: cleared";
}

TEST_F(TrackSceneTest, AnAILeaderRunsItsOwnDriverAndTheLocalCarGetsItsSplineOffset) {
    Make(3);
    // A straight racing line along +z; the local car 4.5 m to its right,
    // beside the segment ending at node 1.
    zorvex::scene::ISceneNode* extra = new zorvex::scene::CEmptySceneNode;
    splinetest::AddSpline(extra, "CENTER_ROUTE", {{0, 0, 0}, {0, 0, 50}, {0, 0, 100}});
    SplineManager* splines = SplineManager::GetInstance();
    splines->LoadSplines(extra, false);
    extra->drop();
    const int line = splines->FindSplineIndex("CENTER_ROUTE");
    // The index is used to switch the car's line next, so the test stops here if the route was not
    // found.
    ASSERT_GE(line, 0);
    Racer(0).SwitchSpline(line);
    Racer(0).SetPosition({4.5f, 0, 20});
    // The car stands at z = 20, between node 0 at z = 0 and node 1 at z = 50, so the offset has to
    // be measured against that segment.
    Racer(0).SetPathNode(1);
    scene->UpdateWorld(33, 33);
    // The offset has the opposite sign to the car's side here: 4.5 along +x from a line that runs
    // along +z gives -4.5.
    EXPECT_FLOAT_EQ(Racer(0).GetLaneOffset(), -4.5f);
    // A driver's frame moves its selector's clock.
    EXPECT_EQ(Racer(0).GetAIDriver()->selector.sinceStart, 0);
    EXPECT_EQ(Racer(1).GetAIDriver()->selector.sinceStart, 33);
    EXPECT_EQ(Racer(2).GetAIDriver()->selector.sinceStart, 33);
    // The same first car now counts as computer-driven. Its selector clock stood at 0, so 33 after
    // this frame is exactly one driver run.
    Racer(0).m_controllerType = 1;
    scene->UpdateWorld(33, 33);
    EXPECT_EQ(Racer(0).GetAIDriver()->selector.sinceStart, 33);
}

TEST_F(TrackSceneTest, AHaltedRaceClearsContactFlagsInsteadOfThePostStep) {
    Make(2);
    // Sets the low 14 bits. The halted update clears 0x1fff of them and leaves 0x2000.
    Racer(0).m_damageFlags = 0x3fff;
    Racer(1).SetRaceOver(true);
    // A display car: its own update leaves its dynamics alone.
    Racer(1).m_controllerType = 3;
    // This bit is among those cleared on racer 0, so its survival shows that racer 1 was passed
    // over.
    Racer(1).m_damageFlags = 0x1000;
    kit.game().SetRaceHalted(true);
    scene->UpdateWorld(33, 33);
    EXPECT_EQ(Racer(0).m_damageFlags, 0x2000u);
    EXPECT_EQ(Racer(0).m_postStepCount, 0);
    EXPECT_EQ(Racer(1).m_damageFlags, 0x1000u) << "a racer whose race is over is skipped";
    kit.game().SetRaceHalted(false);
    scene->UpdateWorld(33, 33);
    EXPECT_EQ(Racer(0).m_postStepCount, 1);
    EXPECT_EQ(Racer(1).m_postStepCount, 0);
    // One update from the halted frame and one from the running frame: neither the halt nor the
    // finished race stops a car's own update.
    EXPECT_EQ(Racer(1).m_updateCount, 2) << "outside multiplayer it still gets its own update";
}

TEST_F(TrackSceneTest, TheContactScanRestartsOnceAFrame) {
    Make(3);
    // More contacts than the scan can use up in one frame, so a scan that restarted on every
    // contact would show in the counts.
    Racer(1).m_contactsLeft = 5;
    scene->UpdateWorld(33, 33);
    // Pairs (0,1) contact → restart; then (0,1), (0,2), (1,2) with no restart.
    EXPECT_EQ(Racer(0).m_contactTests, 3);
    EXPECT_EQ(Racer(1).m_contactTests, 3);
    EXPECT_EQ(Racer(2).m_contactTests, 2);
    // Three tests in this frame involve racer 1 and each takes one contact: the pair (0,1) before
    // the restart, the same pair after it, and then (1,2). 5 - 3 = 2.
    EXPECT_EQ(Racer(1).m_contactsLeft, 2);
}

TEST_F(TrackSceneTest, ContactsSkipCarsOutOfPlay) {
    Make(4);
    ProbeTraffic* far = AddTraffic("t0");
    // Each of the first three racers has one reason of its own to be left out: race over, a damage
    // state of 1, and a no-contact spell still running. Racer 3 and the traffic car are in play
    // but lack a level of detail.
    Racer(0).SetRaceOver(true);
    Racer(1).m_damageState = 1;
    Racer(2).m_noContactClock = -1000;  // a spell still a second long
    far->m_damageState = 0;
    Racer(3).m_lodLevel = -1;
    far->SetVisible(true);
    scene->UpdateWorld(33, 33);
    EXPECT_EQ(Racer(0).m_contactTests + Racer(1).m_contactTests + Racer(2).m_contactTests, 0);
    EXPECT_EQ(Racer(3).m_contactTests, 0) << "a traffic pair needs one car with a level of detail";
    // Giving one car of the pair a level of detail is enough to have the pair tested; the traffic
    // car is left as it was.
    Racer(3).m_lodLevel = 0;
    scene->UpdateWorld(33, 33);
    // The counts run on over both frames, so 1 also confirms that the first frame tested nothing.
    EXPECT_EQ(Racer(3).m_contactTests, 1);
    EXPECT_EQ(far->m_contactTests, 1);
}

// A traffic car near the camera has a level of detail of its own: it meets a
// far racer, and a second traffic car, though neither of those has one.
TEST_F(TrackSceneTest, ANearTrafficCarMeetsFarCarsAndOtherTraffic) {
    Make(1);
    Racer(0).m_lodLevel = -1;
    ProbeTraffic* near = AddTraffic("t0");
    ProbeTraffic* other = AddTraffic("t1");
    near->m_lodLevel = 1;
    other->m_lodLevel = -1;
    scene->UpdateWorld(33, 33);
    EXPECT_EQ(Racer(0).m_contactTests, 1) << "the racer meets the near traffic car only";
    // The near car is tested with the racer and with the other traffic car. The racer and the
    // other traffic car both have level -1, so that pair is skipped.
    EXPECT_EQ(near->m_contactTests, 2);
    EXPECT_EQ(other->m_contactTests, 1) << "two traffic cars meet when one of them is near";
}

TEST_F(TrackSceneTest, FinishedRacersAtRestAreParked) {
    Make(3);
    // All three have finished; what separates them is set next: racer 0 is the local player's car,
    // racer 2 still rolls at 3 km/h, and racer 1 stands still.
    for (int i = 0; i < 3; ++i) Racer(i).SetFinished(true);
    Racer(0).m_isLocalHuman = true;
    Racer(2).m_speedKmh = 3.0f;
    scene->UpdateWorld(33, 33);
    EXPECT_FALSE(Racer(0).IsStoppedAfterFinish()) << "never the local player's car";
    EXPECT_TRUE(Racer(1).IsStoppedAfterFinish());
    EXPECT_FALSE(Racer(2).IsStoppedAfterFinish()) << "still moving";
}

TEST_F(TrackSceneTest, FinishedRacersAreNotParkedOnScreens59To62) {
    Make(2);
    Racer(0).m_isLocalHuman = true;
    Racer(1).SetFinished(true);
    StandInScreenState state;
    // The state is a local object and the registry keeps its address, so it must outlive its use
    // by the state manager.
    GetStateRegistry()[0].state = &state;
    StateManager* states = kit.game().GetStateManager();
    // The four screens are followed by their neighbours 58 and 63, which pin both ends of the
    // range.
    for (const int screen : {59, 60, 61, 62, 58, 63}) {
        GetScreenRow(screen)->stateIndex = 0;
        states->ChangeState(screen);
        // ChangeState only asks for the change; the screen becomes current once the pending change
        // is applied.
        states->ApplyPending();
        ASSERT_EQ(states->GetCurrentScreenId(), screen);
        // The parked flag stays set once given, so it is cleared for each screen, or one parking
        // would answer for the next.
        Racer(1).m_stoppedAfterFinish = false;
        scene->UpdateWorld(33, 33);
        EXPECT_EQ(Racer(1).IsStoppedAfterFinish(), screen == 58 || screen == 63) << screen;
    }
    states->PopAll();
}

// ---- race positions ------------------------------------------------------------------------------

TEST_F(TrackSceneTest, RankingGoesByStageThenSmallerDistance) {
    Make(4);
    const int stages[] = {1, 2, 2, 1};
    const float distances[] = {10.0f, 50.0f, 20.0f, 5.0f};
    for (int i = 0; i < 4; ++i) {
        // A higher stage ranks first, then the smaller distance: racer 2 (2, 20), racer 1 (2, 50),
        // racer 0 (1, 10). Racer 3 (1, 5) would come before racer 0 but is out of the race.
        Racer(i).SetLap(stages[i]);
        Racer(i).m_trackDistance = distances[i];
        // 99 is a place the ranking cannot give to four cars, so a racer that keeps it was not
        // placed.
        Racer(i).SetRacePosition(99);
    }
    Racer(3).SetRaceOver(true);
    scene->UpdateRacePositions();
    EXPECT_EQ(Racer(2).GetRacePosition(), 1);
    EXPECT_EQ(Racer(1).GetRacePosition(), 2);
    EXPECT_EQ(Racer(0).GetRacePosition(), 3);
    EXPECT_EQ(Racer(3).GetRacePosition(), 99) << "a racer whose race is over gets no new place";
    EXPECT_EQ(scene->GetRanking(), (std::vector<RaceCar*>{&Racer(2), &Racer(1), &Racer(0)}));
}

TEST_F(TrackSceneTest, FinishedMultiplayerRacersKeepTheirPlacesAndStandLast) {
    Make(4);
    // The fixture's own address serves as a non-null pointer that makes the session count as
    // multiplayer. It is no Comms object, so nothing called in between may read through it.
    Comms* fake = reinterpret_cast<Comms*>(this);
    MpManager::GetInstance()->m_pComms = fake;
    // The distances are 10, 9, 8 and 7, so racer 3 is nearest to the line and, among those still
    // racing, ranks ahead of racer 1.
    for (int i = 0; i < 4; ++i) Racer(i).m_trackDistance = static_cast<float>(10 - i);
    Racer(0).SetFinished(true);
    Racer(0).SetRacePosition(2);
    Racer(2).SetFinished(true);
    Racer(2).SetRacePosition(1);
    scene->UpdateRacePositions();
    MpManager::GetInstance()->m_pComms = nullptr;
    // Two cars have finished, so those still racing are placed from 3 on: racer 3, then racer 1.
    EXPECT_EQ(Racer(3).GetRacePosition(), 3);
    EXPECT_EQ(Racer(1).GetRacePosition(), 4);
    EXPECT_EQ(Racer(0).GetRacePosition(), 2);
    EXPECT_EQ(Racer(2).GetRacePosition(), 1);
    // The finished cars follow in list order, racer 0 before racer 2, although racer 2 holds the
    // better place.
    EXPECT_EQ(scene->GetRanking(), (std::vector<RaceCar*>{&Racer(3), &Racer(1), &Racer(0), &Racer(2)}));
}

// A finish ends the car's race too (as the host's finish of a remote car
// leaves it): the car still counts ahead of those racing, so the next one
// over the line is second; a car out of the race without a finish (gone
// while loading) counts for nothing.
TEST_F(TrackSceneTest, AFinishedMultiplayerRacerWhoseRaceIsOverStillStandsAhead) {
    Make(3);
    Comms* fake = reinterpret_cast<Comms*>(this);
    MpManager::GetInstance()->m_pComms = fake;
    Racer(0).SetFinished(true);
    Racer(0).SetRaceOver(true);
    Racer(0).SetRacePosition(1);
    Racer(1).m_trackDistance = 5.0f;
    Racer(2).SetRaceOver(true);
    Racer(2).SetRacePosition(9);
    scene->UpdateRacePositions();
    MpManager::GetInstance()->m_pComms = nullptr;
    // One finished car stands ahead, so the first car still racing gets 1 + 1 = 2. Counting racer
    // 2 as well would have made it 3.
    EXPECT_EQ(Racer(1).GetRacePosition(), 2);
    EXPECT_EQ(Racer(0).GetRacePosition(), 1);
    EXPECT_EQ(Racer(2).GetRacePosition(), 9);
    // Racer 2 left without finishing, so it is missing from the ranking and keeps its old place 9.
    EXPECT_EQ(scene->GetRanking(), (std::vector<RaceCar*>{&Racer(1), &Racer(0)}));
}

// ---- nitro permission and reset ---------------------------------------------------------------------

// The single-player nitro permission runs on the game's own track scene in
// the AI driver tests (the wishes need the local player).

TEST_F(TrackSceneTest, MultiplayerNitroGoesToARandomMemberEveryTwentySeconds) {
    Make(3);
    MpManager::GetInstance()->m_pComms = reinterpret_cast<Comms*>(this);
    for (int i = 1; i < 3; ++i) {
        Racer(i).m_controllerType = 1;
        Racer(i).GetAIDriver()->behaviour = AIBHV_RANKSPEED;
        Racer(i).m_nitroCharges = 2;
    }
    // The permission is shared out among cars that want nitro. Without this wish the count below
    // could be 0 for the wrong reason.
    ASSERT_EQ(Racer(1).GetAIDriver()->GetNitroWish(), 2);
    // A fixed seed makes the random choice between the two candidates repeatable; the checks hold
    // whichever of them is picked.
    SeedRandom(7);
    int grants = 0;
    for (int frame = 0; frame < 40; ++frame) {
        scene->UpdateAINitroPermission(1000);
        // Adds up the flags of each frame. A permission that lasted longer than its one frame
        // would be counted again and push the total above 2.
        grants += Racer(1).GetAIDriver()->nitroPermitted + Racer(2).GetAIDriver()->nitroPermitted;
        EXPECT_LE(Racer(1).GetAIDriver()->nitroPermitted + Racer(2).GetAIDriver()->nitroPermitted, 1);
    }
    MpManager::GetInstance()->m_pComms = nullptr;
    // 40 frames of 1000 ms are 40 seconds, which hold two periods of 20 seconds with one grant
    // each.
    EXPECT_EQ(grants, 2);
    // The fortieth second completes a period, so the shared clock has just gone back to 0.
    EXPECT_EQ(g_nNitroPermissionClock, 0);
}

// The destructible props' part of the reset shows in the level-object tests.
TEST_F(TrackSceneTest, ResetRaceResetsTrafficCars) {
    Make(2);
    AddTraffic("t0");
    // Runs the traffic clock up to 500 ms, so that 0 after the reset is a real change.
    TrafficManager::GetInstance()->Update(500);
    services::SetLogging(true);
    scene->ResetRace();
    EXPECT_EQ(TrafficManager::GetInstance()->GetElapsed(), 0) << "the traffic restarts its quiet time";
    // The racers are reset first, in list order, and the traffic after them, each exactly once.
    EXPECT_EQ(services::TakeLog(), (std::vector<std::string>{"r0.ResetTrackState",
                                                             "r1.ResetTrackState", "t0.ResetTrackState"}));
}

// ---- race audio at load ---------------------------------------------------------------------------

class RaceAudioLoadTest : public TrackSceneTest {
protected:
    void SetUp() override {
        TrackSceneTest::SetUp();
        sound = kit.game().GetSoundManager();
        ASSERT_NE(sound, nullptr);
        // Drops whatever the game's start has loaded, so that Loaded answers for the test's own
        // loading.
        sound->UnloadAllSounds(0.0f);
    }
    bool Loaded(int uid) const { return QanEngine::IsDataValid(sound->GetSoundData(uid)); }
    SoundManager* sound = nullptr;
};

TEST_F(RaceAudioLoadTest, TheEngineStartSoundFollowsTheRacerCount) {
    const struct {
        int racers;
        int start;
    } cases[] = {{1, 20}, {2, 21}, {5, 22}};
    for (const auto& c : cases) {
        sound->UnloadAllSounds(0.0f);
        // On the first round the pointer is null, and deleting null does nothing.
        delete scene;
        Make(c.racers);
        scene->LoadEngineSoundSets();
        // Exactly one of the three start sounds may be loaded: 20 for a single racer, 21 for two
        // and 22 for five.
        for (int uid : {20, 21, 22}) EXPECT_EQ(Loaded(uid), uid == c.start) << c.racers << " racers, sound " << uid;
        EXPECT_TRUE(Loaded(391) && Loaded(578));
        EXPECT_FALSE(Loaded(414)) << "career sounds only in a career race";
    }
}

TEST_F(RaceAudioLoadTest, TheLocalCarKeepsItsSetAndOthersTakeTheNextOne) {
    Make(2);
    // Car row 2 of the sample data has engine-sound set 6.
    Racer(0).m_modelId = 2;
    Racer(1).m_modelId = 2;
    scene->LoadEngineSoundSets();
    // Both cars name set 6. The local car keeps it, and the other moves on to 7 so that the two do
    // not sound alike.
    EXPECT_EQ(scene->GetEngineSoundSetNumbers(), (std::vector<int>{6, 7}));
    EXPECT_EQ(scene->GetLocalShiftEvent(), 24);
    EXPECT_TRUE(Loaded(264)) << "the gear-shift event's sound";
    // Sample sets: idle 1000 + 10 s, last first-layer record (rpm - 500, rpm, rpm + 1000), rpm = 6000 + 100 s.
    EXPECT_EQ(scene->GetIdleRpm(0), 1060);
    EXPECT_EQ(scene->GetMaxRpm(0), 7600);
    EXPECT_EQ(scene->GetRevRpm(0), 6600) << "even set: the last record's value B";
    EXPECT_EQ(scene->GetIdleRpm(1), 1070);
    EXPECT_EQ(scene->GetMaxRpm(1), 7700);
    EXPECT_EQ(scene->GetRevRpm(1), 7700) << "odd set: the top speed";
    ASSERT_NE(scene->GetEngineSound(1), nullptr);
    EXPECT_TRUE(scene->GetEngineSound(1)->IsInitialised());
    EXPECT_EQ(scene->GetEngineInput(0)->mode, 2);
    EXPECT_EQ(scene->GetEngineInput(0)->gear, 1);
    // There are two racers, so index 2 lies outside the list and yields null.
    EXPECT_EQ(scene->GetEngineSound(2), nullptr);
    EXPECT_FALSE(Loaded(200)) << "no turbo below upgrade level 3";
}

// A car table whose row 2 names the last set an int can hold: the next one,
// which another racer takes, lies past the int range and so in no table.
TEST_F(RaceAudioLoadTest, ASetPastTheTableIsReadAndOnePastTheIntRangeFallsBackToTheCommonSet) {
    testsupport::CarFile car = testsupport::SampleCarFile(2);
    // The largest value the field can hold, so that the next set number no longer fits an int.
    car.soundKind = std::numeric_limits<std::int32_t>::max();
    testsupport::ZipWriter zip;
    zip.addStored(testsupport::CarFileNames()[2], testsupport::CarFileBytes(car));
    const std::string shadow = kit.resources() + "LastSetCar.zip";
    ASSERT_TRUE(zip.writeTo(shadow));
    // Mounted ahead of the sample cars, whose row it replaces.
    zorvex::io::IFileSystem& files = *kit.game().GetDevice()->getFileSystem();
    const std::string cars = kit.resources() + "Car.zip";
    // The sample archive is taken out and put back behind the new one, because the archive mounted
    // first is the one found first. Both contain the file for row 2.
    ASSERT_TRUE(files.removeArchive("Car.zip"));
    ASSERT_TRUE(files.addZipFileArchive(shadow.c_str(), true, true, 1));
    ASSERT_TRUE(files.addZipFileArchive(cars.c_str(), true, true, 1));
    // The car table was read before the archives changed, so it has to be loaded again to take in
    // the new row.
    kit.game().GetCarData()->LoadCarData();
    // Confirms that the new file won over the sample one; otherwise the test would go on with set
    // 6 and prove nothing.
    ASSERT_EQ(kit.game().GetCarData()->GetCarValue(2, 8), std::numeric_limits<std::int32_t>::max());

    Make(2);
    Racer(0).m_modelId = 2;
    Racer(1).m_modelId = 2;
    // The capture spans only the loading, so the text searched below belongs to that call.
    testing::internal::CaptureStderr();
    scene->LoadEngineSoundSets();
    const std::string log = testing::internal::GetCapturedStderr();
    // The local car's set is read where the table would hold it (its entry
    // lies past the file, so at offset 0); the set after it, the one the
    // other racer takes, lies past the int range and falls back.
    EXPECT_EQ(scene->GetEngineSoundSetNumbers(), (std::vector<int>{std::numeric_limits<std::int32_t>::max(), 6}));
    EXPECT_EQ(scene->GetLocalShiftEvent(), -1) << "the file's set has no gear-shift event";
    EXPECT_EQ(log.find("no engine-sound set 2147483647"), std::string::npos) << log;
    // The reported number is one above the int maximum, so the next set is worked out in a wider
    // type and does not wrap round to a negative one.
    EXPECT_NE(log.find("no engine-sound set 2147483648, set 6 used"), std::string::npos) << log;
    // The common set's speeds, as for any racer of set 6.
    EXPECT_EQ(scene->GetIdleRpm(1), 1060);
    EXPECT_EQ(scene->GetMaxRpm(1), 7600);
}

TEST_F(RaceAudioLoadTest, ATurboEngineLoadsItsSoundsOnlyForTheLocalCar) {
    Make(2);
    // Row 0's model column is 1: a turbo model.
    Racer(0).m_modelId = Racer(1).m_modelId = 0;
    // Racer 1 has the turbo model and the upgrade level but is not the local car. Racer 0 is local
    // but without the level. Neither alone is enough.
    Racer(1).m_setupLevel = 3;
    scene->LoadEngineSoundSets();
    EXPECT_FALSE(Loaded(200)) << "not for another racer";
    sound->UnloadAllSounds(0.0f);
    delete scene;
    Make(2);
    Racer(0).m_modelId = 0;
    Racer(0).m_setupLevel = 3;
    scene->LoadEngineSoundSets();
    for (int uid : {197, 195, 193, 200, 199}) EXPECT_TRUE(Loaded(uid)) << uid;
    scene->StopAllCarSounds();
    // Mode 0 is a silent engine; the loading leaves the local car's record at 2.
    EXPECT_EQ(scene->GetEngineInput(0)->mode, 0);
}

class SkidSoundTest : public RaceAudioLoadTest {
protected:
    // A racer sliding at that speed, `distance` from the camera (the origin).
    void Slide(int i, float kmh, float distance) {
        Racer(i).m_speedKmh = kmh;
        // 0.8 is a slide of 80, above the limit of 50, so the racer counts as sliding without any
        // drift angle. The rear value of 0.2 sets the volume to aim for: 2.5 x 0.2 = 0.5.
        Racer(i).m_frontSkid = 0.8f;
        Racer(i).m_rearSkid = 0.2f;
        Racer(i).SetPosition({distance, 0, 0});
    }
};

TEST_F(SkidSoundTest, TheSkidSoundFollowsTheSpeed) {
    // Three speed ranges pick the sound: 100 km/h gives 382, 160 gives 383 and 210 gives 384.
    // Driving backwards at 210 gives 384 too, so the size of the speed decides.
    const struct {
        float kmh;
        int uid;
    } cases[] = {{160.0f, 383}, {210.0f, 384}, {100.0f, 382}, {-210.0f, 384}};
    for (const auto& c : cases) {
        sound->UnloadAllSounds(0.0f);
        delete scene;
        Make(1);
        sound->LoadSound(c.uid);
        Slide(0, c.kmh, 5.0f);
        scene->UpdateSkidSounds(100, true, true);
        EXPECT_EQ(scene->GetSkidSound(0), c.uid) << c.kmh;
        EXPECT_TRUE(sound->IsPlayingForSound(c.uid)) << c.kmh;
        // 100 ms at 0.001 a millisecond brings the volume from 0 to 0.1, still short of its goal
        // of 0.5.
        EXPECT_FLOAT_EQ(scene->GetSkidVolume(0), 0.1f) << "moves 0.001 a millisecond towards 2.5 x the rear slip";
    }
}

TEST_F(SkidSoundTest, OnlyTheTwoNearestSlidingRacersSkid) {
    Make(4);
    for (int uid : {382, 383}) sound->LoadSound(uid);
    Slide(0, 100.0f, 50.0f);
    Slide(1, 100.0f, 10.0f);
    Slide(2, 160.0f, 20.0f);
    Slide(3, 160.0f, 5.0f);
    // Racer 3 is the nearest at 5. Since it is not sliding it must not use up one of the two
    // places, which go to racer 1 at 10 and racer 2 at 20.
    Racer(3).m_stateFlags = 0x800000;  // airborne: not sliding
    scene->UpdateSkidSounds(33, true, true);
    EXPECT_EQ(scene->GetSkidSound(1), 382);
    EXPECT_EQ(scene->GetSkidSound(2), 383);
    EXPECT_EQ(scene->GetSkidSound(0), -1) << "a third sliding racer stays silent";
    EXPECT_EQ(scene->GetSkidSound(3), -1);
    Racer(1).SetPosition({150.0f, 0, 0});
    scene->UpdateSkidSounds(33, true, true);
    EXPECT_EQ(scene->GetSkidSound(1), -1) << "beyond 100 from the camera the skid stops";
    // With racer 1 out of range its place is free, and racer 0 at 50 gets it in the same update.
    EXPECT_EQ(scene->GetSkidSound(0), 382);
}

TEST_F(SkidSoundTest, SurfaceLoopsPlayOnlyForTheLocalCarAndFollowItsSpeed) {
    Make(2);
    sound->LoadSound(389);
    sound->LoadSound(391);
    Racer(0).m_speedKmh = 100.0f;
    Racer(1).m_speedKmh = 100.0f;
    scene->PlaySurfaceLoop(389, 1, true);
    // -1 stands for no loop: the request for a car other than the local one is ignored.
    EXPECT_EQ(scene->GetSurfaceSound(1), -1);
    scene->PlaySurfaceLoop(389, 0, true);
    EXPECT_EQ(scene->GetSurfaceSound(0), 389);
    EXPECT_TRUE(sound->IsPlayingForSound(389));
    scene->PlaySurfaceLoop(391, 0, false);
    EXPECT_EQ(scene->GetSurfaceSound(0), 391) << "another id replaces the loop";
    Racer(0).m_speedKmh = 0.0f;
    scene->PlaySurfaceLoop(391, 0, false);
    EXPECT_EQ(scene->GetSurfaceSound(0), -1) << "standing still silences it";
    Racer(0).m_speedKmh = 50.0f;
    // The loop has to be running again, or the stop that follows would have nothing to end.
    scene->PlaySurfaceLoop(391, 0, false);
    scene->StopSurfaceLoop(0);
    EXPECT_EQ(scene->GetSurfaceSound(0), -1);
}

// ---- race audio every frame ----------------------------------------------------------------------

class RaceAudioTest : public RaceAudioLoadTest {
protected:
    void TearDown() override {
        // Slow motion is global and one test sets it for a very long time, so it is ended here
        // before the next test starts.
        StopSlowMotion();
        RaceAudioLoadTest::TearDown();
    }
    // Racers on engine-sound set 6 (idle 1060, rev 6600, top 7600 for the
    // local car) whose dynamics top out at 7000 rpm, all at the camera.
    void Race(int racers) {
        Make(racers);
        for (int i = 0; i < racers; ++i) {
            Racer(i).m_modelId = 2;
            // The rpm limit is held twice, as a whole number and as a float. Both are set, so that
            // code reading either sees 7000.
            Racer(i).m_params[carparam::MaxRpm] = 7000;
            Racer(i).SetParam(carparam::MaxRpmF, 7000.0f);
        }
        // Comes last, because the sound sets are picked from the model ids assigned in the loop.
        scene->LoadEngineSoundSets();
    }
    // A racer without an engine model whose driver model is `driver`.
    RaceCar& AddDriver(int driver) {
        // A plain RaceCar, not a probe, so it must not be reached through Racer(). Its row of 0
        // and its controller type of 3 also set it apart from the cars Race makes.
        auto* car = new RaceCar(0, RaceCarSetup(), driver, nullptr, -1, 3);
        scene->AddRacer(car);
        return *car;
    }
    bool EventPlaying(int event) const {
        // An event can stand for several sounds, so it counts as playing as soon as one of them
        // does.
        std::vector<int> sounds;
        sound->GetPack().GetEventSounds(event, sounds);
        return std::any_of(sounds.begin(), sounds.end(), [&](int uid) { return sound->IsPlayingForSound(uid); });
    }
    int EngineRpm(int racer) const { return scene->GetEngineInput(racer)->rpm; }
    int EngineState(int racer) const { return scene->GetEngineInput(racer)->mode; }
};

TEST_F(RaceAudioTest, TheEngineSpeedMapsTheCarsRangeOntoTheSoundSet) {
    // The car's range from 2000 to its limit maps onto idle 1060 to rev 6600, in whole numbers:
    // 5540 is 6600 - 1060 and 5000 is 7000 - 2000. So 4500 rpm gives 1060 + 2770 = 3830. A limit
    // of exactly 2000 leaves no range to divide by, and the result is idle.
    const struct {
        int rpm;
        int limit;
        float slowMotion;
        int nitro;
        int airMs;
        int expected;
        const char* what;
    } cases[] = {
        {7000, 7000, 1.0f, -1, 0, 6600, "the limit sounds as the set's rev speed"},
        {4500, 7000, 1.0f, -1, 0, 1060 + 2500 * 5540 / 5000, "linear between idle and rev"},
        {4500, 7000, 0.5f, -1, 0, 1060 - 2000 * 5540 / 5000, "slow motion computes from 0"},
        {7500, 7000, 1.0f, -1, 0, 1060 + 5500 * 5540 / 5000, "above rev without nitro"},
        {7500, 7000, 1.0f, 0, 0, 7600, "above rev with nitro: the top speed"},
        {4500, 7000, 1.0f, -1, 401, 7600, "airborne over 400 ms: the top speed"},
        {4500, 7000, 1.0f, -1, 400, 3830, "airborne for 400 ms: still the engine"},
        {4500, 2000, 1.0f, -1, 0, 1060, "no range above 2000: idle"},
        {4500, 1500, 1.0f, -1, 0, 1060 + 2500 * 5540 / -500, "a limit below 2000 maps the other way"},
    };
    for (const auto& c : cases) {
        sound->UnloadAllSounds(0.0f);
        delete scene;
        Race(1);
        // Ends the slow motion a previous case may have started before this case sets its own.
        StopSlowMotion();
        // The duration is long enough that the slow motion cannot run out during the update.
        if (c.slowMotion != 1.0f) SetSlowMotionImmediate(1000000.0f, c.slowMotion);
        Racer(0).m_rpm = c.rpm;
        Racer(0).m_params[carparam::MaxRpm] = static_cast<std::uint32_t>(c.limit);
        Racer(0).m_nitroLevel = c.nitro;
        Racer(0).m_airTime = c.airMs;
        scene->UpdateRaceAudio(33);
        EXPECT_EQ(EngineRpm(0), c.expected) << c.what;
        EXPECT_EQ(EngineState(0), 2) << c.what;
    }
}

TEST_F(RaceAudioTest, OnlyTheFourNearestEnginesInReachRun) {
    Race(7);
    for (int i = 0; i < 7; ++i) Racer(i).SetPosition({10.0f * static_cast<float>(7 - i), 0, 0});
    Racer(6).SetRaceOver(true);  // nearest, but its race is over
    // Moves racer 0 from 70 to just past the reach of 150, so it is ruled out by distance itself
    // as well as by rank.
    Racer(0).SetPosition({151.0f, 0, 0});
    scene->UpdateRaceAudio(33);
    // By distance: 6 (over), 5, 4, 3 run; 2 is the fifth nearest; 1 at 60; 0 beyond 150.
    const int expected[7] = {0, 0, 0, 2, 2, 2, 0};
    // Racer 6 is silent but still takes one of the four nearest places, which is why just three
    // engines run and racer 2 is not moved up.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(EngineState(i), expected[i]) << "racer " << i;
    const zorvex::core::vector3df position = Racer(5).GetPosition();
    EXPECT_EQ(scene->GetEngineInput(5)->position, sound->ToListenerSpace(&position));
    // Velocity is the move since the last frame divided by the frame's milliseconds, here the
    // whole distance from the origin over 33.
    EXPECT_EQ(scene->GetEngineInput(5)->velocity, sound->ToListenerSpace(&position) / 33.0f)
        << "moved from the origin in one frame";
    EXPECT_EQ(scene->GetEngineInput(0)->gear, Racer(0).GetGear()) << "a silent record still takes the gear";
}

TEST_F(RaceAudioTest, TheTopGearShiftsInSoundAndPlaysTheLocalShiftEvent) {
    // The sample pack's one sound of set 6's gear-shift event (24).
    const int kSetSixShiftSound = testsupport::SampleEventSounds(24).front();
    ASSERT_EQ(testsupport::SampleEventSounds(24).size(), 1u);
    Race(1);
    RaceCar& car = Racer(0);
    car.m_params[carparam::GearCount] = 5;
    car.m_params[carparam::ShiftRpmDrop] = 3000;
    car.m_gear = 5;
    car.m_rpm = 6900;
    // The sound record already holds the car's gear, so the first frame sees no gear change and
    // plays no shift.
    scene->GetEngineInput(0)->gear = 5;
    scene->UpdateRaceAudio(33);
    EXPECT_EQ(scene->GetShiftRpm(0), 6900) << "the simulated speed starts at the engine's";
    EXPECT_FALSE(sound->IsPlayingForSound(kSetSixShiftSound)) << "no gear change yet";
    int previous = scene->GetShiftRpm(0);
    int frames = 0;
    // Runs until the simulated speed drops, which marks the shift. The frame limit ends the loop
    // if it never does.
    while (scene->GetShiftRpm(0) >= previous && frames < 1000) {
        previous = scene->GetShiftRpm(0);
        scene->UpdateRaceAudio(33);
        ++frames;
    }
    ASSERT_LT(frames, 1000) << "the simulated speed rises past the limit and shifts";
    EXPECT_GT(previous, 7000);
    // On a shift the speed takes a last step of 1000 to 1999 and loses the car's drop of 3000.
    // From 7010, for example, it lands between 5010 and 6009.
    EXPECT_GE(scene->GetShiftRpm(0), previous + 1000 - 3000);
    EXPECT_LE(scene->GetShiftRpm(0), previous + 1999 - 3000);
    EXPECT_TRUE(sound->IsPlayingForSound(kSetSixShiftSound)) << "the shift plays set 6's gear-shift event";
    car.m_gear = 4;
    scene->UpdateRaceAudio(33);
    EXPECT_EQ(scene->GetShiftRpm(0), 0) << "out of top gear";
    // Out of top gear the engine's own 6900 rpm is used again: 4900 x 5540 / 5000 is 5429 in whole
    // numbers, so 6489.
    EXPECT_EQ(EngineRpm(0), 1060 + 4900 * 5540 / 5000);
    // Race type 5 is the drag race, in which top gear does not start the simulation.
    kit.game().SetRaceType(5);
    car.m_gear = 5;
    scene->UpdateRaceAudio(33);
    EXPECT_EQ(scene->GetShiftRpm(0), 0) << "no simulated shift in a drag race";
}

TEST_F(RaceAudioTest, NitroInTopGearHoldsTheSimulatedSpeedForTwoSecondsThenItRisesOn) {
    Race(1);
    RaceCar& car = Racer(0);
    car.m_params[carparam::GearCount] = 5;
    car.m_gear = 5;
    car.m_rpm = 6000;
    scene->GetEngineInput(0)->gear = 5;
    scene->UpdateRaceAudio(33);
    // The first frame takes over the engine's 6000 and the second one lets it rise, so the held
    // value differs from the engine's own speed.
    scene->UpdateRaceAudio(33);
    const int held = scene->GetShiftRpm(0);
    ASSERT_GT(held, 6000) << "the simulated speed rises in top gear";
    car.m_nitroLevel = 0;
    // 60 frames of 33 ms: the nitro has burnt 1980 ms in top gear.
    for (int frame = 1; frame <= 60; ++frame) {
        scene->UpdateRaceAudio(33);
        ASSERT_EQ(scene->GetShiftRpm(0), held) << "frame " << frame << " of nitro keeps the simulated speed";
        // While the simulated speed is frozen, the sound follows the car's real 6000 rpm: 1060 +
        // 4432 = 5492.
        ASSERT_EQ(EngineRpm(0), 1060 + 4000 * 5540 / 5000) << "frame " << frame << " sounds the engine's own speed";
    }
    // The sixty-first frame takes the burn to 2013 ms, past the limit of two seconds.
    scene->UpdateRaceAudio(33);
    EXPECT_GT(scene->GetShiftRpm(0), held) << "after two seconds it rises on from where it was held";
    // The rise goes on by one frame's step; the time spent holding is not made up in a jump.
    EXPECT_LT(scene->GetShiftRpm(0), held + 20);
}

TEST_F(RaceAudioTest, ImpactsSoundByTheirNewContactBits) {
    // Just bits that were clear before count. Bit 0x1000 gives event 22 and wins over car bits;
    // 0x10 and 0x20 give 11, 0x40 and 0x80 give 33, and 0x200 gives none. The second event goes by
    // strength: 19 at 0.05, 20 at 0.5, 21 at 1.2. The last two rows are too weak, and a weak wall
    // hit is not replaced by the strong car value.
    const struct {
        std::uint32_t previous;
        std::uint32_t now;
        float wallStrength;
        float carStrength;
        int event;
        int strengthEvent;
    } cases[] = {
        {0, 0x1000, 0.05f, 0.0f, 22, 19},     {0, 0x1010, 0.5f, 0.0f, 22, 20},
        {0, 0x10, 0.0f, 0.5f, 11, 20},        {0, 0x20, 0.0f, 1.2f, 11, 21},
        {0, 0x40, 0.0f, 0.05f, 33, 19},       {0x10, 0x90, 0.0f, 0.5f, 33, 20},
        {0, 0x200, 0.0f, 0.5f, -1, -1},       {0x10, 0x10, 0.0f, 0.5f, -1, -1},
        {0, 0x10, 0.0f, 0.01f, -1, -1},       {0, 0x1000, 0.005f, 0.5f, -1, -1},
    };
    for (const auto& c : cases) {
        sound->UnloadAllSounds(0.0f);
        delete scene;
        Race(2);
        Racer(1).SetPosition({20.0f, 0, 0});
        // The contact bits of the last frame; in the row 0x10 to 0x90 the new bit is 0x80 alone,
        // so the event is 33 and not 11.
        Racer(1).m_prevDamageFlags = c.previous;
        Racer(1).m_damageFlags = c.now;
        Racer(1).m_lastImpactSeverity = c.wallStrength;
        Racer(1).m_carHitIntensity = c.carStrength;
        scene->UpdateRaceAudio(33);
        EXPECT_EQ(scene->GetImpactEvent(1), c.event) << std::hex << c.now;
        for (int event : {11, 22, 33, 19, 20, 21})
            EXPECT_EQ(EventPlaying(event), event == c.event || event == c.strengthEvent)
                << std::hex << c.now << std::dec << ", event " << event;
    }
}

TEST_F(RaceAudioTest, TwoRacersHittingEachOtherSoundOnce) {
    Race(3);
    Racer(1).SetPosition({10.0f, 0, 0});
    Racer(2).SetPosition({20.0f, 0, 0});
    for (int i : {1, 2}) {
        Racer(i).m_damageFlags = 0x10;
        Racer(i).m_carHitIntensity = 0.5f;
    }
    // Each car names the other as its last contact, so one collision shows up on both racers and
    // has to be sounded on one of them.
    Racer(1).m_lastContactCar = &Racer(2);
    Racer(2).m_lastContactCar = &Racer(1);
    scene->UpdateRaceAudio(33);
    EXPECT_EQ(scene->GetImpactEvent(1), 11);
    EXPECT_EQ(scene->GetImpactEvent(2), -1) << "the nearer racer sounded the pair's impact";
    TrafficCar traffic(-1, nullptr, 0, Car::kAI);
    Racer(2).m_lastContactCar = &traffic;
    // With the old bits cleared, the contact bit counts as new again in the second frame.
    Racer(2).m_prevDamageFlags = 0;
    scene->UpdateRaceAudio(33);
    EXPECT_EQ(scene->GetImpactEvent(2), 11) << "the set of hit racers empties every frame";
}

TEST_F(RaceAudioTest, PlaceChangesAfterFortySecondsTakeTheOtherDriversLine) {
    // In the rows 3 from 2 the local car has lost a place, in the rows 1 from 2 it has gained one.
    // Either way the line belongs to the driver who holds the place it left. Some drivers have a
    // sound of their own and others share an event.
    const struct {
        int place;
        int previous;
        int driver;
        int line;
        bool event;
    } cases[] = {{3, 2, 1, 559, false}, {3, 2, 5, 555, false}, {3, 2, 7, 558, false}, {3, 2, 8, 556, false},
                 {3, 2, 9, 557, false}, {3, 2, 4, 46, true},   {1, 2, 8, 569, false},  {1, 2, 9, 570, false},
                 {1, 2, 1, 45, true}};
    for (const auto& c : cases) {
        sound->UnloadAllSounds(0.0f);
        delete scene;
        Race(1);
        if (c.event) sound->LoadEventSounds(c.line);
        RaceCar& other = AddDriver(c.driver);
        other.SetRacePosition(c.previous);
        // Two calls in a row: the second makes the first value the previous place, which the audio
        // compares with the present one.
        Racer(0).SetRacePosition(c.previous);
        Racer(0).SetRacePosition(c.place);
        // One frame of 33 ms brings the timer to exactly 40,000, which is not enough; the extra
        // millisecond after it is.
        Racer(0).m_positionSoundTimer = 40000 - 33;
        Racer(0).m_crashSoundTimer = 12345;
        scene->UpdateRaceAudio(33);
        EXPECT_EQ(Racer(0).m_positionSoundTimer, 40000) << "not above 40,000 ms yet";
        scene->UpdateRaceAudio(1);
        EXPECT_EQ(c.event ? EventPlaying(c.line) : sound->IsPlayingForSound(c.line), true) << c.line;
        EXPECT_EQ(Racer(0).m_positionSoundTimer, 0) << c.line;
        // A spoken place line also restarts the crash timer, so a crash line cannot follow
        // straight away.
        EXPECT_EQ(Racer(0).m_crashSoundTimer, 0) << c.line;
    }
    // The local car goes from place 1 back to 2, while the other driver is also at 2. Place 1 is
    // empty, so there is no one to speak and the timer just runs on.
    Racer(0).SetRacePosition(2);
    Racer(0).m_positionSoundTimer = 50000;
    scene->UpdateRaceAudio(33);
    EXPECT_EQ(Racer(0).m_positionSoundTimer, 50033) << "nobody holds the place left: no line";
}

TEST_F(RaceAudioTest, TheOpponentWhoHitsThePlayerSpeaksUnlessBlocked) {
    // Bits 0x10, 0x40 and 0x80 let the other driver speak; 0x20 does not, nor does 0x10 together
    // with 0x1000. The timer must be above 50,000, so 50,001 speaks and 50,000 stays silent.
    const struct {
        int driver;
        bool blocked;
        bool traffic;
        std::uint32_t bits;
        int timer;
        int line;
        bool event;
    } cases[] = {{5, false, false, 0x10, 50001, 562, false}, {7, false, false, 0x40, 50001, 563, false},
                 {1, false, false, 0x80, 50001, 564, false}, {2, false, false, 0x10, 50001, 44, true},
                 {5, true, false, 0x10, 50001, -1, false},   {5, false, true, 0x10, 50001, -1, false},
                 {5, false, false, 0x20, 50001, -1, false},  {5, false, false, 0x1010, 50001, -1, false},
                 {5, false, false, 0x10, 50000, -1, false}};
    for (const auto& c : cases) {
        sound->UnloadAllSounds(0.0f);
        delete scene;
        Race(1);
        sound->LoadEventSounds(44);
        RaceCar& other = AddDriver(c.driver);
        other.m_voiceBlocked = c.blocked ? 1 : 0;
        TrafficCar traffic(-1, nullptr, 0, Car::kAI);
        // The cast gives both branches of the conditional a common type; TrafficCar and RaceCar
        // pointers have none by themselves.
        Racer(0).m_lastContactCar = c.traffic ? static_cast<Car*>(&traffic) : &other;
        Racer(0).m_damageFlags = c.bits;
        // The table holds the timer as it stands after the frame, so it starts one lower and the
        // update adds the missing millisecond.
        Racer(0).m_crashSoundTimer = c.timer - 1;
        scene->UpdateRaceAudio(1);
        // A spoken line sets the timer to 0, while in the silent cases it keeps its large value.
        const bool spoke = Racer(0).m_crashSoundTimer == 0;
        EXPECT_EQ(spoke, c.line != -1) << std::hex << c.bits;
        if (c.line != -1) {
            EXPECT_TRUE(c.event ? EventPlaying(c.line) : sound->IsPlayingForSound(c.line)) << c.line;
        }
        for (int uid : {562, 563, 564}) {
            if (uid == c.line) continue;
            EXPECT_FALSE(sound->IsPlayingForSound(uid)) << uid;
        }
    }
}

TEST_F(RaceAudioTest, TheLocalCarsSurfaceLoopFollowsItsStateFlags) {
    // Bit 4 wins over 0x20 when both are set, as 0x24 gives loop 394. A contact bit of 0x1000
    // takes precedence over the surface and gives 284. No surface bit, or 0x800000 alone, gives no
    // loop.
    const struct {
        std::uint32_t state;
        std::uint32_t contact;
        int loop;
    } cases[] = {{4, 0, 394},     {0x24, 0, 394},   {0x20, 0, 389}, {0x10, 0, 391},   {0x400, 0, 393},
                 {8, 0, 390},     {0x4000, 0, 392}, {0x800, 0, 389}, {0x1000, 0, 389}, {0, 0, -1},
                 {0x800000, 0, -1}, {0x20, 0x1000, 284}};
    for (const auto& c : cases) {
        sound->UnloadAllSounds(0.0f);
        delete scene;
        Race(1);
        Racer(0).m_speedKmh = 100.0f;
        Racer(0).m_stateFlags = c.state;
        Racer(0).m_damageFlags = c.contact;
        // The same bits as this frame, so the contact is an old one and adds no impact sound to
        // the loop.
        Racer(0).m_prevDamageFlags = c.contact;
        scene->UpdateRaceAudio(33);
        EXPECT_EQ(scene->GetSurfaceSound(0), c.loop) << std::hex << c.state;
        if (c.loop != -1) {
            EXPECT_TRUE(sound->IsPlayingForSound(c.loop)) << c.loop;
        }
    }
    // On gravel (0x1800) the loop starts with its event; a landing after a
    // jump stops the loop and thumps.
    Racer(0).m_damageFlags = Racer(0).m_prevDamageFlags = 0;
    Racer(0).m_stateFlags = 0x100000;
    // The landing comes with a last air time of 301 ms, long enough for the thump.
    Racer(0).m_lastAirTime = 301;
    scene->UpdateRaceAudio(33);
    EXPECT_EQ(scene->GetSurfaceSound(0), -1);
    EXPECT_TRUE(EventPlaying(12));
    Racer(0).m_stateFlags = 0x800;
    scene->UpdateRaceAudio(33);
    EXPECT_TRUE(EventPlaying(43));
    Racer(0).m_stateFlags = 4;
    scene->UpdateRaceAudio(33);
    EXPECT_TRUE(EventPlaying(42)) << "leaving the gravel loop for loop 394";
    EXPECT_EQ(scene->GetSurfaceSound(0), 394);
}

TEST_F(RaceAudioTest, TheLocalCarsScrapeRepeatsFasterWithSpeed) {
    Race(1);
    RaceCar& car = Racer(0);
    std::vector<int> scrape;
    sound->GetPack().GetEventSounds(32, scrape);
    // Stops the scrape and lets the engine release its emitter.
    const auto silence = [&] {
        for (int uid : scrape) sound->StopForSound(uid, 0.0f);
        QanEngine::GetInstance()->Update();
    };
    car.m_speedKmh = 40.0f;
    car.m_damageFlags = 0x10000;
    scene->UpdateRaceAudio(33);
    EXPECT_TRUE(EventPlaying(32)) << "a new scrape sounds at once";
    // From now on the scrape is no longer new, so it may repeat just when its interval is up.
    car.m_prevDamageFlags = 0x10000;
    // The interval falls evenly from 300 ms at 15 km/h to 100 ms at 150 km/h and stays at those
    // values outside the range. 82.5 km/h is halfway, hence 200 ms.
    const struct {
        float kmh;
        int intervalMs;
    } cases[] = {{150.0f, 100}, {15.0f, 300}, {82.5f, 200}, {300.0f, 100}, {5.0f, 300}};
    for (const auto& c : cases) {
        car.m_speedKmh = c.kmh;
        silence();
        // The two updates straddle the interval: 2 ms short of it is still silent, and 3 ms more
        // takes the time 1 ms past it.
        scene->UpdateRaceAudio(c.intervalMs - 2);
        EXPECT_FALSE(EventPlaying(32)) << c.kmh << " km/h, before " << c.intervalMs << " ms";
        scene->UpdateRaceAudio(3);
        EXPECT_TRUE(EventPlaying(32)) << c.kmh << " km/h, after " << c.intervalMs << " ms";
    }
    // The scrape bit is cleared and far more than the longest interval passes, so silence here
    // cannot be put down to waiting.
    car.m_damageFlags = 0;
    silence();
    scene->UpdateRaceAudio(1000);
    EXPECT_FALSE(EventPlaying(32)) << "no scrape without the scrape bit";
}

TEST_F(RaceAudioTest, TheLaunchLoopRunsWhileAcceleratingFromLowSpeed) {
    Race(1);
    RaceCar& car = Racer(0);
    car.m_speedKmh = 60.0f;
    car.m_inputFlags = INPUT_THROTTLE;
    scene->UpdateRaceAudio(33);
    EXPECT_FALSE(scene->IsLowSpeedLoopOn()) << "above 50 km/h it does not start";
    car.m_speedKmh = 10.0f;
    car.m_inputFlags = INPUT_THROTTLE | INPUT_BRAKE;
    scene->UpdateRaceAudio(33);
    EXPECT_FALSE(scene->IsLowSpeedLoopOn()) << "not while braking";
    car.m_inputFlags = INPUT_THROTTLE;
    scene->UpdateRaceAudio(33);
    EXPECT_TRUE(scene->IsLowSpeedLoopOn());
    EXPECT_TRUE(sound->IsPlayingForSound(385));
    // The frame that starts the loop does not count towards its time.
    EXPECT_EQ(scene->GetLowSpeedLoopTime(), 0);
    for (int i = 0; i < 90; ++i) scene->UpdateRaceAudio(33);
    // 90 frames of 33 ms are 2970 ms. The next frame would make it 3003, beyond the three seconds,
    // so the loop ends there.
    EXPECT_EQ(scene->GetLowSpeedLoopTime(), 2970);
    scene->UpdateRaceAudio(33);
    EXPECT_FALSE(scene->IsLowSpeedLoopOn()) << "it lasts at most three seconds";
    scene->UpdateRaceAudio(33);
    // The conditions for a start still hold at 10 km/h with the throttle down, so the loop begins
    // again one frame later.
    EXPECT_TRUE(scene->IsLowSpeedLoopOn());
    // Starting and ending have separate limits: the loop does not start at 60 km/h, but once
    // running it is ended here by 100 km/h.
    car.m_speedKmh = 100.0f;
    scene->UpdateRaceAudio(33);
    EXPECT_FALSE(scene->IsLowSpeedLoopOn()) << "100 km/h ends it";
    car.m_speedKmh = 10.0f;
    scene->UpdateRaceAudio(33);
    car.m_inputFlags = 0;
    scene->UpdateRaceAudio(33);
    EXPECT_FALSE(scene->IsLowSpeedLoopOn()) << "letting go of the throttle ends it";
}

TEST_F(RaceAudioTest, NitroStartsAndEndsWithItsSounds) {
    Race(1);
    RaceCar& car = Racer(0);
    car.m_inputFlags = INPUT_THROTTLE;
    car.m_speedKmh = 150.0f;
    // A first frame without nitro settles the state that later frames are compared with, and must
    // not count as the end of a burn.
    scene->UpdateRaceAudio(33);
    EXPECT_FALSE(sound->IsPlayingForSound(412)) << "no change from the start state";
    // Level 0 already means nitro is burning; -1 means none.
    car.m_nitroLevel = 0;
    scene->UpdateRaceAudio(33);
    EXPECT_TRUE(EventPlaying(34));
    car.m_nitroLevel = -1;
    scene->UpdateRaceAudio(33);
    EXPECT_TRUE(sound->IsPlayingForSound(412)) << "the burn ends";
}

TEST_F(RaceAudioTest, NothingSoundsWhileTheGameIsPaused) {
    kit.RunFrames(1, 33);  // the first state, without which a pause cannot end
    Race(1);
    Racer(0).m_damageFlags = 0x1000;
    Racer(0).m_lastImpactSeverity = 0.5f;
    kit.app().Pause();
    scene->UpdateRaceAudio(33);
    // The paused update leaves the audio clock where it was and does not handle the impact.
    EXPECT_EQ(scene->GetAudioTime(), 0);
    EXPECT_EQ(scene->GetImpactEvent(0), -1);
    kit.app().Resume();
    scene->UpdateRaceAudio(33);
    EXPECT_EQ(scene->GetAudioTime(), 33);
    // The contact bit was not used up during the pause, so it is still new and sounds in the first
    // frame after it.
    EXPECT_EQ(scene->GetImpactEvent(0), 22);
}

TEST_F(RaceAudioTest, ANetworkRacersEngineFollowsWhatTheNetworkReports) {
    MpManager* mp = MpManager::GetInstance();
    // This test needs a real comms object, since its server flag is written and read; a mere
    // non-null pointer would not do.
    mp->MP_CreateComms();
    mp->GetComms()->m_isServer = false;
    Race(2);
    Racer(1).SetPosition({20.0f, 0, 0});
    Racer(1).m_rpm = 6000;  // not what a client hears of another player
    scene->UpdateRaceAudio(33);
    // Racer 1 is on set 7: idle 1070, rev and top 7700.
    EXPECT_EQ(EngineRpm(1), 1070 + 500 * 6630 / 5000) << "the network engine speed starts at 2500";
    EXPECT_EQ(scene->GetRemoteRpm(1), 2477) << "falling while the player's speed is not known to rise";
    scene->UpdateRaceAudio(33);
    EXPECT_EQ(scene->GetRemoteRpm(1), 2500) << "never below 2500";
    // Received states 1, 2 and 3 units apart: the car gains speed.
    MpRaceManager* race = GetRaceManager();
    // The car covers 1 unit in the first 100 ms and 2 in the next, so the samples show a rising
    // speed.
    for (const auto& [time, x] : {std::pair{1000u, 0.0f}, std::pair{1100u, 1.0f}, std::pair{1200u, 3.0f}})
        race->StoreCarSample(race->receivedStates[1], 1, x, 0, 0, 0, time);
    scene->UpdateRaceAudio(33);
    EXPECT_EQ(scene->GetRemoteRpm(1), 2522) << "rising towards the car's top speed";
    // Below the 2522 just reached, so the value has to come down to the new limit.
    Racer(1).m_params[carparam::MaxRpm] = 2510;
    scene->UpdateRaceAudio(33);
    EXPECT_EQ(scene->GetRemoteRpm(1), 2510) << "held at the car's limit";
    mp->GetComms()->m_isServer = true;
    // The limit is also the upper end of the mapping, so it goes back to 7000 before the engine
    // speed is checked.
    Racer(1).m_params[carparam::MaxRpm] = 7000;
    scene->UpdateRaceAudio(33);
    // As server the car's own 6000 rpm is used: 4000 x 6630 / 5000 = 5304 above idle.
    EXPECT_EQ(EngineRpm(1), 1070 + 4000 * 6630 / 5000) << "the server runs cars of no active player itself";
    // The received states belong to the race manager and not to the scene, so they are emptied
    // here before the session ends.
    race->receivedStates[1].Clear();
    mp->MP_Disconnect();
}

TEST_F(RaceAudioTest, AWhiningEnginesRevLoadKeepsFourFifthsOfItsRiseEachFrame) {
    // Set 6 has a whine layer, so its model follows the rev load: each frame
    // the sum of the rpm rise over 500 (100 x the time constant 5) and the
    // last sum, times the decay 0.8; the load is that sum + 0.5.
    Race(1);
    const EngineSound* model = scene->GetEngineSound(0);
    ASSERT_NE(model, nullptr);
    Racer(0).m_rpm = 2500;
    int checked = 0;
    for (int frame = 0; frame < 40; ++frame) {
        const int rpm = model->GetRpm();
        // The model shows only the load, so the last sum is won back by taking off the 0.5.
        const float sum = model->GetRevLoad() - 0.5f;
        scene->UpdateRaceAudio(33);
        const float load = model->GetRevLoad();
        // A load at 0 or 1 may have been cut off, and the sum behind it can then no longer be
        // worked out, so such frames are left out.
        if (frame == 0 || load <= 0.0f || load >= 1.0f) continue;
        // For example, a rise of 100 rpm from a sum of 0 gives (0 + 0.2) x 0.8 = 0.16 and a load
        // of 0.66.
        EXPECT_NEAR(load - 0.5f, (sum + static_cast<float>(model->GetRpm() - rpm) / 500.0f) * 0.8f, 1e-4f)
            << "frame " << frame << ", rpm " << rpm << " to " << model->GetRpm();
        ++checked;
    }
    // Makes sure enough frames were compared; with every frame skipped the loop would pass without
    // a check.
    EXPECT_GE(checked, 10);
}

TEST_F(RaceAudioTest, TheWorldUpdateEndsWithTheAudio) {
    Race(1);
    scene->Update(40);
    // The full 40 ms of the frame reach the audio clock through the ordinary scene update, without
    // a direct audio call.
    EXPECT_EQ(scene->GetAudioTime(), 40);
    EXPECT_EQ(EngineState(0), 2);
}

// ---- a race through the game ---------------------------------------------------------------------

// A free race on the generated track with ten racers, run by the game's
// own frames from GO: the race state's drive handler updates the world.
class TrackSceneRace : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.Start()) << kit.error();
        kit.game().SetSelectedTrack(kit.game().GetTrackList()->FindTrack(8));
        // Nine opponents and the player make the ten racers checked after the load.
        kit.game().SetOpponentCount(9);
        kit.game().ChangeScreen(46);
        kit.RunFrames(1, 33);
        GameScene* loaded = kit.game().GetScene();
        ASSERT_NE(loaded, nullptr);
        track = static_cast<TrackScene*>(loaded);
        int step = 0;
        // Each call does a part of the load and returns true once it is finished, so the loop has
        // no other work to do.
        while (!track->Load(step)) {
        }
        // The load created the ten racers of the generated track.
        ASSERT_EQ(track->GetRacerCount(), 10);
        // The countdown, to GO.
        kit.game().ChangeScreen(51);
        // Runs frames until the race screen 52 appears. The limit of 600 frames, about 20 seconds
        // of game time, keeps a countdown that never ends from hanging the test.
        for (int f = 0; f < 600 && kit.game().GetStateManager()->GetCurrentScreenId() != 52; ++f) kit.RunFrames(1, 33);
        ASSERT_EQ(kit.game().GetStateManager()->GetCurrentScreenId(), 52);
        ASSERT_TRUE(kit.game().GetCurrentState()->IsNamed("GS_Race"));
    }
    void TearDown() override { kit.Stop(); }

    gametest::GameKit kit;
    TrackScene* track = nullptr;
};

TEST_F(TrackSceneRace, PlacesFollowTheLapAndTheDistanceLeft) {
    kit.RunFrames(100, 33);
    // The places the world gave follow the laps and the distances the
    // racers' own spline tracking left them.
    std::vector<RaceCar*> cars = track->GetCars();
    // Sorts a copy of the list, so the scene's own order of racers is not disturbed.
    std::sort(cars.begin(), cars.end(), CompareRacers);
    for (std::size_t p = 0; p < cars.size(); ++p) EXPECT_EQ(cars[p]->GetRacePosition(), static_cast<int>(p) + 1);
    // The leader may already be a lap further on (its distance left in the
    // lap starts again): the whole race's distance left tells the spread.
    EXPECT_GT(cars.back()->GetRemainingRaceDistance() - cars.front()->GetRemainingRaceDistance(), 0.0f)
        << "the field has spread";
}

TEST_F(TrackSceneRace, ThePlayersCarDrivesNoseFirstWithTheChaseCameraBehindIt) {
    RaceCar* player = GetRacer(-1);
    ASSERT_NE(player, nullptr);
    // Nobody presses the pedals here: the computer drives the player's car.
    player->SetControllerType(Car::kAI);
    // About a second to get the car rolling; the direction is then measured over the next 15
    // frames, about half a second.
    kit.RunFrames(30, 33);
    const zorvex::core::vector3df before = player->GetPosition();
    kit.RunFrames(15, 33);
    const zorvex::core::vector3df after = player->GetPosition();
    zorvex::core::vector3df travel = after - before;
    // Height is dropped, so a slope does not tilt the direction that nose and view are compared
    // with.
    travel.Y = 0.0f;
    ASSERT_GT(travel.getLength(), 2.0f) << "the player's car drives off";
    travel.normalize();

    // The drawn car's nose (its model's +z) points the way it drives.
    zorvex::scene::ISceneNode* body = player->GetSceneNode();
    ASSERT_NE(body, nullptr);
    zorvex::core::vector3df nose(0.0f, 0.0f, 1.0f);
    // Only the rotation of the transform is wanted, since the nose is a direction and not a point.
    body->getAbsoluteTransformation().rotateVect(nose);
    // Both vectors have length 1, so the product is the cosine of the angle between them: 0.9
    // allows about 26 degrees.
    EXPECT_GT(nose.dotProduct(travel), 0.9f) << "nose " << nose.X << "," << nose.Z;
    // The camera the race draws with stands behind the car and looks the
    // way it drives.
    zorvex::scene::ICameraSceneNode* camera = GetRaceSceneManager()->getActiveCamera();
    ASSERT_NE(camera, nullptr);
    const zorvex::core::vector3df eye = camera->getAbsolutePosition();
    zorvex::core::vector3df view = camera->getTarget() - eye;
    view.Y = 0.0f;
    ASSERT_GT(view.getLength(), 0.0f);
    view.normalize();
    EXPECT_GT(view.dotProduct(travel), 0.9f) << "view " << view.X << "," << view.Z << " travel " << travel.X << ","
                                             << travel.Z;
    // The step from the eye to the car, measured along the travel: a camera beside the car would
    // give about 0, and one in front of it a negative value.
    EXPECT_GT((after - eye).dotProduct(travel), 1.0f) << "the camera stands behind the car";
}

TEST_F(TrackSceneRace, TheRoadsFrontLightPoolLiesAheadOfATurnedCar) {
    using testsupport::SShaderParameterRow;
    zorvex::scene::ISceneNode* road = track->GetRoadProjected();
    ASSERT_NE(dynamic_cast<RoadProjectedSceneNode*>(road), nullptr);
    // A road batch whose material takes the projector's matrix, below the
    // road node.
    auto shader = testsupport::makeShader(
        kit.driver(), {zorvex::video::EVA_POSITION},
        {SShaderParameterRow{"ProjectiveTextureMatrix", zorvex::video::ESPT_CONSTANT, zorvex::video::ESPVT_FLOAT4X4}});
    auto* batch = new zorvex::scene::CBatchSceneNode(
        -1, testsupport::makeBoxSegmentMesh(
                {{testsupport::makeMaterial(kit.driver(), testsupport::makeRenderer(kit.driver(), shader)),
                  {zorvex::core::aabbox3df(0, 0, 0, 1, 1, 1)}}}));
    road->addChild(batch);
    batch->drop();
    // The material is taken from the batch's own mesh, because that is where the frames drawn
    // below leave the projector matrix.
    const boost::intrusive_ptr<zorvex::video::CMaterial> material = batch->getBatchMesh()->getMaterial(0);
    RaceCar* player = GetRacer(-1);
    ASSERT_NE(player, nullptr);
    // The car stands turned off the grid; the frames draw the road.
    player->PlaceAt(player->GetPosition(), zorvex::core::vector3df(0.0f, 1.2f, 0.0f), false, true);
    kit.RunFrames(2, 33);
    zorvex::scene::ISceneNode* body = player->GetSceneNode();
    ASSERT_NE(body, nullptr);
    zorvex::core::vector3df nose(0.0f, 0.0f, 1.0f);
    body->getAbsoluteTransformation().rotateVect(nose);
    ASSERT_GT(std::fabs(nose.X), 0.5f) << "the car is turned";
    // The matrix is created without initial values; getParameter fills it from the material.
    zorvex::core::CMatrix4<float> m(zorvex::core::CMatrix4<float>::EM4CONST_NOTHING);
    material->getParameter(material->getParameterID("ProjectiveTextureMatrix"), m);
    auto project = [&](const zorvex::core::vector3df& p, float out[4]) {
        const float in[4] = {p.X, p.Y, p.Z, 1.0f};
        // The translation sits in elements 12 to 15, so each output component takes every fourth
        // element, starting at r.
        for (int r = 0; r < 4; ++r) out[r] = in[0] * m[r] + in[1] * m[4 + r] + in[2] * m[8 + r] + in[3] * m[12 + r];
    };
    const zorvex::core::vector3df car = player->GetPosition();
    float ahead[4], behind[4];
    project(car + nose * 10.0f, ahead);
    project(car - nose * 10.0f, behind);
    // The fourth component is the divisor of the projection. Where it is negative, the point lies
    // behind the projector.
    EXPECT_LT(behind[3], 0.0f) << "nothing lit behind the car";
    ASSERT_GT(ahead[3], 0.0f) << "nose " << nose.X << "," << nose.Z;
    // Dividing by the fourth component gives the texture position; both values between 0 and 1
    // mean that the point falls inside the projected picture.
    const float s = ahead[0] / ahead[3], t = ahead[1] / ahead[3];
    EXPECT_TRUE(s > 0.0f && s < 1.0f && t > 0.0f && t < 1.0f) << s << "," << t;
}

} // namespace
