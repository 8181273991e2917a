// The track scene over the real game: its lookups, the failed-drift indicator
// with its rewind, the world update's order and passes, race positions, the
// AI nitro permission and the race reset; the car entities and traffic are
// stand-ins whose calls are counted or logged, the dynamics and splines real.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Network/MpManager.h"
#include "WorldTestSupport.h"
#include "ai/SplineManager.h"
#include "ai/SplineTestScene.h"
#include "application/GameUtils.h"
#include "application/services/CarPlaceholders.h"
#include "application/services/ServiceLog.h"
#include "qan/QanEngine.h"
#include "render/RaceSceneManager.h"
#include "sound/EngineSound.h"
#include "sound/SoundManager.h"
#include "states/States.h"
#include "support/BdaeWriter.h"
#include "world/AnimationEvents.h"
#include "world/RewindManager.h"
#include "world/TrackScene.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/scene/ITimelineController.h"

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
};

// An empty node whose active flag the tests read.
class FlagNode : public zorvex::scene::CEmptySceneNode {
public:
    bool IsActive() const { return (Flags & zorvex::scene::ESNF_ACTIVE) != 0; }
};

class TrackSceneTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        ClearStateTables();
        g_raceClockMs = 0;
        g_nNitroPermissionClock = 0;
        services::ClearLog();
    }
    void TearDown() override {
        services::SetLogging(false);
        delete scene;
        scene = nullptr;
        if (SplineManager::Peek()) SplineManager::GetInstance(true);
        if (MpManager* mp = MpManager::GetInstance()) mp->m_pComms = nullptr;
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    ProbeTrack& Make(int racers, int track = 2) {
        scene = new ProbeTrack(track, false);
        for (int i = 0; i < racers; ++i) {
            auto* car = new RaceCar();
            car->m_id = i;
            car->m_logName = "r" + std::to_string(i);
            car->m_ai.m_logName = "ai" + std::to_string(i);
            scene->AddRacer(car);
        }
        return *scene;
    }
    RaceCar& Racer(int i) { return *scene->GetCar(i); }
    // A traffic car the test owns through the traffic manager.
    TrafficCar* AddTraffic(const char* name) {
        auto* car = new TrafficCar();
        car->m_logName = name;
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
    scene = nullptr;
    EXPECT_STREQ(LoadedSceneName, kNoLoadedScene);
    Make(0, 7);
    EXPECT_FLOAT_EQ(scenes->GetTrackSetting(), -1.0f);
    EXPECT_EQ(scene->GetSunPosition(), zorvex::core::vector3df(0, 0, 0));
}

TEST_F(TrackSceneTest, RacerLookups) {
    Make(3);
    for (int i = 0; i < 3; ++i) Racer(i).SetRaceStatus(i == 0 ? 2 : 1);
    EXPECT_EQ(scene->GetCar(3), nullptr) << "the racer count is outside the list";
    EXPECT_EQ(scene->GetCar(-1), nullptr);
    EXPECT_EQ(scene->GetCarById(1), &Racer(1)) << "first match in list order";
    EXPECT_EQ(scene->GetCarById(2), &Racer(0));
    EXPECT_EQ(scene->GetCarById(3), nullptr);
    EXPECT_EQ(scene->GetRacerIndex(&Racer(2)), 2);
    RaceCar stranger;
    EXPECT_EQ(scene->GetRacerIndex(&stranger), -1);
    EXPECT_EQ(scene->GetRacerIndex(nullptr), -1);
    Racer(1).SetRaceOver(true);
    EXPECT_EQ(scene->GetRaceOverCount(), 1);
    EXPECT_EQ(scene->GetActiveCarCount(), 2);
    EXPECT_EQ(scene->GetAllCars().size(), 3u);
}

TEST_F(TrackSceneTest, SlidingNeedsYawCorrectionOrSlideOutsideTheAirborneStates) {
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
    RaceCar car;
    for (const auto& c : cases) {
        car.SetDriftAngle(c.yawDegrees);
        car.m_slideValue = c.slide;
        car.m_stateFlags = c.flags;
        EXPECT_EQ(TrackScene::IsCarSliding(&car), c.sliding) << c.yawDegrees << " " << c.slide << " " << c.flags;
    }
    EXPECT_FALSE(TrackScene::IsCarSliding(nullptr));
}

// ---- failed-drift indicator ----------------------------------------------------------------

class FailedDriftTest : public TrackSceneTest {
protected:
    void SetUp() override {
        TrackSceneTest::SetUp();
        Make(1);
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "failed_drift.bdae",
                                           testsupport::BdaeBytes(OneTrackAnimationFile({{"show", 0, 1000}}))));
        node = new FlagNode();
        kit.sceneManager().getRootSceneNode()->addChild(node);
        node->drop();
        scene->m_pFailedDrift = node;
        node->setActive(false);
        scene->m_pFailedDriftAnim = LoadEventAnimator(scene->m_pFailedDrift, "failed_drift.bdae");
        ASSERT_NE(scene->m_pFailedDriftAnim, nullptr);
        scene->m_pFailedDriftAnim->bindTrack(0, &value, nullptr);
        timeline = scene->m_pFailedDriftAnim->getTimeController();
        scene->m_kind = RewindEntity::kEventReplay;
        scene->Register();
        rewind = RewindManager::GetInstance();
    }
    void TearDown() override {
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
    const struct {
        float kmh;
        float speed;
    } cases[] = {{410.0f, 2.0f}, {40.0f, 1.0f}, {-140.0f, 1.5f}, {230.0f, 2.0f}};
    for (const auto& c : cases) {
        Racer(0).m_speedKmh = c.kmh;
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
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].words[1], 0);
    EXPECT_EQ(events[1].words[1], 1);
}

TEST_F(FailedDriftTest, RewindingOverAShowHidesItAndReplayingShowsItFromTheStart) {
    scene->ShowFailedDrift(true);
    timeline->jumpTo(600);
    ASSERT_EQ(Events().size(), 1u);
    RewindEventList events;
    for (const RewindEvent& ev : rewind->GetEvents()) events.push_back(&ev);

    scene->OnRewindStart();
    EXPECT_FLOAT_EQ(timeline->getScale(), 0.0f);
    scene->OnRewindStep(&events, 100);
    EXPECT_FALSE(Shown()) << "stepping back over the show undoes it";

    scene->OnRewindStep(&events, -100);
    EXPECT_TRUE(Shown()) << "stepping forward over it redoes it";
    EXPECT_EQ(timeline->getCurrentTime(), 0) << "from its first frame";
    EXPECT_FLOAT_EQ(timeline->getScale(), 0.0f);

    scene->OnRewindStep(nullptr, -250);
    EXPECT_EQ(timeline->getCurrentTime(), 250) << "forward steps move the frame on";
    scene->OnRewindStep(nullptr, 400);
    EXPECT_EQ(timeline->getCurrentTime(), 0) << "back steps stop at the first frame";
    scene->OnRewindEnd();
    EXPECT_FLOAT_EQ(timeline->getScale(), 1.0f);
}

TEST_F(FailedDriftTest, RewindingOverAHideShowsTheLastFrame) {
    scene->ShowFailedDrift(false);
    RewindEventList events;
    for (const RewindEvent& ev : rewind->GetEvents()) events.push_back(&ev);
    scene->OnRewindStep(&events, 100);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(timeline->getCurrentTime(), 1000) << "undone from its last frame";
    scene->OnRewindStep(&events, -100);
    EXPECT_FALSE(Shown());
}

// ---- world update -----------------------------------------------------------------------------

TEST_F(TrackSceneTest, AFrozenSceneOnlyUpdatesTheRacersLooks) {
    Make(2);
    TrafficCar* traffic = AddTraffic("t0");
    scene->m_bFrozen = 1;
    scene->Update(33);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Racer(i).m_visualUpdateCount, 1);
        EXPECT_EQ(Racer(i).m_updateCount, 0);
        EXPECT_EQ(Racer(i).m_postStepCount, 0);
    }
    EXPECT_EQ(traffic->m_updateCount, 0);
}

TEST_F(TrackSceneTest, TheDivisorSplitsTheCarsTime) {
    Make(1);
    const struct {
        int divisor;
        int carDt;
    } cases[] = {{1, 33}, {2, 16}, {0, 0}};
    for (const auto& c : cases) {
        scene->m_nUpdateDivisor = c.divisor;
        scene->Update(33);
        EXPECT_EQ(Racer(0).m_lastUpdateDt, c.carDt) << c.divisor;
    }
}

TEST_F(TrackSceneTest, WorldUpdateRunsItsPassesInOrder) {
    Make(2);
    Racer(1).m_controllerType = 1;
    TrafficCar* traffic = AddTraffic("t0");
    // In a line along +z at 120 km/h: each car drafts behind the cars after
    // it in the list, within 30 m.
    const float ahead[] = {0.0f, 10.0f};
    for (int i = 0; i < 2; ++i) {
        Racer(i).SetPosition({0, 0, ahead[i]});
        Racer(i).m_speedKmh = 120.0f;
        Racer(i).m_slipstream = 0.3f;
    }
    traffic->SetPosition({0, 0, 25});
    traffic->m_speedKmh = 120.0f;
    traffic->m_slipstream = 0.3f;
    services::SetLogging(true);
    scene->UpdateWorld(33, 33);
    const std::vector<std::string> expected = {
        "ai1.Update",     "r0.Update",          "r1.Update",          "t0.Update",         "r0.SyncCollisionBody",
        "r1.SyncCollisionBody", "t0.SyncCollisionBody", "Traffic.Update", "r0.UpdateTrackPosition", "r1.UpdateTrackPosition",
        "t0.UpdateTrackPosition", "r0.UpdateSceneNode", "r1.UpdateSceneNode", "t0.UpdateSceneNode"};
    EXPECT_EQ(services::TakeLog(), expected);
    EXPECT_EQ(Racer(0).m_postStepCount, 1);
    EXPECT_FLOAT_EQ(Racer(0).m_slipstream, 0.9f) << "one racer and one traffic car ahead: capped";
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
    ASSERT_GE(line, 0);
    Racer(0).SwitchSpline(line);
    Racer(0).SetPosition({4.5f, 0, 20});
    Racer(0).SetPathNode(1);
    scene->UpdateWorld(33, 33);
    EXPECT_FLOAT_EQ(Racer(0).GetLaneOffset(), -4.5f);
    EXPECT_EQ(Racer(0).m_ai.m_updateCount, 0);
    EXPECT_EQ(Racer(1).m_ai.m_updateCount, 1);
    EXPECT_EQ(Racer(2).m_ai.m_updateCount, 1);
    Racer(0).m_controllerType = 1;
    scene->UpdateWorld(33, 33);
    EXPECT_EQ(Racer(0).m_ai.m_updateCount, 1);
}

TEST_F(TrackSceneTest, AHaltedRaceClearsContactFlagsInsteadOfThePostStep) {
    Make(2);
    Racer(0).m_damageFlags = 0x3fff;
    Racer(1).SetRaceOver(true);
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
    EXPECT_EQ(Racer(1).m_updateCount, 2) << "outside multiplayer it still gets its own update";
}

TEST_F(TrackSceneTest, TheContactScanRestartsOnceAFrame) {
    Make(3);
    Racer(1).m_contactsLeft = 5;
    scene->UpdateWorld(33, 33);
    // Pairs (0,1) contact → restart; then (0,1), (0,2), (1,2) with no restart.
    EXPECT_EQ(Racer(0).m_contactTests, 3);
    EXPECT_EQ(Racer(1).m_contactTests, 3);
    EXPECT_EQ(Racer(2).m_contactTests, 2);
    EXPECT_EQ(Racer(1).m_contactsLeft, 2);
}

TEST_F(TrackSceneTest, ContactsSkipCarsOutOfPlay) {
    Make(4);
    TrafficCar* far = AddTraffic("t0");
    Racer(0).SetRaceOver(true);
    Racer(1).m_damageState = 1;
    Racer(2).m_noContactTime = 1;
    far->m_damageState = 0;
    Racer(3).m_lodLevel = -1;
    far->SetVisible(true);
    scene->UpdateWorld(33, 33);
    EXPECT_EQ(Racer(0).m_contactTests + Racer(1).m_contactTests + Racer(2).m_contactTests, 0);
    EXPECT_EQ(Racer(3).m_contactTests, 0) << "a traffic pair needs one car with a level of detail";
    Racer(3).m_lodLevel = 0;
    scene->UpdateWorld(33, 33);
    EXPECT_EQ(Racer(3).m_contactTests, 1);
    EXPECT_EQ(far->m_contactTests, 1);
}

TEST_F(TrackSceneTest, FinishedRacersAtRestAreParked) {
    Make(3);
    for (int i = 0; i < 3; ++i) Racer(i).SetFinished(true);
    Racer(0).m_isLocalHuman = true;
    Racer(2).m_speedKmh = 3.0f;
    scene->UpdateWorld(33, 33);
    EXPECT_FALSE(Racer(0).IsStoppedAfterFinish()) << "never the local player's car";
    EXPECT_TRUE(Racer(1).IsStoppedAfterFinish());
    EXPECT_FALSE(Racer(2).IsStoppedAfterFinish()) << "still moving";
}

// ---- race positions ------------------------------------------------------------------------------

TEST_F(TrackSceneTest, RankingGoesByStageThenSmallerDistance) {
    Make(4);
    const int stages[] = {1, 2, 2, 1};
    const float distances[] = {10.0f, 50.0f, 20.0f, 5.0f};
    for (int i = 0; i < 4; ++i) {
        Racer(i).SetRaceStage(stages[i]);
        Racer(i).SetRaceDistance(distances[i]);
        Racer(i).SetRaceStatus(99);
    }
    Racer(3).SetRaceOver(true);
    scene->UpdateRacePositions();
    EXPECT_EQ(Racer(2).GetRaceStatus(), 1);
    EXPECT_EQ(Racer(1).GetRaceStatus(), 2);
    EXPECT_EQ(Racer(0).GetRaceStatus(), 3);
    EXPECT_EQ(Racer(3).GetRaceStatus(), 99) << "a racer whose race is over gets no new place";
    EXPECT_EQ(scene->GetRanking(), (std::vector<RaceCar*>{&Racer(2), &Racer(1), &Racer(0)}));
}

TEST_F(TrackSceneTest, FinishedMultiplayerRacersKeepTheirPlacesAndStandLast) {
    Make(4);
    Comms* fake = reinterpret_cast<Comms*>(this);
    MpManager::GetInstance()->m_pComms = fake;
    for (int i = 0; i < 4; ++i) Racer(i).SetRaceDistance(static_cast<float>(10 - i));
    Racer(0).SetFinished(true);
    Racer(0).SetRaceStatus(2);
    Racer(2).SetFinished(true);
    Racer(2).SetRaceStatus(1);
    scene->UpdateRacePositions();
    MpManager::GetInstance()->m_pComms = nullptr;
    EXPECT_EQ(Racer(3).GetRaceStatus(), 3);
    EXPECT_EQ(Racer(1).GetRaceStatus(), 4);
    EXPECT_EQ(Racer(0).GetRaceStatus(), 2);
    EXPECT_EQ(Racer(2).GetRaceStatus(), 1);
    EXPECT_EQ(scene->GetRanking(), (std::vector<RaceCar*>{&Racer(3), &Racer(1), &Racer(0), &Racer(2)}));
}

// ---- nitro permission and reset ---------------------------------------------------------------------

TEST_F(TrackSceneTest, NitroGoesToTheFirstOpponentOfTheHighestGroup) {
    Make(5);
    const int groups[] = {0, 2, 1, 2, 1};
    for (int i = 0; i < 5; ++i) {
        Racer(i).m_controllerType = i == 0 ? 0 : 1;
        Racer(i).m_ai.m_nitroGroup = groups[i];
        Racer(i).m_ai.m_nitroAllowed = true;
    }
    scene->UpdateAINitroPermission(33);
    const bool withGroup2[] = {true, true, false, false, false};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Racer(i).m_ai.m_nitroAllowed, withGroup2[i]) << i;
    Racer(1).m_ai.m_nitroGroup = 0;
    Racer(3).m_ai.m_nitroGroup = 0;
    scene->UpdateAINitroPermission(33);
    const bool withGroup1[] = {true, false, true, false, false};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Racer(i).m_ai.m_nitroAllowed, withGroup1[i]) << i;
}

TEST_F(TrackSceneTest, MultiplayerNitroGoesToARandomMemberEveryTwentySeconds) {
    Make(3);
    MpManager::GetInstance()->m_pComms = reinterpret_cast<Comms*>(this);
    for (int i = 1; i < 3; ++i) {
        Racer(i).m_controllerType = 1;
        Racer(i).m_ai.m_nitroGroup = 2;
    }
    SeedRandom(7);
    int grants = 0;
    for (int frame = 0; frame < 40; ++frame) {
        scene->UpdateAINitroPermission(1000);
        grants += Racer(1).m_ai.m_nitroAllowed + Racer(2).m_ai.m_nitroAllowed;
        EXPECT_LE(Racer(1).m_ai.m_nitroAllowed + Racer(2).m_ai.m_nitroAllowed, 1);
    }
    MpManager::GetInstance()->m_pComms = nullptr;
    EXPECT_EQ(grants, 2);
    EXPECT_EQ(g_nNitroPermissionClock, 0);
}

TEST_F(TrackSceneTest, ResetRaceResetsTrafficCarsAndTheType25Objects) {
    Make(2);
    AddTraffic("t0");
    auto* destructible = new LevelObjectInstance();
    destructible->m_nState = 1;
    destructible->m_bEnabled = 0;
    LevelObjectContainer::GetInstance()->GetTypeObject(25)->AddInstance(destructible);
    services::SetLogging(true);
    scene->ResetRace();
    EXPECT_EQ(services::TakeLog(), (std::vector<std::string>{"Traffic.Reset", "r0.ResetTrackState",
                                                             "r1.ResetTrackState", "t0.ResetTrackState"}));
    EXPECT_EQ(destructible->m_nState, 0);
    EXPECT_EQ(destructible->m_bEnabled, 1);
}

// ---- race audio at load ---------------------------------------------------------------------------

class RaceAudioLoadTest : public TrackSceneTest {
protected:
    void SetUp() override {
        TrackSceneTest::SetUp();
        sound = kit.game().GetSoundManager();
        ASSERT_NE(sound, nullptr);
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
        delete scene;
        Make(c.racers);
        scene->LoadEngineSoundSets();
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
    EXPECT_EQ(scene->GetEngineSound(2), nullptr);
    EXPECT_FALSE(Loaded(200)) << "no turbo below upgrade level 3";
}

TEST_F(RaceAudioLoadTest, ATurboEngineLoadsItsSoundsOnlyForTheLocalCar) {
    Make(2);
    // Row 0's model column is 1: a turbo model.
    Racer(1).m_setupLevel = 3;
    scene->LoadEngineSoundSets();
    EXPECT_FALSE(Loaded(200)) << "not for another racer";
    sound->UnloadAllSounds(0.0f);
    delete scene;
    Make(2);
    Racer(0).m_setupLevel = 3;
    scene->LoadEngineSoundSets();
    for (int uid : {197, 195, 193, 200, 199}) EXPECT_TRUE(Loaded(uid)) << uid;
    scene->StopAllCarSounds();
    EXPECT_EQ(scene->GetEngineInput(0)->mode, 0);
}

class SkidSoundTest : public RaceAudioLoadTest {
protected:
    // A racer sliding at that speed, `distance` from the camera (the origin).
    void Slide(int i, float kmh, float distance) {
        Racer(i).m_speedKmh = kmh;
        Racer(i).m_slideValue = 80.0f;
        Racer(i).m_rearWheelSlip[0] = Racer(i).m_rearWheelSlip[1] = 0.2f;
        Racer(i).SetPosition({distance, 0, 0});
    }
};

TEST_F(SkidSoundTest, TheSkidSoundFollowsTheSpeed) {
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
    Racer(3).m_stateFlags = 0x800000;  // airborne: not sliding
    scene->UpdateSkidSounds(33, true, true);
    EXPECT_EQ(scene->GetSkidSound(1), 382);
    EXPECT_EQ(scene->GetSkidSound(2), 383);
    EXPECT_EQ(scene->GetSkidSound(0), -1) << "a third sliding racer stays silent";
    EXPECT_EQ(scene->GetSkidSound(3), -1);
    Racer(1).SetPosition({150.0f, 0, 0});
    scene->UpdateSkidSounds(33, true, true);
    EXPECT_EQ(scene->GetSkidSound(1), -1) << "beyond 100 from the camera the skid stops";
    EXPECT_EQ(scene->GetSkidSound(0), 382);
}

TEST_F(SkidSoundTest, SurfaceLoopsPlayOnlyForTheLocalCarAndFollowItsSpeed) {
    Make(2);
    sound->LoadSound(389);
    sound->LoadSound(391);
    Racer(0).m_speedKmh = 100.0f;
    Racer(1).m_speedKmh = 100.0f;
    scene->PlaySurfaceLoop(389, 1, true);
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
    scene->PlaySurfaceLoop(391, 0, false);
    scene->StopSurfaceLoop(0);
    EXPECT_EQ(scene->GetSurfaceSound(0), -1);
}

// ---- a race through the game ---------------------------------------------------------------------

TEST(TrackSceneRace, TenScriptedRacersArePlacedByDistance) {
    gametest::GameKit kit;
    ASSERT_TRUE(kit.Start()) << kit.error();
    kit.game().SetSelectedTrack(8);
    kit.game().SetOpponentCount(9);
    kit.game().ChangeScreen(46);
    kit.RunFrames(1, 33);
    GameScene* loaded = kit.game().GetScene();
    ASSERT_NE(loaded, nullptr);
    auto& track = static_cast<TrackScene&>(*loaded);
    int step = 0;
    while (!track.Load(step)) {
    }
    // The load created the ten racers of the generated track.
    ASSERT_EQ(track.GetRacerCount(), 10);
    for (int i = 0; i < 10; ++i) {
        RaceCar* car = track.GetCar(i);
        car->SetRaceDistance(5000.0f);
        car->m_scriptedDistancePerMs = 0.01f * static_cast<float>((i * 7) % 10 + 1);
    }
    kit.game().ChangeScreen(52);
    kit.RunFrames(100, 33);
    ASSERT_TRUE(kit.game().GetCurrentState()->IsNamed("GS_Race"));
    std::vector<RaceCar*> cars = track.GetCars();
    std::sort(cars.begin(), cars.end(),
              [](const RaceCar* a, const RaceCar* b) { return a->GetRaceDistance() < b->GetRaceDistance(); });
    for (std::size_t p = 0; p < cars.size(); ++p) EXPECT_EQ(cars[p]->GetRaceStatus(), static_cast<int>(p) + 1);
    EXPECT_LT(cars[0]->GetRaceDistance(), 5000.0f - 0.09f * 3000.0f);
}

} // namespace
