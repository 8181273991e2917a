// The screens that interrupt driving (crash, rewind and the event shots) on
// the real game over a loaded sample track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "cars/RaceCar.h"
#include "Network/MpManager.h"
#include "StatesTestSupport.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "cars/CarCounterSet.h"
#include "cars/CarData.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "input/KeyStateReceiver.h"
#include "objects/LevelObjectContainer.h"
#include "objects/LevelObjectInstance.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "qan/QanEngine.h"
#include "sound/SoundManager.h"
#include "states/CrashHandler.h"
#include "states/GameStateHandler.h"
#include "states/RewindHandler.h"
#include "states/ShotHandlers.h"
#include "support/video/CRecordingVideoDriver.h"
#include "ui/hud/Hud.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"
#include "world/TrackScene.h"
#include "zorvex/IEventReceiver.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/video/CMaterialRendererManager.h"

using namespace statestest;

namespace {

// The sound event of every heavy crash.
constexpr int kHeavyCrashEvent = 47;
// The sound engine's status of a voice fading out.
constexpr int kFadingOut = 33;

class InterruptionTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        game().SetSelectedTrack(game().GetTrackList()->FindTrack(2));
        game().SetRaceType(0);
        GoTo(46);
        LoadSceneSteps();
        ASSERT_NE(GetRacer(-1), nullptr);
        profile().oneTimeFlags[0] = 0;
    }
    void TearDown() override {
        if (!kit.IsStarted()) return StatesTest::TearDown();  // nothing was set up
        MpManager::GetInstance()->m_pComms = nullptr;
        profile().oneTimeFlags[0] = 0;
        StopSlowMotion();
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
    // Drives long enough for a rewind to be offered.
    void Record(int screen = 52) {
        GoTo(screen, true);
        kit.RunFrames(150, 33);
        ASSERT_TRUE(rewind().IsRecordingAvailable());
    }
    // A press (0), move (1) or release (2) in the middle of a HUD element.
    static void TouchCentre(GameStateHandler& handler, const HudElement* element, int type) {
        const auto& r = element->GetRect();
        handler.OnTouch(type, (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                        (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2, 0);
    }
    SoundManager& sound() { return *game().GetSoundManager(); }
    // The music paused or fading out to a pause (its voice fades on the
    // sound engine's own clock, so the fade may still run).
    bool MusicPausing() {
        const QanEmitterHandle& music = sound().GetMusic();
        return !QanEngine::IsEmitterPlaying(music) || QanEngine::GetEmitterStatus(music) == kFadingOut;
    }
    // The sound engine's voices of the sounds of a sound event.
    std::vector<QanEmitterHandle> EventVoices(int event) {
        std::vector<int> uids;
        sound().GetPack().GetEventSounds(event, uids);
        std::vector<QanEmitterHandle> voices;
        for (int uid : uids) {
            sound().LoadSound(uid);
            const QanDataHandle data = sound().GetSoundData(uid);
            if (!data.IsEmpty()) QanEngine::GetEmitters(data, voices);
        }
        return voices;
    }
    // How many voices of the event's sounds were started since `before`.
    int StartedVoices(int event, const std::vector<QanEmitterHandle>& before) {
        int started = 0;
        for (const QanEmitterHandle& voice : EventVoices(event))
            if (std::find(before.begin(), before.end(), voice) == before.end()) ++started;
        return started;
    }
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }
    RewindManager& rewind() { return *RewindManager::GetInstance(); }
    CameraManager& camera() { return *game().GetCameraManager(); }
    RaceCar& player() { return *GetRacer(-1); }
    // The bonus shot's two bars as its Render draws them at the shutter it
    // has reached, whether the driver batches or not when it is called: from
    // the top and from the bottom, each the shutter's share of half the
    // target, opaque black, with a solid material of their own.
    void ExpectShutterBars(BonusShotHandler& shot) {
        using testsupport::CRecordingVideoDriver;
        CRecordingVideoDriver& driver = kit.driver();
        const bool before = driver.getFeatureFlag(0x100);
        zorvex::video::CMaterialRendererManager* renderers = driver.getMaterialRendererManager();
        const auto solid = renderers->getMaterialRenderer(renderers->getBuiltInMaterialRendererID(3));
        for (bool batching : {false, true}) {
            driver.setFeatureFlag(0x100, batching);
            driver.clearCalls();
            shot.Render();
            EXPECT_EQ(driver.getFeatureFlag(0x100), batching) << "the batching switch is put back";
            const auto size = driver.getCurrentRenderTargetSize();
            const int bar = static_cast<int>(shot.GetShutter() * static_cast<float>(size.Height) * 0.5f);
            const zorvex::core::rect<zorvex::s32> bars[2] = {{0, 0, size.Width, bar},
                                                             {0, size.Height - bar, size.Width, size.Height}};
            const auto drawn = driver.callsOf(CRecordingVideoDriver::ECall::Draw2DRectangle);
            ASSERT_GE(drawn.size(), 2u);
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(drawn[i].Rect, bars[i]) << i;
                for (const zorvex::video::SColor& corner : drawn[i].Colors)
                    EXPECT_EQ(corner.color, zorvex::video::SColor(255, 0, 0, 0).color) << i;
                EXPECT_EQ(drawn[i].Renderer, solid.get()) << "bar " << i << ", batching " << batching;
            }
        }
        driver.setFeatureFlag(0x100, before);
    }
};

TEST_F(InterruptionTest, CrashStartSlowsTheRaceAndOffersTheRewindOnlyWhenWaiting) {
    for (int byte84 : {0, 1}) {
        profile().oneTimeFlags[0] = static_cast<std::uint8_t>(byte84);
        player().m_heavyCrash = 1;
        GoTo(52, true);
        sound().PlayMusic(576, 0.0f);
        sound().SetMusicPlaying(true, 0.0f);
        game().GetLevelObjectContainer()->SetText(3, "");
        const int byModel = CarData::GetCrashSoundEvent(player().GetModelId(), false);
        const auto heavyBefore = EventVoices(kHeavyCrashEvent);
        const auto modelBefore = EventVoices(byModel);
        auto& crash = Enter<CrashHandler>(53);
        EXPECT_TRUE(crash.IsCrashActive());
        EXPECT_EQ(StartedVoices(kHeavyCrashEvent, heavyBefore), 1) << "a heavy crash, whatever the model";
        EXPECT_EQ(StartedVoices(byModel, modelBefore), 0);
        const SlowMotionState slow = GetSlowMotionState();
        EXPECT_FLOAT_EQ(slow.target, 0.3f);
        EXPECT_EQ(slow.total, 800);
        EXPECT_EQ(slow.slowdownTime, 200);
        EXPECT_EQ(slow.speedupTime, 0);
        EXPECT_EQ(camera().GetTargetCarId(), 0);
        EXPECT_EQ(camera().m_nChaseMode, CHASEMODE_CRASH);
        EXPECT_EQ(camera().m_crash.m_nDurationMs, CrashHandler::kCrashTimeMs);
        EXPECT_TRUE(sound().IsDimmed());
        LevelObjectContainer* objects = game().GetLevelObjectContainer();
        EXPECT_EQ(objects->GetText(3), byte84 == 0 ? "Press Rewind" : "") << byte84;
        if (byte84 == 0) EXPECT_GT(objects->GetMessageTimer(3), 19000);
        EXPECT_TRUE(MusicPausing()) << "the music fades out under the crash";
        player().m_heavyCrash = 0;
        GoTo(52, true);
        EXPECT_FALSE(crash.IsCrashActive());
        EXPECT_FALSE(sound().IsDimmed()) << "the stop leaves the ducked mix";
    }
}

TEST_F(InterruptionTest, ACrashSoundsByTheClassOfTheCarsModel) {
    // The sample cars' class values (the car table's sound column) run
    // 0, 4, 6, 8, 10, 12, 14 over the rows, then again.
    struct Case {
        int model;
        bool heavy;
        int event;
    };
    const Case cases[] = {{0, false, 9},  {1, false, 5},  {2, false, 2},  {3, false, 3}, {4, false, 6},
                          {5, false, 7},  {6, false, 8},  {7, false, 9},  {8, false, 5}, {14, false, 9},
                          {3, true, 47},  {-1, false, 4}, {15, false, 4}, {15, true, 47}};
    for (const Case& c : cases)
        EXPECT_EQ(CarData::GetCrashSoundEvent(c.model, c.heavy), c.event) << c.model << " heavy " << c.heavy;

    // The crash screen plays the event of the crashed car's own model: the
    // player's car driven in each class, lightly and heavily crashed.
    const int ownModel = player().GetModelId();
    const Case screens[] = {{0, false, 9}, {1, false, 5}, {2, false, 2}, {3, false, 3}, {4, false, 6},
                            {5, false, 7}, {6, false, 8}, {1, true, 47}, {6, true, 47}};
    for (const Case& c : screens) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << (c.heavy ? " heavy" : " light"));
        GoTo(52, true);
        ASSERT_EQ(player().CarBase::SetModelId(c.model), c.model);
        player().m_heavyCrash = c.heavy ? 1 : 0;
        // Every other crash event stays silent.
        std::vector<std::vector<QanEmitterHandle>> before;
        const int events[] = {2, 3, 4, 5, 6, 7, 8, 9, kHeavyCrashEvent};
        for (int event : events) before.push_back(EventVoices(event));
        Enter<CrashHandler>(53);
        for (std::size_t i = 0; i < std::size(events); ++i)
            EXPECT_EQ(StartedVoices(events[i], before[i]), events[i] == c.event ? 1 : 0) << "event " << events[i];
    }
    player().m_heavyCrash = 0;
    GoTo(52, true);
    player().CarBase::SetModelId(ownModel);
}

TEST_F(InterruptionTest, CrashTimeRunsOutByProfileAndTutorial) {
    struct Case {
        int byte84;
        int screen;  // 53 in the race, 70 in the tutorial
        bool drivesOn;
    };
    for (const Case& c : {Case{1, 53, true}, Case{0, 53, false}, Case{1, 70, false}, Case{0, 70, false}}) {
        profile().oneTimeFlags[0] = static_cast<std::uint8_t>(c.byte84);
        GoTo(52, true);
        auto& crash = Enter<CrashHandler>(c.screen);
        rewind().SetFrozen(false);
        camera().m_nCameraIndex = 0;
        crash.Update(CrashHandler::kCrashTimeMs - crash.GetElapsed());
        EXPECT_FALSE(rewind().IsFrozen()) << "not before 2,000 ms";
        EXPECT_EQ(Asked(), c.screen);
        crash.Update(1);
        EXPECT_EQ(Asked(), c.drivesOn ? 52 : c.screen) << c.byte84 << " " << c.screen;
        EXPECT_EQ(camera().m_nCameraIndex, c.drivesOn ? 3 : 0);
        EXPECT_EQ(rewind().IsFrozen(), !c.drivesOn) << "the crash is not recorded while the player decides";
        kit.RunFrames(1, 33);
    }
}

TEST_F(InterruptionTest, CrashRewindKeyAndPauseGate) {
    Record();
    auto& crash = Enter<CrashHandler>(53);
    rewind().SetFrozen(true);
    Key(KeyStateReceiver::kPressed, keybits::kRewind);
    crash.OnKey(KeyStateReceiver::kPressed, 0);
    EXPECT_EQ(Asked(), 58);
    EXPECT_FALSE(rewind().IsFrozen());
    EXPECT_EQ(game().GetLevelObjectContainer()->GetText(3), "");
    ReleaseAllKeys();

    GoTo(52, true);
    auto& again = Enter<CrashHandler>(53);
    // The pause key within 500 ms of the start does nothing.
    Key(KeyStateReceiver::kReleased, keybits::kPause);
    again.OnKey(KeyStateReceiver::kReleased, 0);
    EXPECT_EQ(Asked(), 53);
    again.Update(CrashHandler::kPauseGateMs);
    again.OnKey(KeyStateReceiver::kReleased, 0);
    EXPECT_EQ(Asked(), 73);
    ReleaseAllKeys();
    kit.RunFrames(1, 33);
    EXPECT_STREQ(Top()->GetName(), "GS_IGM");

    // The rewind screen gates its pause key the same way.
    states().ChangeState(53);
    kit.RunFrames(1, 33);
    Record();
    auto& rewinding = Enter<RewindHandler>(58);
    ASSERT_TRUE(rewind().IsRewinding());
    Key(KeyStateReceiver::kReleased, keybits::kPause);
    rewinding.OnKey(KeyStateReceiver::kReleased, 0);
    EXPECT_EQ(Asked(), 58);
    rewinding.Update(CrashHandler::kPauseGateMs);
    rewinding.OnKey(KeyStateReceiver::kReleased, 0);
    EXPECT_EQ(Asked(), 73);
    ReleaseAllKeys();
}

TEST_F(InterruptionTest, MultiplayerCrashOffersNoRewindAndDrivesOnUnderTheMenu) {
    // The race's music plays.
    sound().PlayMusic(576, 0.0f);
    sound().SetMusicPlaying(true, 0.0f);
    auto& crash = Enter<CrashHandler>(53);
    MpManager* mp = MpManager::GetInstance();
    mp->m_pComms = reinterpret_cast<Comms*>(this);
    Key(KeyStateReceiver::kPressed, keybits::kRewind);
    crash.OnKey(KeyStateReceiver::kPressed, 0);
    EXPECT_EQ(Asked(), 53) << "the rewind key does nothing";
    crash.Update(CrashHandler::kCrashTimeMs + 1);
    EXPECT_EQ(Asked(), 52);
    mp->m_pComms = nullptr;
    ReleaseAllKeys();
    kit.RunFrames(1, 33);

    // Under the pause menu the drive handler takes over without a screen change.
    GoTo(53, true);
    GoTo(73);
    ASSERT_STREQ(Top()->GetName(), "GS_IGM");
    Take();
    game().SetRacing(false);
    mp->m_pComms = reinterpret_cast<Comms*>(this);
    crash.Update(CrashHandler::kCrashTimeMs + 1);
    mp->m_pComms = nullptr;
    EXPECT_EQ(Asked(), 73);
    EXPECT_EQ(GetRaceState()->GetHandler(), GetHandlerRegistry()[6]);
    EXPECT_FALSE(crash.IsCrashActive());
    EXPECT_TRUE(game().IsRacing()) << "the driving handler started under the menu";

    // The menu closed, the race's music plays on; the next crash pauses it
    // again and its end brings it back.
    GoTo(52);
    ASSERT_STREQ(Top()->GetName(), "GS_Race");
    ASSERT_FALSE(MusicPausing()) << "the music after the menu";
    GoTo(53, true);
    EXPECT_TRUE(MusicPausing()) << "the next crash pauses the music";
    mp->m_pComms = reinterpret_cast<Comms*>(this);
    crash.Update(CrashHandler::kCrashTimeMs + 1);
    mp->m_pComms = nullptr;
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 52);
    EXPECT_FALSE(MusicPausing()) << "and its end resumes it";
}

TEST_F(InterruptionTest, CrashStopRepositionsAndKeepsTheHistoryOnlyForARewind) {
    struct Case {
        int next;
        bool keeps;
    };
    for (const Case& c : {Case{52, false}, Case{58, true}}) {
        Record();
        player().SetDamageLevel(0, 0.25f);
        auto& crash = Enter<CrashHandler>(53);
        player().SetDamageLevel(0, 0.75f);
        player().SetGear(5);
        game().ChangeScreen(c.next, true);
        kit.RunFrames(1, 0);
        EXPECT_FALSE(crash.IsCrashActive());
        EXPECT_EQ(player().GetGear(), 2) << c.next;
        // Back at 75 km/h straight ahead; the frame's own driving step moves
        // it a little.
        EXPECT_NEAR(player().GetLocalVelocity().Z, 20.833334f, 1.0f);
        EXPECT_NEAR(player().GetLocalVelocity().X, 0.0f, 0.1f);
        EXPECT_FLOAT_EQ(player().GetDamageLevel(0), c.keeps ? 0.75f : 0.25f) << c.next;
        EXPECT_EQ(rewind().IsRewinding(), c.keeps) << "the rewind starts over the kept history";
        if (!c.keeps) EXPECT_LT(rewind().GetRecordedTime(), 100) << "the history starts over";
        rewind().EndRewind();
    }
}

TEST_F(InterruptionTest, RewindSpeedFromButtonsAndKeys) {
    Hud* hud = Hud::Peek();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->rewindBackButton, nullptr);
    ASSERT_NE(hud->rewindForwardButton, nullptr);
    struct Case {
        bool back, forward;
        std::uint32_t keys;
        int step;
    };
    const Case cases[] = {{false, false, 0, 0},
                          {true, false, 0, 25},
                          {false, true, 0, -25},
                          {true, false, keybits::kRewindForward, -10},
                          {false, true, keybits::kRewindBack2, 10},
                          {false, false, keybits::kRewindForward2, -10},
                          {true, false, keybits::kRewindForward | keybits::kRewindBack, 10}};
    Record();
    auto& handler = Enter<RewindHandler>(58);
    ASSERT_TRUE(rewind().IsRewinding());
    bool releaseHeard = false;
    for (const Case& c : cases) {
        if (c.back) TouchCentre(handler, hud->rewindBackButton, 0);
        if (c.forward) TouchCentre(handler, hud->rewindForwardButton, 0);
        EXPECT_EQ(handler.IsBackHeld(), c.back);
        EXPECT_EQ(handler.IsForwardHeld(), c.forward);
        if (c.keys) Key(KeyStateReceiver::kPressed, c.keys);
        handler.Update(33);
        EXPECT_EQ(handler.GetLastStep(), c.step) << c.back << c.forward << " " << c.keys;
        EXPECT_EQ(handler.IsMoving(), c.step != 0);
        ReleaseAllKeys();
        if (c.back || c.forward) {
            // The sound manager answers for the oldest emitter of a sound, so
            // only the first release is heard here.
            const bool first = !releaseHeard;
            if (first) EXPECT_FALSE(sound().IsPlayingForSound(345));
            TouchCentre(handler, c.back ? hud->rewindBackButton : hud->rewindForwardButton, 2);
            if (first) EXPECT_TRUE(sound().IsPlayingForSound(345)) << "releasing a held button";
            releaseHeard = true;
        }
        EXPECT_FALSE(handler.IsBackHeld() || handler.IsForwardHeld());
    }
}

// A rewind scrubbed through the race's frames, back and then forward over
// the same stretch of history: at each moment of the history the cars stand
// where it has them, whichever way the player came to it, and the race
// clock of the world does not move while the history is scrubbed.
TEST_F(InterruptionTest, AScrubbedRewindShowsEachMomentOfTheHistoryTheSameBothWays) {
    Record();
    GoTo(58, true);
    ASSERT_TRUE(rewind().IsRewinding());
    const int elapsed = g_trackElapsedMs;
    struct Seen {
        int clock;
        zorvex::core::vector3df player, opponent;
    };
    const auto scrub = [&](std::uint32_t key) {
        std::vector<Seen> seen;
        game().SetKeyState(1, key, 0);
        for (int i = 0; i < 40; ++i) {
            kit.RunFrames(1, 33);
            seen.push_back({rewind().GetRewindClock(), player().GetPosition(), GetRacer(1)->GetPosition()});
        }
        game().SetKeyState(0, key, 0);
        return seen;
    };
    const std::vector<Seen> back = scrub(keybits::kRewindBack);
    EXPECT_EQ(g_trackElapsedMs, elapsed) << "the world's clock moved going back";
    const std::vector<Seen> forward = scrub(keybits::kRewindForward);
    ASSERT_EQ(Screen(), 58) << "still rewinding";
    EXPECT_EQ(g_trackElapsedMs, elapsed) << "the world's clock moved going forward";
    int compared = 0;
    for (const Seen& f : forward)
        for (const Seen& b : back)
            if (b.clock == f.clock) {
                ++compared;
                EXPECT_LT((b.player - f.player).getLength(), 0.01f) << "player at " << f.clock;
                EXPECT_LT((b.opponent - f.opponent).getLength(), 0.01f) << "opponent at " << f.clock;
            }
    EXPECT_GE(compared, 20);
}

TEST_F(InterruptionTest, RewindEndsByButtonOrKeyAndGoesBackToDriving) {
    Hud* hud = Hud::Peek();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->rewindResumeButton, nullptr);
    struct Case {
        int screen, next;
        bool byKey;
    };
    for (const Case& c : {Case{58, 52, false}, Case{58, 52, true}, Case{71, 69, true}}) {
        Record(c.screen == 71 ? 69 : 52);
        auto& handler = Enter<RewindHandler>(c.screen);
        ASSERT_TRUE(rewind().IsRewinding()) << c.screen;
        handler.Update(33);
        EXPECT_EQ(Asked(), c.screen) << "still rewinding";
        if (c.byKey) {
            Key(KeyStateReceiver::kPressed, keybits::kRewind);
            handler.OnKey(KeyStateReceiver::kPressed, 0);
            ReleaseAllKeys();
        } else {
            TouchCentre(handler, hud->rewindResumeButton, 0);
            TouchCentre(handler, hud->rewindResumeButton, 2);
        }
        EXPECT_FALSE(rewind().IsRewinding());
        handler.Update(33);
        EXPECT_EQ(Asked(), c.next);
        kit.RunFrames(1, 33);
        EXPECT_EQ(Screen(), c.next);
        EXPECT_TRUE(sound().IsPlayingForSound(343)) << "the rewind's end";
        EXPECT_FALSE(sound().IsDimmed());
    }
}

TEST_F(InterruptionTest, TakedownHoldsTheWorldForOneRealSecond) {
    ASSERT_GE(GetRacerCount(), 2);
    GoTo(52, true);
    RaceCar& victim = *GetRacer(1);
    player().SetLastTakedownVictim(victim.GetId());
    victim.SetVelocity(zorvex::core::vector3df(0.0f, 0.0f, 16.0f));
    const zorvex::core::vector3df where = victim.GetPosition();
    CarCounterSet& gauges = *player().GetCounters();
    gauges.SetValue(0, 1234);
    auto& takedown = Enter<TakedownHandler>(54);
    // Whatever the shot does to the nitro gauge, driving resumes with it as it was.
    gauges.SetValue(0, 300);
    EXPECT_EQ(takedown.GetVictim(), &victim);
    EXPECT_TRUE(player().TestDamageFlags(0x8000)) << "the player's car cannot crash meanwhile";
    EXPECT_EQ(camera().m_vLookAtPoint, where);
    EXPECT_FLOAT_EQ(GetSlowMotionState().target, 0.0f);
    // The handler's own step, without the world's driving step after it.
    const float before = victim.GetLocalVelocity().Z;
    takedown.Update(100);
    EXPECT_FLOAT_EQ(victim.GetLocalVelocity().Z, before * 0.5f) << "halved every frame";
    // 1,000 ms of real frame time while the world stands still (the direct
    // step above ran in no frame).
    kit.RunFrames(8, 100);
    EXPECT_EQ(Asked(), 54);
    kit.RunFrames(2, 100);
    EXPECT_EQ(Asked(), 52);
    kit.RunFrames(1, 100);
    EXPECT_EQ(player().GetTakedownVictim(), -1);
    EXPECT_FALSE(player().TestDamageFlags(0x8000));
    EXPECT_EQ(camera().m_nCameraIndex, 3);
    EXPECT_EQ(gauges.GetValue(0), 1234);
}

TEST_F(InterruptionTest, TakedownWithoutAVictimGoesBackAtOnce) {
    GoTo(52, true);
    player().SetLastTakedownVictim(-1);
    const int controller = player().GetControllerType();
    GoTo(54, true);
    EXPECT_EQ(Asked(), 52);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 52);
    EXPECT_EQ(player().GetControllerType(), controller);
}

TEST_F(InterruptionTest, TakedownStallsTheVictimOnlyWithTheCareerStallBonus) {
    ASSERT_GE(GetRacerCount(), 2);
    RaceCar& victim = *GetRacer(1);
    struct Case {
        bool career;
        int bonus;
        bool someStall;
    };
    for (const Case& c : {Case{true, 4, true}, Case{false, 4, false}, Case{true, 3, false}}) {
        game().SetCareerRace(c.career);
        profile().activeBonus = c.bonus;
        // Bonus 4 applies to race type 0; bonus 3 does not.
        ASSERT_EQ(profile().IsBonusActiveForRaceType(0), c.bonus == 4);
        int stalled = 0, free = 0;
        for (std::uint32_t seed = 1; seed <= 12; ++seed) {
            GoTo(52, true);
            SeedRandom(seed);
            victim.SetAiStopTime(0);
            player().SetLastTakedownVictim(victim.GetId());
            GoTo(54, true);
            GoTo(52, true);
            // 2000 ms, less what the victim's driver has counted down since.
            (victim.GetAiStopTime() > 2000 - 100 ? stalled : free) += 1;
        }
        EXPECT_EQ(stalled > 0, c.someStall) << c.career << " " << c.bonus;
        EXPECT_GT(free, 0) << "a roll of 50 or more leaves the victim driving";
    }
    game().SetCareerRace(false);
    profile().activeBonus = -1;
}

TEST_F(InterruptionTest, BonusShotClosesOpensAndLeavesOnlyByContinue) {
    Hud* hud = Hud::Peek();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->tapZone, nullptr);
    GoTo(52, true);
    const int money = player().m_bonusMoney;
    camera().m_nCameraIndex = 3;
    auto& shot = Enter<BonusShotHandler>(55);
    EXPECT_EQ(player().m_bonusMoney, money + 1000);
    EXPECT_EQ(player().m_driftHintShown, 1);
    EXPECT_FALSE(player().ShouldShowDriftHint()) << "no second bonus shot this lap";
    // Time stands still after the ramp; then the bars close completely.
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        kit.RunFrames(1, 20);
        closed = shot.GetShutter() >= 1.0f;
    }
    ASSERT_TRUE(closed);
    ExpectShutterBars(shot);
    EXPECT_TRUE(shot.IsSetUp());
    EXPECT_EQ(shot.GetSavedCamera(), 3);
    EXPECT_GE(camera().m_nCameraIndex, 17);
    EXPECT_LE(camera().m_nCameraIndex, 20);
    EXPECT_TRUE(sound().IsPlayingForSound(403));
    EXPECT_FALSE(hud->tapZone->IsVisible());
    for (int i = 0; i < 100 && shot.GetShutterDirection() != 0; ++i) kit.RunFrames(1, 20);
    EXPECT_FLOAT_EQ(shot.GetShutter(), BonusShotHandler::kOpenShutter);
    ExpectShutterBars(shot);
    EXPECT_TRUE(hud->tapZone->IsVisible()) << "continue is offered once the bars are open";
    EXPECT_TRUE(shot.IsRotating());

    // A drag of 50 pixels turns by 10 degrees, blended in by 0.6.
    shot.OnTouch(1, 100, 160, 0);
    shot.OnTouch(1, 150, 160, 0);
    kit.RunFrames(1, 20);
    EXPECT_TRUE(camera().m_bRotationOffset);
    EXPECT_NEAR(camera().m_qRotationOffset.Y, std::sin(0.5f * 6.0f * 0.017453292f), 1e-4f);

    // A tap anywhere else leaves the shot running.
    hud->tapZone->SetTouchEnabled(true);
    shot.OnTouch(0, 2, 2, 0);
    shot.OnTouch(2, 2, 2, 0);
    EXPECT_EQ(Asked(), 55);
    TouchCentre(shot, hud->tapZone, 0);
    TouchCentre(shot, hud->tapZone, 2);
    EXPECT_EQ(Asked(), 52);
    EXPECT_FALSE(camera().m_bRotationOffset);
    EXPECT_EQ(camera().m_nCameraIndex, 3) << "the saved camera again";
    EXPECT_FALSE(hud->tapZone->IsVisible());
}

TEST_F(InterruptionTest, FocusAndSlowMotionShotsEndOnTheRealClock) {
    GoTo(52, true);
    // The object that asks for the shot is the one the camera looks at.
    LevelObjectInstance object;
    object.m_vPosition = zorvex::core::vector3df(1.0f, 2.0f, 3.0f);
    game().GetLevelObjectContainer()->FocusOnObject(object);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 56);
    auto* focusHandler = dynamic_cast<ObjectFocusHandler*>(Top()->GetHandler());
    ASSERT_NE(focusHandler, nullptr);
    auto& focus = *focusHandler;
    Take();
    EXPECT_EQ(camera().m_vLookAtPoint, zorvex::core::vector3df(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(GetSlowMotionFactor(), 1.0f) << "the world runs at normal speed";
    kit.RunFrames(46, 50);
    EXPECT_EQ(Asked(), 56) << focus.GetRemaining();
    kit.RunFrames(2, 50);
    EXPECT_EQ(Screen(), 52);

    auto& slow = Enter<SlowMotionShotHandler>(57);
    EXPECT_EQ(camera().GetKind(), CAMKIND_PATH) << "the shot's own camera stands by the track";
    const int preset = camera().m_nCameraIndex;
    EXPECT_TRUE(game().IsRacing());
    EXPECT_NEAR(GetSlowMotionFactor(), SlowMotionShotHandler::kTimeFactor, 1e-3f);
    // A blend source of field of view -1 marks "no swing yet".
    camera().m_transition.m_from.m_fFov = -1.0f;
    kit.RunFrames(39, 50);
    EXPECT_FLOAT_EQ(camera().m_transition.m_from.m_fFov, -1.0f) << "no swing while more than 2,000 ms remain";
    kit.RunFrames(2, 50);
    EXPECT_FLOAT_EQ(camera().m_transition.m_from.m_fFov, 55.0f);
    EXPECT_EQ(camera().m_transition.m_from.m_vTarget, zorvex::core::vector3df(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(camera().GetKind(), CAMKIND_CHASE) << "the swing ends on the chase camera";
    EXPECT_EQ(camera().m_nCameraIndex, preset) << "with the follow preset it had";
    EXPECT_EQ(camera().m_transition.m_nDurationMs, 1000) << "a 1,000 ms swing";
    kit.RunFrames(40, 50);
    EXPECT_EQ(Screen(), 52);
    EXPECT_LT(slow.GetRemaining(), 0);
    EXPECT_TRUE(game().IsRacing()) << "driving again";
    EXPECT_FLOAT_EQ(GetSlowMotionFactor(), 1.0f);
}

// The rewind screen clicked with the mouse as the shell hands clicks on, in
// window pixels: the buttons answer where they are painted, in a window of
// the layout's own size and in windows that scale the layout unevenly.
struct WindowSize {
    int width, height;
};

class RewindScreenClickTest : public InterruptionTest, public ::testing::WithParamInterface<WindowSize> {
protected:
    gametest::KitOptions Options() const override {
        gametest::KitOptions options;
        options.width = GetParam().width;
        options.height = GetParam().height;
        return options;
    }
    bool Scaled() const { return GetParam().width != 960 || GetParam().height != 640; }
    // Where the driver is asked to paint the button.
    zorvex::core::rect<zorvex::s32> Painted(HudSprite* button) {
        kit.driver().clearCalls();
        button->Draw();
        const auto painted = kit.driver().callsOf(testsupport::CRecordingVideoDriver::ECall::Draw2DRectangle);
        EXPECT_EQ(painted.size(), 1u);
        return painted.empty() ? zorvex::core::rect<zorvex::s32>() : painted.front().Rect;
    }
    static zorvex::core::position2d<zorvex::s32> Middle(const zorvex::core::rect<zorvex::s32>& r) {
        return {(r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2, (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2};
    }
    // The mouse button goes down or up at the point; the frame takes it.
    void Mouse(zorvex::EMOUSE_INPUT_EVENT kind, zorvex::core::position2d<zorvex::s32> at) {
        kit.Touch(kind, at.X, at.Y);
        kit.RunFrames(1, 33);
    }
    void Click(zorvex::core::position2d<zorvex::s32> at) {
        Mouse(zorvex::EMIE_LMOUSE_PRESSED_DOWN, at);
        Mouse(zorvex::EMIE_LMOUSE_LEFT_UP, at);
    }
};

TEST_P(RewindScreenClickTest, ButtonsAnswerAClickWhereTheyArePainted) {
    Hud* hud = Hud::Peek();
    ASSERT_NE(hud, nullptr);
    Record();
    auto& handler = Enter<RewindHandler>(58);
    ASSERT_TRUE(rewind().IsRewinding());
    ASSERT_NE(hud->rewindForwardButton, nullptr);
    ASSERT_NE(hud->rewindResumeButton, nullptr);

    // Forward is held while the mouse button is down on it; the layout's own
    // coordinates, where nothing is painted in a scaled window, hold nothing.
    const auto forwardPainted = Painted(hud->rewindForwardButton);
    const auto forwardLayout = Middle(hud->rewindForwardButton->GetRect());
    if (Scaled()) {
        EXPECT_FALSE(forwardPainted.isPointInside(forwardLayout));
        Mouse(zorvex::EMIE_LMOUSE_PRESSED_DOWN, forwardLayout);
        EXPECT_FALSE(handler.IsForwardHeld()) << "pressed where no button is painted";
        Mouse(zorvex::EMIE_LMOUSE_LEFT_UP, forwardLayout);
    }
    Mouse(zorvex::EMIE_LMOUSE_PRESSED_DOWN, Middle(forwardPainted));
    EXPECT_TRUE(handler.IsForwardHeld()) << "pressed on the painted forward button";
    kit.RunFrames(1, 33);
    EXPECT_EQ(handler.GetLastStep(), -25) << "the rewind goes forward while the button is held";
    Mouse(zorvex::EMIE_LMOUSE_LEFT_UP, Middle(forwardPainted));
    EXPECT_FALSE(handler.IsForwardHeld());

    // A click on the painted resume button ends the rewind and drives on.
    const auto resumePainted = Painted(hud->rewindResumeButton);
    const auto resumeLayout = Middle(hud->rewindResumeButton->GetRect());
    if (Scaled()) {
        EXPECT_FALSE(resumePainted.isPointInside(resumeLayout));
        Click(resumeLayout);
        EXPECT_TRUE(rewind().IsRewinding()) << "clicked where no button is painted";
    }
    Click(Middle(resumePainted));
    EXPECT_FALSE(rewind().IsRewinding()) << "clicked on the painted resume button";
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 52);
}

INSTANTIATE_TEST_SUITE_P(Windows, RewindScreenClickTest,
                         ::testing::Values(WindowSize{960, 640}, WindowSize{1280, 1024}, WindowSize{640, 480}),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace
