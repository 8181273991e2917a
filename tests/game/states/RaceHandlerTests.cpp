// The start countdowns and the finish orbit on the real game over a loaded
// sample track, and a whole free race from the loading screen to the
// debriefing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "cars/RaceCar.h"
#include "cars/TrafficCar.h"

#include "Network/Comms.h"
#include "StatesTestSupport.h"
#include "input/Gamepad.h"
#include "Network/MpRaceManager.h"
#include "ai/TrafficManager.h"
#include "ai/CameraManager.h"
#include "ai/SplineManager.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/core/vector3d.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/DebriefState.h"
#include "states/FinishHandlers.h"
#include "states/InGameMenuState.h"
#include "states/RaceStartHandlers.h"
#include "states/RaceStates.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/TrackScene.h"
#include "render/SkyboxSceneNode.h"
#include "Physics/CollisionManager.h"
#include "cars/PlayerCarControls.h"
#include "ui/hud/Hud.h"
#include "zorvex/scene/ISceneNode.h"

using namespace statestest;

namespace {

// Reaches the track scene's race clocks.
struct TrackClocks : TrackScene {
    static constexpr auto lowSpeedLoop = &TrackClocks::m_nLowSpeedLoopTime;
    static constexpr auto topGearNitro = &TrackClocks::m_anTopGearNitroTime;
};

class RaceHandlerTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        LoadSampleTrack();
        ASSERT_GE(GetRacerCount(), 3);
    }
    void TearDown() override {
        game().SetRaceHalted(false);
        StatesTest::TearDown();
    }
    template <typename H>
    H& Enter(int screen) {
        GoTo(screen, true);
        auto* handler = dynamic_cast<H*>(Top()->GetHandler());
        EXPECT_NE(handler, nullptr) << screen;
        Take();
        return *handler;
    }
    SoundManager& sound() { return *game().GetSoundManager(); }
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }
};

TEST_F(RaceHandlerTest, CountdownsPutTheRaceBackToItsStartAndHoldTheCars) {
    struct Case {
        int screen, countdown;
    };
    for (const Case& c : {Case{51, ResetCountdownHandler::kCountdownMs}, Case{47, CountdownHandler::kCountdownMs}}) {
        GetRacer(1)->SetControllerType(1);
        GetRacer(0)->SetFinished(true);
        GoTo(c.screen, true);
        auto* handler = dynamic_cast<RaceCountdown*>(Top()->GetHandler());
        ASSERT_NE(handler, nullptr);
        // The state's first update runs with 1 ms.
        EXPECT_EQ(handler->GetCountdown(), c.countdown - 1) << c.screen;
        EXPECT_TRUE(game().IsRaceHalted());
        // The countdown holds every engine at 2500 rpm (the cars' own step
        // runs after it in a frame).
        handler->Update(1);
        for (int i = 0; i < GetRacerCount(); ++i) {
            // Back in their race controllers, the player's and the computer's
            // controls held off until GO.
            EXPECT_EQ(GetRacer(i)->GetControllerType(), GetRacer(i)->IsLocalPlayer() ? 0 : 1) << i;
            if (PlayerCarControls* controls = GetRacer(i)->GetControls()) EXPECT_FALSE(controls->IsEnabled()) << i;
            EXPECT_EQ(GetRacer(i)->GetGridSlot(), GetRacerCount() - 1 - i) << "the slot loading gave it";
            EXPECT_EQ(GetRacer(i)->GetRpm(), 2500);
        }
        EXPECT_FALSE(GetRacer(0)->HasFinished()) << "the car's race reset clears the finish";
        EXPECT_EQ(game().GetCameraManager()->m_nCameraIndex, 3);
        // A player who dropped while the race loaded, on a connected session.
        MpRaceManager* mp = GetRaceManager();
        Comms comms(mp);
        comms.m_connectionType = Comms::kBluetooth;
        comms.SetDeviceConnected(1);
        const int dropped = GetRacerCount() - 1;
        MpPlayerDetails& marked = mp->m_players[mp::kMaxPlayers - 1];
        marked.status = 3;
        marked.device = 1;
        marked.playerId = static_cast<std::int8_t>(dropped);
        mp->m_pComms = &comms;
        GoTo(40, true);
        mp->m_pComms = nullptr;
        EXPECT_FALSE(game().IsRaceHalted()) << "the stop lowers the halt";
        EXPECT_EQ(marked.status, c.screen == 47 ? 2 : 3) << "the marked players go as the multiplayer race starts";
        marked = MpPlayerDetails{};
        marked.device = marked.playerId = -1;
        if (RaceCar* car = mp->GetRaceCar(dropped)) car->SetRaceOver(false);
        game().ChangeScreen(46, true);
        kit.RunFrames(1, 1);
        // Dropping while the race loads, before the clock is shared: only marked.
        ASSERT_STREQ(game().GetCurrentState()->GetName(), "GS_Race_Load");
        marked.status = 1;
        marked.device = 1;
        marked.playerId = 9;
        mp->m_syncBaseTime = 0;
        mp->OnPlayerDisconnectedWhileLoading(9);
        EXPECT_EQ(marked.status, 3) << "left for the race start";
        marked = MpPlayerDetails{};
        marked.device = marked.playerId = -1;
        mp->MP_ClearNotices();
        LoadSceneSteps();
    }
}

TEST_F(RaceHandlerTest, ARestartPutsTheRaceClocksBackAndClearsTheElimination) {
    auto* track = dynamic_cast<TrackScene*>(game().GetScene());
    ASSERT_NE(track, nullptr);
    track->*TrackClocks::lowSpeedLoop = 700;
    (track->*TrackClocks::topGearNitro)[1] = 900;
    GetRacer(-1)->m_eliminated = true;

    GoTo(51, true);  // the restart's countdown
    EXPECT_EQ(track->GetLowSpeedLoopTime(), 0);
    EXPECT_EQ((track->*TrackClocks::topGearNitro)[1], 0);
    EXPECT_FALSE(GetRacer(-1)->m_eliminated) << "a restarted race has no one eliminated";
}

TEST_F(RaceHandlerTest, CountdownCuesSoundOnceEachAndDriveFollowsBelowZero) {
    auto& handler = Enter<ResetCountdownHandler>(51);
    handler.Start();
    handler.Update(1999);
    EXPECT_FALSE(handler.HasCued(0)) << "3501 ms left";
    handler.Update(1);
    EXPECT_TRUE(handler.HasCued(0));
    EXPECT_TRUE(sound().IsPlayingForSound(354));
    EXPECT_TRUE(sound().IsPlayingForSound(22)) << "three or more racers";
    EXPECT_FALSE(handler.HasCued(1));
    // One long frame crosses every remaining cue.
    handler.Update(3400);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(handler.HasCued(i)) << i;
    for (int uid : {353, 352, 355}) EXPECT_TRUE(sound().IsPlayingForSound(uid)) << uid;
    handler.Update(100);
    EXPECT_EQ(handler.GetCountdown(), 0);
    EXPECT_EQ(Screen(), 51) << "0 ms left is not yet below zero";
    handler.Update(1);
    EXPECT_EQ(Screen(), 52);
    // GO: every car is driven by its race controller with its controls on.
    kit.RunFrames(1, 33);
    for (int i = 0; i < GetRacerCount(); ++i) {
        EXPECT_EQ(GetRacer(i)->GetControllerType(), GetRacer(i)->IsLocalPlayer() ? 0 : 1) << i;
        if (PlayerCarControls* controls = GetRacer(i)->GetControls()) EXPECT_TRUE(controls->IsEnabled()) << i;
    }
}

TEST_F(RaceHandlerTest, CountdownDigitsFollowTheTimeLeft) {
    const std::pair<int, int> cases[] = {{4000, -1}, {3501, -1}, {3500, 2}, {2501, 2}, {2500, 1},
                                         {1501, 1},  {1500, 0},  {201, 0},   {200, 3},  {-5, 3}};
    for (const auto& [ms, frame] : cases) EXPECT_EQ(RaceCountdown::DigitFrame(ms), frame) << ms;
}

TEST_F(RaceHandlerTest, ASinglePlayerDragRaceShowsTheDragTutorialFirst) {
    for (int seen : {0, 1}) {
        auto& handler = Enter<ResetCountdownHandler>(51);
        game().SetRaceType(5);
        profile().oneTimeFlags[1] = static_cast<std::uint8_t>(seen);
        handler.Update(1);
        EXPECT_EQ(states().GetPendingScreenId() == 72, seen == 0) << seen;
        game().SetRaceType(0);
        GoTo(52, true);
    }
}

TEST_F(RaceHandlerTest, TrackPreviewSkipsOnKeyDownOrTouchReleaseAndRestoresTheLatestControllers) {
    GetRacer(0)->SetControllerType(0);
    auto& preview = Enter<TrackPreviewHandler>(48);
    EXPECT_TRUE(game().IsRaceHalted());
    for (int i = 0; i < GetRacerCount(); ++i) EXPECT_EQ(GetRacer(i)->GetControllerType(), 1) << "the AI drives";
    // A second start puts the scene back first, which gives every car its
    // race controller, and keeps those: its stop gives the player's car
    // back to the player, not to the computer that drove it.
    preview.Start();
    GetRacer(0)->m_gridSlot = -1;
    preview.Stop();
    EXPECT_FALSE(game().IsRaceHalted());
    for (int i = 0; i < GetRacerCount(); ++i)
        EXPECT_EQ(GetRacer(i)->GetControllerType(), GetRacer(i)->IsLocalPlayer() ? 0 : 1) << i;
    preview.Start();
    struct Case {
        bool key;
        int type;
        bool skips;
    };
    for (const Case& c : {Case{true, 1, false}, Case{true, 2, false}, Case{false, 0, false}, Case{false, 1, false},
                          Case{true, 0, true}, Case{false, 2, true}}) {
        if (c.key)
            preview.OnKey(c.type, 0);
        else
            preview.OnTouch(c.type, 10, 10, 0);
        EXPECT_EQ(Screen() != 48, c.skips) << c.key << " " << c.type;
        if (Screen() != 48) GoTo(48, true);
    }
}

// The preview starts the scene over, with no traffic left on the road, and
// the computer drives every car, the player's too, until a key goes down;
// the free race's countdown follows, each car on the slot loading gave it
// with its race controller.
TEST_F(RaceHandlerTest, TrackPreviewStartsTheSceneOverAndTheComputerDrivesUntilAKeyGoesDown) {
    auto* track = dynamic_cast<TrackScene*>(game().GetScene());
    ASSERT_NE(track, nullptr);
    TrafficManager& traffic = *game().GetTrafficManager();
    const auto onTheRoad = [&] {
        int shown = 0;
        for (int i = 0; i < traffic.GetCarCount(); ++i)
            if (traffic.GetCar(i)->IsVisible()) ++shown;
        return shown;
    };
    const int n = GetRacerCount();
    std::vector<int> slots;
    for (int i = 0; i < n; ++i) slots.push_back(GetRacer(i)->GetGridSlot());
    // A race left with a traffic car on the road and a nitro clock running.
    traffic.GetCar(0)->SetVisible(true);
    (track->*TrackClocks::topGearNitro)[1] = 900;
    ASSERT_EQ(onTheRoad(), 1);

    GoTo(48, true);
    EXPECT_TRUE(game().IsRaceHalted());
    EXPECT_EQ(onTheRoad(), 0) << "the preview starts the scene over";
    EXPECT_EQ((track->*TrackClocks::topGearNitro)[1], 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(GetRacer(i)->GetControllerType(), 1) << i << ": the computer drives";
    RaceCar* player = GetRacer(-1);
    const zorvex::core::vector3df from = player->GetPosition();
    kit.RunFrames(60, 33);
    const zorvex::core::vector3df moved = player->GetPosition() - from;
    EXPECT_GT(std::hypot(moved.X, moved.Z), 1.0f) << "the player's car is driven in the preview";

    Key(KeyStateReceiver::kPressed, 1u);
    kit.RunFrames(1, 33);
    ReleaseAllKeys();
    ASSERT_EQ(Screen(), 51) << "the free race's countdown follows the skip";
    for (int i = 0; i < n; ++i) {
        RaceCar* car = GetRacer(i);
        EXPECT_EQ(car->GetControllerType(), car->IsLocalPlayer() ? 0 : 1) << i;
        ASSERT_EQ(car->GetGridSlot(), slots[i]) << i;
        const zorvex::core::vector3df at = track->GetGridDummy(slots[i])->getAbsolutePosition();
        EXPECT_NEAR(car->GetPosition().X, at.X, 0.1f) << i;
        EXPECT_NEAR(car->GetPosition().Z, at.Z, 0.1f) << i;
    }
}

// The cars stand touching on the grid while a start screen holds them: at
// GO none of them has hit another, so a car wrecked just after is no
// takedown of the player's.
TEST_F(RaceHandlerTest, TouchesOnTheGridAreNoHitsOfTheRace) {
    RaceCar* player = GetRacer(-1);
    RaceCar* other = GetRacer(1);
    ASSERT_NE(player, other);
    for (int screen : {51, 47, 50}) {
        GoTo(screen, true);
        // The car-pair contact notes the touch on both cars.
        other->RecordContactWith(player);
        player->RecordContactWith(other);
        GoTo(52, true);
        const int takedowns = player->m_takedowns;
        other->SetDamageState(1, false);
        kit.RunFrames(1, 33);
        EXPECT_EQ(player->m_takedowns, takedowns) << screen;
        GoTo(52, true);
    }
}

// A level script may hide parts of the sky; the pause menu's restart shows
// the whole sky again.
TEST_F(RaceHandlerTest, ThePauseMenusRestartShowsTheWholeSkyAgain) {
    auto* track = dynamic_cast<TrackScene*>(game().GetScene());
    ASSERT_NE(track, nullptr);
    auto* sky = dynamic_cast<SkyboxSceneNode*>(track->GetSkybox());
    ASSERT_TRUE(sky && sky->GetSkyScene());
    const auto& parts = sky->GetSkyScene()->getChildren();
    ASSERT_FALSE(parts.empty());
    GoTo(52, true);
    for (zorvex::scene::ISceneNode* part : parts) part->setVisible(false);
    GoTo(73);
    auto* menu = dynamic_cast<GS_IGM*>(Top());
    ASSERT_NE(menu, nullptr);
    menu->AskQuestion(GS_IGM::kRestartQuestion);
    menu->Confirm();
    for (zorvex::scene::ISceneNode* part : parts) EXPECT_TRUE(part->isVisible()) << part->getName();
}

// A restart keeps the cars: the new attempt counts nothing of the last,
// neither the player's score, bonus money and drift chains nor any car's
// take-downs, bonus points, splits, once-per-race awards or finish; the
// start camera also takes the rabbit off.
TEST_F(RaceHandlerTest, ARestartCountsNothingOfTheLastAttempt) {
    RaceCar& player = *GetRacer(-1);
    RaceCar& other = *GetRacer(1);
    ASSERT_NE(&player, &other);
    struct Case {
        bool pauseMenu;  // the pause menu's restart, else the start camera
        int screen;
    };
    for (const Case& c : {Case{true, 51}, Case{false, 50}}) {
        GoTo(52, true);
        player.m_score = 4200;
        player.m_pendingScore = 300;
        player.m_bonusMoney = 1000;
        player.m_driftTotal = 2500;
        player.m_driftChainPoints = 400;
        player.m_driftMultiplier = 5;
        player.m_driftEvents.push_back({1200, 1});
        for (RaceCar* car : {&player, &other}) {
            car->m_takedowns = 3;
            car->m_bonusScore = 2000;
            car->m_finishPending = true;
            car->m_awardGiven[9] = 1;
            car->m_splitTimes[0] = 15000;
            car->m_splitLaps[0] = 1;
            car->m_isRabbit = 1;
        }
        if (c.pauseMenu) {
            GoTo(73);
            auto* menu = dynamic_cast<GS_IGM*>(Top());
            ASSERT_NE(menu, nullptr);
            menu->AskQuestion(GS_IGM::kRestartQuestion);
            menu->Confirm();
            for (int f = 0; f < 10 && Screen() != c.screen; ++f) kit.RunFrames(1, 33);
        } else {
            GoTo(c.screen, true);
        }
        ASSERT_EQ(Screen(), c.screen);
        EXPECT_EQ(player.m_score, 0u) << c.screen;
        EXPECT_EQ(player.m_pendingScore, 0u) << c.screen;
        EXPECT_EQ(player.m_bonusMoney, 0) << c.screen;
        EXPECT_EQ(player.m_driftTotal, 0) << c.screen;
        EXPECT_EQ(player.m_driftChainPoints, 0) << c.screen;
        EXPECT_EQ(player.m_driftMultiplier, player.m_driftMultiplierBase) << c.screen;
        EXPECT_TRUE(player.m_driftEvents.empty()) << c.screen;
        for (RaceCar* car : {&player, &other}) {
            EXPECT_EQ(car->m_takedowns, 0) << c.screen;
            EXPECT_EQ(car->m_bonusScore, 0) << c.screen;
            EXPECT_FALSE(car->m_finishPending) << c.screen;
            EXPECT_EQ(car->m_awardGiven[9], 0) << c.screen << ": the lead bonus can be won again";
            EXPECT_EQ(car->m_splitTimes[0], 0) << c.screen;
            EXPECT_EQ(car->m_splitLaps[0], 0) << c.screen;
            if (c.screen == 50) EXPECT_EQ(car->m_isRabbit, 0) << "the start camera takes the rabbit off";
            car->m_isRabbit = 0;
        }
    }
}

TEST_F(RaceHandlerTest, StartCameraHoldsTheCarsUntilItsAnimationEnds) {
    game().SetScreenEffect(false);
    std::vector<int> slots;
    for (int i = 0; i < GetRacerCount(); ++i) slots.push_back(GetRacer(i)->GetGridSlot());
    auto& start = Enter<RaceStartCameraHandler>(50);
    EXPECT_TRUE(game().IsRaceHalted());
    EXPECT_TRUE(game().IsScreenEffectOn()) << "the start's screen effect starts over";
    for (int i = 0; i < GetRacerCount(); ++i) EXPECT_EQ(GetRacer(i)->GetControllerType(), 4) << i;
    start.Update(33);
    EXPECT_EQ(GetRacer(1)->GetRpm(), 2500);
    EXPECT_FALSE(game().GetTrafficManager()->IsEnabled());
    EXPECT_FLOAT_EQ(game().GetCameraManager()->m_letterbox.m_fSize, 1.0f) << "the start camera shows the bars";
    EXPECT_EQ(game().GetCameraManager()->m_letterbox.m_nFadeStartMs, 0) << "until GO";
    EXPECT_TRUE(game().IsCinematic(0));
    start.OnRaceEnd();
    EXPECT_EQ(Screen(), 52);
    kit.RunFrames(1, 33);
    EXPECT_FALSE(game().IsRaceHalted());
    EXPECT_FLOAT_EQ(game().GetCameraManager()->m_letterbox.m_fSize, 0.0f) << "the bars go at GO";
    EXPECT_FALSE(game().IsCinematic(0));
    EXPECT_TRUE(game().IsScreenEffectOn()) << "the start's fade runs for a second from GO";
    for (int i = 0; i < GetRacerCount(); ++i) EXPECT_EQ(GetRacer(i)->GetGridSlot(), slots[i]) << "its own slot";
    kit.RunFrames(31, 33);
    EXPECT_FALSE(game().IsScreenEffectOn()) << "the start's fade is over: the corner tap pauses no more";
}

// A career race's start and finish ceremony are filmed by the track's own
// scene cameras: each stands above the ground and looks at what it shows,
// the reversed start at the reversed grid (where the player's place stands
// mirrored about the racing line's last node), each ceremony at the finish
// line.
TEST_F(RaceHandlerTest, TheStartAndFinishCamerasAreTheTracksOwnAndLookAtTheRace) {
    struct Case {
        int screen;
        bool start;
    };
    RaceCar* player = GetRacer(-1);
    ASSERT_NE(player, nullptr);
    SplineManager& splines = *SplineManager::Peek();
    const zorvex::core::vector3df line = splines.GetNodePosition(0, 0);
    const zorvex::core::vector3df lastNode = splines.GetNodePosition(0, splines.GetNodeCount(0) - 1);
    for (const Case& c : {Case{50, true}, Case{59, false}, Case{60, false}, Case{61, false}, Case{62, false}}) {
        GoTo(c.screen, true);
        Take();
        const zorvex::scene::ICameraSceneNode* camera = game().GetCameraManager()->GetCameraNode();
        ASSERT_NE(camera, nullptr) << c.screen;
        EXPECT_EQ(camera->getType(), zorvex::scene::makeSceneNodeTypeCode('d', 'a', 'e', 'c'))
            << c.screen << ": the scene's camera, not one made in its place";
        const zorvex::core::vector3df eye = camera->getAbsolutePosition();
        EXPECT_GT(eye.Y, 2.0f) << c.screen << ": above the ground, not on it";
        zorvex::core::vector3df shown = line;
        if (c.start) {
            shown = player->GetPosition();
            shown.X = 2.0f * lastNode.X - shown.X;
        }
        zorvex::core::vector3df ahead(0.0f, 0.0f, -1.0f);
        camera->getAbsoluteTransformation().rotateVect(ahead);
        const zorvex::core::vector3df toShown = (shown - eye).normalize();
        EXPECT_GT(ahead.normalize().dotProduct(toShown), std::cos(camera->getFovy() / 2.0f))
            << c.screen << ": inside the view";
    }
}

// The sample track's switchable start zone, on at the start.
const CollisionManager::FloorZone* StartZone() {
    CollisionManager* collision = CollisionManager::GetInstance();
    if (!collision) return nullptr;
    for (const auto& zone : collision->GetFloorZones())
        if (zone.name == "CollisionFloor_enabled_start") return &zone;
    return nullptr;
}

TEST_F(RaceHandlerTest, EachStartScreenPutsTheZonesTheHudAndTheControllersBackAsItsKindAsks) {
    struct Case {
        int screen;
        bool textsCleared, controllersReset;
    };
    Hud* hud = Hud::Peek();
    ASSERT_NE(hud, nullptr);
    HudText* texts[] = {hud->messageLine1, hud->messageLine2, hud->messageLine3, hud->centreMessage};
    for (HudText* text : texts) ASSERT_NE(text, nullptr);
    ASSERT_NE(StartZone(), nullptr);
    for (const Case& c : {Case{51, true, true}, Case{47, false, false}, Case{50, true, false}, Case{48, false, false}}) {
        CollisionManager::GetInstance()->SetFloorZoneEnabled("CollisionFloor_enabled_start", false);
        ASSERT_FALSE(StartZone()->enabled);
        for (HudText* text : texts) text->Push("left over", 10.0f, 0, zorvex::video::SColor(255, 255, 255, 255));
        Take();
        GoTo(c.screen, true);
        EXPECT_TRUE(StartZone()->enabled) << c.screen << ": the switchable zones start over";
        for (HudText* text : texts) EXPECT_EQ(text->GetMessages().empty(), c.textsCleared) << c.screen;
        EXPECT_EQ(Count(Take(), "Gamepad.Reset"), c.controllersReset ? 1 : 0) << c.screen;
        GoTo(52, true);
    }
}

TEST_F(RaceHandlerTest, ADragRaceNumbersTheLanesAwayFromTheRightAxisAmongTheCarsThatExist) {
    // Sideways offsets along one shared right axis (local +X, the driver's
    // left): the car furthest along it has every other car on its other
    // side and takes lane 0 ("DRAG_LEFT_2"); the car furthest the other way
    // has nobody there (rank 0) and takes lane 3.
    const float offsets[4] = {1.0f, -3.0f, 5.0f, -1.0f};
    const int n = std::min(GetRacerCount(), 4);
    ASSERT_GE(n, 3);
    // Racers 0 to 2 rank 1, 0, 2 among themselves; a fourth car at -1 lies
    // beyond racer 1 only.
    const int ranks3[3] = {1, 0, 2};
    const int ranks4[4] = {2, 0, 3, 1};
    struct Case {
        int screen, raceType;
    };
    for (const Case& c : {Case{51, 5}, Case{47, 5}, Case{51, 0}}) {
        auto& handler = Enter<RaceCountdown>(c.screen);
        game().SetRaceType(c.raceType);
        RaceCar* first = GetRacer(0);
        zorvex::core::vector3df heading(0.0f, first->GetRotation().Y, 0.0f);
        const zorvex::core::vector3df base = first->GetPosition();
        for (int i = 0; i < n; ++i) {
            zorvex::core::vector3df rotation = heading;
            GetRacer(i)->SetPhysicRotation(rotation, true);
            GetRacer(i)->SetDragRank(0);
        }
        const zorvex::core::vector3df right = first->GetRightVector();
        for (int i = 0; i < n; ++i) GetRacer(i)->SetPosition(base + right * offsets[i]);
        PlayerCarControls* controls = GetRacer(-1)->GetControls();
        if (controls) controls->SetGearboxMode(0);
        handler.Stop();
        for (int i = 0; i < n; ++i) {
            const int rank = c.raceType != 5 ? 0 : n == 3 ? ranks3[i] : ranks4[i];
            EXPECT_EQ(GetRacer(i)->GetDragRank(), rank) << c.screen << " racer " << i;
            if (c.raceType == 5) EXPECT_EQ(GetRacer(i)->GetDragLane(), 3 - rank) << c.screen << " racer " << i;
        }
        if (controls) EXPECT_EQ(controls->GetSettings().gearboxMode, c.raceType == 5 ? 1 : 0) << "a manual gearbox";
        game().SetRaceType(0);
        GoTo(52, true);
    }
}

TEST_F(RaceHandlerTest, StartCameraCarriesTheCarsOnTheirGridDummies) {
    auto* track = dynamic_cast<TrackScene*>(game().GetScene());
    ASSERT_NE(track, nullptr);
    // A countdown has placed the cars on their slots, hiding the dummies.
    GoTo(51, true);
    ASSERT_GE(GetRacer(0)->GetGridSlot(), 0);
    ASSERT_FALSE(track->GetGridDummy(GetRacer(0)->GetGridSlot())->isVisible());
    // Cars left just past the line.
    for (int i = 0; i < GetRacerCount(); ++i) GetRacer(i)->m_pathNode = 1;
    auto& start = Enter<RaceStartCameraHandler>(50);
    for (int i = 0; i < GetRacerCount(); ++i) {
        RaceCar* car = GetRacer(i);
        EXPECT_EQ(car->GetCurrentPathNode(), 0) << i << ": behind the line, so crossing it counts";
        ASSERT_GE(car->GetGridSlot(), 0);
        ASSERT_LT(car->GetGridSlot(), track->GetGridDummyCount());
        zorvex::scene::ISceneNode* dummy = track->GetGridDummy(car->GetGridSlot());
        zorvex::scene::ISceneNode* node = car->GetSceneNode();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getParent(), dummy) << i;
        EXPECT_TRUE(dummy->isVisible()) << i << ": a hidden dummy would hide its car";
        EXPECT_EQ(node->getPosition(), zorvex::core::vector3df(0.0f, 0.0f, 0.0f)) << i;
    }
    // The camera's animation moves a dummy: its car follows.
    zorvex::scene::ISceneNode* dummy = track->GetGridDummy(GetRacer(1)->GetGridSlot());
    const zorvex::core::vector3df was = dummy->getPosition();
    dummy->setPosition(was + zorvex::core::vector3df(4.0f, 0.0f, -2.0f));
    dummy->updateAbsolutePosition(false);
    start.Update(33);
    const zorvex::core::vector3df at = dummy->getAbsolutePosition();
    EXPECT_NEAR(GetRacer(1)->GetPosition().X, at.X, 1e-3f);
    EXPECT_NEAR(GetRacer(1)->GetPosition().Z, at.Z, 1e-3f);
    dummy->setPosition(was);
    dummy->updateAbsolutePosition(false);
    start.OnRaceEnd();
    kit.RunFrames(1, 33);
    for (int i = 0; i < GetRacerCount(); ++i) {
        zorvex::scene::ISceneNode* node = GetRacer(i)->GetSceneNode();
        zorvex::scene::ISceneNode* dummy = track->GetGridDummy(GetRacer(i)->GetGridSlot());
        EXPECT_NE(node->getParent(), dummy) << i << ": back off the dummy";
        EXPECT_NE(node->getParent(), nullptr) << i;
        EXPECT_FALSE(dummy->isVisible()) << i;
    }
}

// Loading gives every racer its grid slot, the player the last one; every
// way to the start (the first countdown, GO, a restart from the pause menu,
// the start camera) puts each car back on that slot's dummy. The computer
// cars set off from GO without minding the others: a player who stands
// still behind them is not hit.
TEST_F(RaceHandlerTest, EveryStartPutsEachRacerOnTheSlotLoadingGaveIt) {
    auto* track = dynamic_cast<TrackScene*>(game().GetScene());
    ASSERT_NE(track, nullptr);
    const int n = GetRacerCount();
    ASSERT_LE(n, track->GetGridDummyCount());
    std::vector<int> slots;
    for (int i = 0; i < n; ++i) slots.push_back(GetRacer(i)->GetGridSlot());
    EXPECT_EQ(GetRacer(-1)->GetGridSlot(), n - 1) << "the player starts at the back";
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) EXPECT_NE(slots[i], slots[j]) << i << " and " << j << " share a slot";

    const auto onTheirSlots = [&](const char* when) {
        for (int i = 0; i < n; ++i) {
            RaceCar* car = GetRacer(i);
            ASSERT_EQ(car->GetGridSlot(), slots[i]) << when << ": racer " << i;
            zorvex::scene::ISceneNode* dummy = track->GetGridDummy(slots[i]);
            ASSERT_NE(dummy, nullptr) << when;
            const zorvex::core::vector3df at = dummy->getAbsolutePosition();
            EXPECT_NEAR(car->GetPosition().X, at.X, 0.1f) << when << ": racer " << i;
            EXPECT_NEAR(car->GetPosition().Z, at.Z, 0.1f) << when << ": racer " << i;
        }
        RaceCar* player = GetRacer(-1);
        const zorvex::core::vector3df ahead = player->GetForwardVector();
        for (int i = 0; i < n; ++i)
            if (GetRacer(i) != player)
                EXPECT_GT((GetRacer(i)->GetPosition() - player->GetPosition()).dotProduct(ahead), 1.0f)
                    << when << ": racer " << i << " stands ahead of the player";
    };

    game().ChangeScreen(49);
    kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 51) << "the free race's countdown";
    onTheirSlots("the first countdown");
    for (int f = 0; f < 400 && Screen() != 52; ++f) kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 52);
    onTheirSlots("GO");

    GoTo(73);
    auto* menu = dynamic_cast<GS_IGM*>(Top());
    ASSERT_NE(menu, nullptr);
    menu->AskQuestion(GS_IGM::kRestartQuestion);
    menu->Confirm();
    for (int f = 0; f < 10 && Screen() != 51; ++f) kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 51) << "the restart's countdown";
    onTheirSlots("the restart");

    GoTo(50, true);
    for (int f = 0; f < 1200 && Screen() != 52; ++f) kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 52) << "the start camera's animation ends";
    onTheirSlots("the start camera's end");

    // Eight seconds from GO with the player's foot off the pedals.
    RaceCar* player = GetRacer(-1);
    const zorvex::core::vector3df start = player->GetPosition();
    float furthest = 0.0f;
    for (int f = 0; f < 8000 / 33; ++f) {
        kit.RunFrames(1, 33);
        const zorvex::core::vector3df moved = player->GetPosition() - start;
        furthest = std::max(furthest, std::hypot(moved.X, moved.Z));
    }
    EXPECT_LT(furthest, 0.2f) << "the player's car was pushed off its slot";
}

TEST_F(RaceHandlerTest, FinishOrbitSwingsRoundThenTheDebriefingFollows) {
    GetRacer(0)->SetControllerType(0);
    GetRacer(1)->SetControllerType(1);
    GetRacer(0)->SetRacePosition(1);
    GoTo(52, true);
    auto& orbit = Enter<FinishOrbitHandler>(63);
    EXPECT_TRUE(game().IsFinishPresentation());
    for (int i = 0; i < GetRacerCount(); ++i) {
        EXPECT_EQ(GetRacer(i)->GetControllerType(), 1) << i;
        EXPECT_TRUE(GetRacer(i)->IsCrashSuppressed());
    }
    // Set on entry; the entering frame's driver step then ran 33 ms.
    EXPECT_EQ(GetRacer(0)->GetAIDriver()->selector.sinceStart, 10000 + 33)
        << "the player's car may use its nitro at once";
    EXPECT_TRUE(sound().IsPlayingForSound(577) || sound().GetMusicId() == 577);
    // The frame that entered the screen ran 33 ms.
    EXPECT_EQ(orbit.GetRemaining(), FinishOrbitHandler::kLengthMs - 33);
    orbit.Update(2000 - 33);
    EXPECT_FLOAT_EQ(orbit.GetAngle(), 77.5f);
    EXPECT_FLOAT_EQ(orbit.GetBlend(), 0.5f);
    EXPECT_FLOAT_EQ(game().GetCameraManager()->m_fOrbitYaw, 77.5f * 0.5f);
    orbit.Update(2000);
    EXPECT_FLOAT_EQ(orbit.GetAngle(), 155.0f);
    EXPECT_FLOAT_EQ(orbit.GetBlend(), 1.0f);
    orbit.Update(999);
    EXPECT_FLOAT_EQ(orbit.GetAngle(), 155.0f) << "the swing stops at 155 degrees";
    EXPECT_EQ(states().GetPendingScreenId(), 0);
    orbit.Update(1);
    EXPECT_EQ(states().GetPendingScreenId(), 74);
    GetRacer(1)->SetCrashMode(true);
    kit.RunFrames(1, 33);
    EXPECT_FALSE(GetRacer(1)->IsCrashed()) << "the wreck is cleared";
    EXPECT_FALSE(game().IsFinishPresentation());
    EXPECT_EQ(GetRacer(0)->GetControllerType(), 0) << "the controller types come back";
    EXPECT_EQ(GetRacer(1)->GetControllerType(), 1);
    EXPECT_FALSE(GetRacer(0)->IsCrashSuppressed());
    EXPECT_FLOAT_EQ(game().GetCameraManager()->m_fOrbitYaw, 0.0f);
}

TEST_F(RaceHandlerTest, AFreeRaceRunsFromTheCountdownThroughTheFinishToTheDebriefing) {
    game().ChangeScreen(49);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 51) << "a free race counts down without the start camera";
    kit.RunFrames(5500 / 33 + 2, 33);
    EXPECT_EQ(Screen(), 52);
    EXPECT_FALSE(game().IsRaceHalted());
    GetRacer(-1)->SetLap(game().GetLapCount() + 1);
    kit.RunFrames(2, 33);
    EXPECT_EQ(Screen(), 63) << "outside the career the orbit shows the finish";
    EXPECT_TRUE(GetRacer(-1)->HasFinished());
    kit.RunFrames(4900 / 33, 33);
    EXPECT_EQ(Screen(), 63);
    kit.RunFrames(5, 33);
    EXPECT_EQ(Screen(), 74);
    auto* debrief = dynamic_cast<GS_Debrief*>(Top());
    ASSERT_NE(debrief, nullptr);
    debrief->OnContinue();
    EXPECT_EQ(states().GetPendingScreenId(), 4) << "continue leads back to the menus";
}

// A race starts with nothing earned: what the last race earned and its
// place bonus (still shown by its debriefing) neither show on this race's
// debriefing nor reach the player's cash a second time.
TEST_F(RaceHandlerTest, ANewRaceStartsWithNothingEarnedAndPaysOnlyItsOwnEarnings) {
    game().m_raceEarnings = 11500;
    game().m_positionBonus = 2500;
    const int cash = profile().cash;
    game().ChangeScreen(49);
    kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 51) << "the countdown";
    EXPECT_EQ(game().m_raceEarnings, 0);
    EXPECT_EQ(game().m_positionBonus, 0);
    for (int f = 0; f < 400 && Screen() != 52; ++f) kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 52) << "GO";
    GetRacer(-1)->SetLap(game().GetLapCount() + 1);
    for (int f = 0; f < 400 && Screen() != 74; ++f) kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 74) << "the debriefing";
    EXPECT_LT(game().m_raceEarnings, 11500);
    EXPECT_EQ(profile().cash - cash, game().m_raceEarnings + game().m_positionBonus) << "this race's own reward";
}

// An elimination race in which the player never drives: its car stands at
// the back of the grid (no car behind to push it along), the others drive
// away, the race's own frames rank it last and the first elimination takes
// it out; the debriefing follows with nothing paid.
TEST_F(RaceHandlerTest, AnEliminationTakesOutAPlayerWhoStaysBehindTheGridAndPaysNothing) {
    game().SetRaceType(1);
    RaceParameters p = game().GetRaceParameters();
    p.valueD = 8;  // the first elimination after 8 s
    p.valueE = 5;
    game().SetRaceParameters(p);
    const int cash = profile().cash;
    const int earnings = game().m_raceEarnings;
    game().ChangeScreen(49);
    kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 51) << "the countdown";
    const int racers = GetRacerCount();
    ASSERT_GE(racers, 4);
    RaceCar& player = *GetRacer(-1);
    ASSERT_EQ(&player, GetRacer(0));
    for (int f = 0; f < 400 && Screen() != 52; ++f) kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 52) << "GO";

    std::string places;
    int place = 0;
    for (int f = 0; f < 600 && Screen() == 52 && states().GetPendingScreenId() == 0; ++f) {
        kit.RunFrames(1, 33);
        if (player.GetRacePosition() != place) places += " " + std::to_string(place = player.GetRacePosition());
    }
    EXPECT_EQ(places, " " + std::to_string(racers)) << "last all along";
    EXPECT_TRUE(player.m_eliminated);
    for (int i = 1; i < racers; ++i) EXPECT_FALSE(GetRacer(i)->m_eliminated) << i;
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 74) << "the debriefing";
    EXPECT_EQ(profile().cash, cash) << "no reward";
    EXPECT_EQ(game().m_raceEarnings, earnings);
}

} // namespace
