// The state base on the real game: the switch of handler and scene, the
// frame order, the key replay around a refresh, the rewind shortcut, the
// performance overlay and the connection checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "cars/RaceCar.h"
#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "states/CrashHandler.h"
#include "world/RaceWorld.h"
#include "Network/OnlineServices.h"
#include "Network/WLan/Reachability.h"
#include "StatesTestSupport.h"
#include "support/video/CRecordingVideoDriver.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "states/GameStateHandler.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"
#include "menus/MenuScrollText.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "world/GameScene.h"
#include "world/TrackScene.h"
#include "zorvex/IDevice.h"
#include "zorvex/IEventReceiver.h"
#include "zorvex/video/IVideoDriver.h"
#include "world/RewindManager.h"
#include "zorvex/scene/ISceneNode.h"

namespace {

// A menu slot anchor that counts its deletions.
class WatchedAnchor : public MenuModel {
public:
    // The counter stays the caller's and must outlive the anchor, because the destructor writes
    // through the pointer.
    explicit WatchedAnchor(int* deleted)
        : MenuModel(nullptr, -1, "slot1", 200, true, MenuItem::kKindModel), m_deleted(deleted) {}
    // A count rather than a flag, so a test can check after a further screen change that the
    // number is still one.
    ~WatchedAnchor() override { ++*m_deleted; }

private:
    int* m_deleted;
};

using statestest::Count;
using statestest::IndexOf;
using statestest::SetWifi;
using statestest::Starting;

// A start page that counts the updates, draws and touches the menu manager
// hands it.
class ProbePage : public MenuPage {
public:
    // The counters live outside the page, so one set can be shared by the pages a test creates in
    // turn and reset with a plain assignment.
    struct Counts {
        int updates = 0;
        int draws = 0;
        int touches = 0;
    };
    // The start-page mark comes before the test calls ResetToStartPage, which is how the page gets
    // to the front.
    explicit ProbePage(Counts* counts) : MenuPage(1, true, MenuItem::kKindPage), m_counts(counts) {
        SetStartPage(true);
    }
    // Counts and then runs the base update, so the page goes on behaving as a page. Draw and
    // OnTouchBegan count and stop there, leaving no picture and no reaction behind.
    void Update(int dtMs) override {
        ++m_counts->updates;
        MenuPage::Update(dtMs);
    }
    void Draw() override { ++m_counts->draws; }
    void OnTouchBegan(float, float) override { ++m_counts->touches; }

private:
    Counts* m_counts;
};

// Puts recording handlers into the registry, so that calls made by the states land in the log that
// Take() returns. Take() also empties the log, which is why many tests call it once and drop the
// result before the step they look at.
class GameStateTest : public statestest::StatesTest {
protected:
    // Screen 52 uses handler 6, and screens 59 and 60 use handler 11, so replacing these two slots
    // covers the driving and the finish screens. Slots left alone keep their real handlers, such
    // as the crash handler of screen 53.
    void SetUp() override {
        statestest::StatesTest::SetUp();
        m_drive.Install(6);
        m_ceremony.Install(11);
    }
    // Reads the slot at the time of the call, so for 6 and 11 it gives the installed recorder that
    // Top()->GetHandler() is compared with.
    GameStateHandler* Handler(int index) { return GetHandlerRegistry()[index]; }
    // Holds keys (1) or lets them go (0) for the next frame.
    void Keys(int down, std::uint32_t mask) { game().SetKeyState(down, mask, 0); }
    // The name becomes the prefix of the log entries, as in "RaceDriveHandler.Init".
    statestest::RecordingHandler m_drive{"RaceDriveHandler"};
    statestest::RecordingHandler m_ceremony{"FinishCeremonyHandler"};
};

// Key events that reach the device, recorded before the application sees them.
class KeyRecorder : public zorvex::IEventReceiver {
public:
    // Passes the event on to the application and returns its answer, so the keys still take effect
    // while they are recorded. Events of other types go through without being stored.
    bool onEvent(const zorvex::SEvent& event) override {
        if (event.EventType == zorvex::EET_KEY_INPUT_EVENT) events.push_back(event.KeyInput);
        return Application::GetInstance()->onEvent(event);
    }
    // Kept in order of arrival, since the refresh test checks the replayed keys by position.
    std::vector<zorvex::SEvent::SKeyInput> events;
};

// The log must read handler Init, then the camera set, then handler Start, so that the handler
// starts on a scene which already has the cameras of the screen.
TEST_F(GameStateTest, EnterRefreshesToTheRowsHandlerAndScene) {
    EnterRace(52);
    ASSERT_NE(Top(), nullptr);
    EXPECT_STREQ(Top()->GetName(), "GS_Race");
    EXPECT_EQ(Top()->GetHandler(), Handler(6));
    EXPECT_NE(game().GetScene(), nullptr);
    EXPECT_STREQ(LoadedSceneName, "TRACK_SCENE");
    const auto log = Take();
    EXPECT_LT(IndexOf(log, "RaceDriveHandler.Init"), IndexOf(log, "RaceDriveHandler.Start"));
    // A missing Init entry with an index below zero would pass the less-than checks, so its
    // presence is checked separately.
    EXPECT_GE(IndexOf(log, "RaceDriveHandler.Init"), 0);
    EXPECT_LT(IndexOf(log, "RaceDriveHandler.Init"), IndexOf(log, "Camera.Init 4"));
    EXPECT_LT(IndexOf(log, "Camera.Init 4"), IndexOf(log, "RaceDriveHandler.Start")) << "the scene hears of the screen";
}

// The flag given to OnRaceEnd picks the receiver: false calls the handler and leaves the camera
// alone, true marks the camera for reloading and does not call the handler.
TEST_F(GameStateTest, CameraEndsGoToTheHandlerOrToTheSceneAndTouchesReachTheHandler) {
    EnterRace(52);
    CameraManager* camera = game().GetCameraManager();
    ASSERT_NE(camera, nullptr);
    Take();
    Top()->OnRaceEnd(false);
    EXPECT_EQ(Count(Take(), "RaceDriveHandler.OnRaceEnd"), 1);
    EXPECT_FALSE(camera->IsReloadPending());
    Top()->OnRaceEnd(true);
    EXPECT_TRUE(camera->IsReloadPending()) << "a transition's end goes to the scene";
    EXPECT_EQ(Count(Take(), "RaceDriveHandler.OnRaceEnd"), 0);
    // The touch is only handed in here; the frame that follows brings it to the handler, where
    // exactly one entry of this kind may appear.
    kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, 120, 80);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Starting(Take(), "RaceDriveHandler.OnTouch 0 ").size(), 1u);
}

// Entering a screen already runs one update, and it lasts 1 ms whatever the frame length. The
// handler and the rewind history must both get that same step: the history grows by 1 on entry and
// by 40 in the next frame, 41 in all.
TEST_F(GameStateTest, FirstUpdateAfterEnterRunsOneMillisecond) {
    GoTo(46);
    Take();
    RewindManager* rewind = RewindManager::GetInstance();
    // The history may hold time from before, so the checks compare with this starting value and
    // not with zero.
    const int recorded = rewind->GetRecordedTime();
    GoTo(52);
    auto log = Take();
    EXPECT_EQ(Count(log, "RaceDriveHandler.Update 1"), 1);
    EXPECT_EQ(rewind->GetRecordedTime(), recorded + 1) << "the race's history records the same millisecond";
    kit.RunFrames(1, 40);
    log = Take();
    EXPECT_EQ(Count(log, "RaceDriveHandler.Update 40"), 1);
    EXPECT_EQ(rewind->GetRecordedTime(), recorded + 41);
}

// Screens 59 and 60 share both state and handler, so the change is only noted at first and carried
// out by the next update. That update switches the cameras, sends the driving keys again as device
// events and leaves the handler running.
TEST_F(GameStateTest, ScreenOfTheSameStateAndHandlerRefreshesAtTheNextUpdateAndReplaysTheDrivingKeys) {
    EnterRace(52);
    GoTo(59);
    EXPECT_EQ(Top()->GetHandler(), Handler(11));
    KeyRecorder recorder;
    // SetKeyState writes the keys into the game without passing the device, so the recorder stays
    // empty until the refresh itself sends events.
    game().GetDevice()->setEventReceiver(&recorder);
    Keys(1, 0x1 | 0x8 | 0x2000);
    kit.RunFrames(1, 33);
    Take();

    game().ChangeScreen(60, true);  // 59 is locked
    EXPECT_EQ(Screen(), 60) << "the same state: only the screen id and the refresh flag";
    // An empty log right after the change shows that no handler or camera call is made before the
    // next frame.
    EXPECT_TRUE(Take().empty());
    // Bit 0 is the pending refresh; the mask keeps other bits of the field out of the comparison.
    EXPECT_EQ(Top()->m_nRefreshFlags & 1u, 1u);
    EXPECT_TRUE(recorder.events.empty());
    kit.RunFrames(1, 33);
    const auto log = Take();
    EXPECT_EQ(Top()->m_nRefreshFlags & 1u, 0u);
    EXPECT_EQ(Count(log, "Camera.Init 11"), 1) << "the scene switches to the new row's camera set";
    // A refresh within one handler must not restart it, or the running ceremony would lose its
    // progress. The Update entry below shows that it keeps receiving frames.
    for (const char* op : {"Stop", "Init", "Start"})
        EXPECT_EQ(Count(log, std::string("FinishCeremonyHandler.") + op), 0) << op;
    EXPECT_EQ(Count(log, "FinishCeremonyHandler.Update 33"), 1);

    const PlayerProfile& profile = game().GetSaveManager()->GetProfile();
    // The mask 0x2009 has bits 0, 3 and 13 set, while the actions reported as held are 0, 3 and
    // 14, so an action number is not always its bit number. The other three actions are replayed
    // as released.
    const int actions[6] = {0, 2, 3, 12, 14, 15};
    const bool held[6] = {true, false, true, false, true, false};
    ASSERT_EQ(recorder.events.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // The replay uses the profile's key bindings, so the events carry the keys the player has
        // chosen and not fixed codes.
        EXPECT_EQ(static_cast<int>(recorder.events[i].Key), profile.GetKeyBinding(actions[i])) << i;
        EXPECT_EQ(recorder.events[i].PressedDown, held[i]) << i;
        EXPECT_EQ(recorder.events[i].Char, 0) << i;
    }
    // One more frame lets the replayed events take effect. If the replay had sent a release for a
    // held key, the check below would fail.
    kit.RunFrames(1, 33);
    EXPECT_TRUE(game().CheckKeyState(KeyStateReceiver::kHeld, 0x1 | 0x8 | 0x2000, 0)) << "still held";
    // The recorder is a local object, so the device has to be given back its usual receiver before
    // the test returns.
    game().GetDevice()->setEventReceiver(&kit.app());
}

// The camera flag follows the handler's start and stop. It stays set from 66 to 74, which share
// the handler within one state, and falls when 64 leads to another state.
TEST_F(GameStateTest, DebriefScreensShareTheirHandlerAndItsCameraFlag) {
    EnterRace(52);
    GoTo(66);
    EXPECT_STREQ(Top()->GetName(), "GS_Debrief");
    EXPECT_TRUE(game().IsDebriefCamera());
    GoTo(74);
    EXPECT_EQ(Screen(), 74);
    EXPECT_TRUE(game().IsDebriefCamera()) << "no Stop between 66 and 74";
    GoTo(64);
    EXPECT_FALSE(game().IsDebriefCamera()) << "the state's exit stops the handler";
}

// Screens 53 and 70 use the same crash handler but belong to different states, so the handler has
// to be stopped and started although the object does not change. The damage level shows the order
// of the two calls, the elapsed time shows the restart.
TEST_F(GameStateTest, AnotherStateStartsTheSameHandlerAfresh) {
    EnterRace(53);
    auto* crash = dynamic_cast<CrashHandler*>(Top()->GetHandler());
    ASSERT_NE(crash, nullptr);
    RaceCar* car = GetRacer(-1);
    ASSERT_NE(car, nullptr);
    // Ten frames of 33 ms give the handler about 330 ms, well above what it can show right after a
    // fresh start.
    kit.RunFrames(10, 33);
    const int before = crash->GetElapsed();
    ASSERT_GT(before, 100);
    // The crash's start saved the damage; its stop puts it back, so a start
    // before the stop would keep this value.
    const float saved = car->GetDamageLevel(0);
    // Half a level more than the saved value serves as a marker: only a stop that restores the
    // damage removes it.
    car->SetDamageLevel(0, saved + 0.5f);
    GoTo(70);
    EXPECT_STREQ(Top()->GetName(), "GS_Tutorial");
    EXPECT_EQ(Top()->GetHandler(), crash);
    EXPECT_FLOAT_EQ(car->GetDamageLevel(0), saved) << "stopped before it started again";
    EXPECT_TRUE(crash->IsCrashActive());
    EXPECT_LT(crash->GetElapsed(), before) << "started afresh";
}

// The menu goes on top of the race, so the stack holds two states. The race handler is paused and
// not stopped, which lets it go on later from where it was.
TEST_F(GameStateTest, InGameMenuIsPushedOverThePausedRace) {
    EnterRace(52);
    Take();
    GoTo(73);
    EXPECT_STREQ(Top()->GetName(), "GS_IGM");
    EXPECT_EQ(states().GetDepth(), 2u);
    const auto log = Take();
    EXPECT_EQ(Count(log, "RaceDriveHandler.Pause"), 1);
    EXPECT_EQ(Count(log, "RaceDriveHandler.Stop"), 0);
    EXPECT_EQ(Count(log, "RaceDriveHandler.Update 33"), 0) << "only the top state runs";
}

// Screen 48 is locked, so an unforced change is refused and the same change with force goes
// through. The table then replays one race with the lock of the current row set by hand where a
// step needs it.
TEST_F(GameStateTest, LockedScreensRefuseAllButTheForcedScreens) {
    EnterRace(48);
    GoTo(52);
    EXPECT_EQ(Screen(), 48);
    GoTo(52, true);
    EXPECT_EQ(Screen(), 52);
    GoTo(59);
    GoTo(74);
    EXPECT_EQ(Screen(), 74) << "74 is always forced";

    // Steps through one race: the end-of-race screens go through a locked
    // finish screen unasked, anything else needs force; only the low byte of
    // the column locks (-1 keeps the row as built).
    struct Step {
        // Written into the row of the screen being left, not of the one being entered.
        int locked;
        int to;
        bool force;
        int expected;
    };
    // From 52, 0x100 has a low byte of 0 and lets 53 in; from 53, 0x101 has a low byte of 1 and
    // holds back 54. Later 59 refuses 53 but lets 64 through, and from 64 the way back to 59 is
    // open.
    const Step steps[] = {
        {-1, 52, true, 52},  {0x100, 53, false, 53}, {0x101, 54, false, 53}, {-1, 59, false, 59},
        {-1, 53, false, 59}, {-1, 64, false, 64},    {-1, 59, false, 59},
    };
    for (const Step& step : steps) {
        const int from = Screen();
        // Prints the step as one number: going from 52 to 53 shows 5253.
        SCOPED_TRACE(from * 100 + step.to);
        int& locked = GetScreenTable()[from].locked;
        // The screen table is shared by the tests, so the value is put back right after the change
        // and before the result is checked.
        const int built = locked;
        if (step.locked >= 0) locked = step.locked;
        GoTo(step.to, step.force);
        locked = built;
        EXPECT_EQ(Screen(), step.expected);
    }
    // No frame runs here, so the accepted change is visible as the pending screen and not yet as
    // the current one.
    game().ChangeScreen(65, false);
    EXPECT_EQ(states().GetPendingScreenId(), 65) << "65 is always forced";
}

// Both ways of changing screen are tried with each id. Screen, state and stack depth must stay as
// they were, so a bad id neither replaces the race nor pushes anything over it.
TEST_F(GameStateTest, ScreenIdsOutsideTheTableChangeNothing) {
    EnterRace(52);
    for (int id : {78, -1, 1000}) {
        GoTo(id);
        EXPECT_EQ(Screen(), 52) << id;
        EXPECT_STREQ(Top()->GetName(), "GS_Race");
        game().GoToScreen(id);
        kit.RunFrames(1, 33);
        EXPECT_EQ(Screen(), 52) << id;
        EXPECT_EQ(states().GetDepth(), 1u);
    }
}

// Follows the way from the menu scene to the loading screens and checks that the menu's objects
// are released once, at the first of them, while the track scene is loaded once and kept.
TEST_F(GameStateTest, MenuToRaceLoadingReleasesTheMenuPagesAndSceneBeforeTheTrackScene) {
    MenuManager* menus = game().CreateMenuManager();
    menus->SetInGame(false);
    // Each call does one piece of the loading and returns true when the menus are complete.
    while (!menus->LoadStep(false)) {
    }
    GoTo(4);
    GoTo(5);
    EXPECT_STREQ(LoadedSceneName, "menu_staticSection1.bdae");
    const GameScene* menuScene = game().GetScene();
    ASSERT_NE(menuScene, nullptr);
    Take();
    int released = 0;
    // The test never deletes this anchor; the release of the menu scene has to do it, and the
    // counter tells whether it did.
    new WatchedAnchor(&released);
    GoTo(46);
    auto log = Take();
    EXPECT_EQ(released, 1) << "the slot anchors go with the menu scene";
    EXPECT_STREQ(LoadedSceneName, "TRACK_SCENE");
    const GameScene* trackScene = game().GetScene();
    ASSERT_NE(trackScene, nullptr);
    GoTo(47);
    log = Take();
    EXPECT_EQ(released, 1);
    // The same pointer shows that 47 goes on with the scene loaded for 46 and does not build it
    // again.
    EXPECT_EQ(game().GetScene(), trackScene) << "both screens name the track scene";
    // The garage scene takes the menu manager with it.
    EXPECT_EQ(game().GetMenuManager(), nullptr);
}

// While a rewind runs, the handler still gets its frame time but the history stays as long as it
// was. Recording on would add to the very history that is being played back.
TEST_F(GameStateTest, RewindingRaceRunsOnlyTheHandler) {
    EnterRace(52);
    RewindManager* rewind = RewindManager::Peek();
    ASSERT_NE(rewind, nullptr);
    // Feeding the minimum length in one update makes the history long enough for StartRewind to
    // accept.
    rewind->Update(RewindManager::kMinimumRecordingMs);
    rewind->StartRewind(0);
    ASSERT_TRUE(rewind->IsRewinding()) << "enough history to rewind";
    const int recorded = rewind->GetRecordedTime();
    Take();
    kit.RunFrames(1, 33);
    auto log = Take();
    EXPECT_EQ(Count(log, "RaceDriveHandler.Update 33"), 1);
    EXPECT_EQ(rewind->GetRecordedTime(), recorded) << "the history is not recorded while rewinding";
    rewind->EndRewind();
    ASSERT_FALSE(rewind->IsRewinding());
    // Measured again after the rewind has ended, because ending it may change the recorded time.
    const int afterRewind = rewind->GetRecordedTime();
    kit.RunFrames(1, 33);
    EXPECT_EQ(rewind->GetRecordedTime(), afterRewind + 33) << "the race records its history again";
}

TEST_F(GameStateTest, RaceTutorialAndPairingStatesGiveTheMenusNothing) {
    // The pairing screen waits for its peer while it is watched.
    struct WaitingPairing {
        // The initializer copies the present queries before the constructor body replaces them,
        // and the destructor puts them back even when an assertion ends the test early.
        BtPairingQueries saved = GetBtPairingQueries();
        WaitingPairing() {
            GetBtPairingQueries() = {[] { return false; }, [] { return false; }, [] { return false; },
                                     [] { return false; }, [] {}};
        }
        ~WaitingPairing() { GetBtPairingQueries() = saved; }
    } waiting;
    game().CreateMenuManager();
    // A tutorial with a lesson to run: only its end menu takes the menus.
    game().ClearTutorialLessons();
    game().AddTutorialLesson(1);
    struct Case {
        int screen;
        bool menus;
    };
    ProbePage::Counts counts;
    // Menus run on screens 6 and 66; the pairing screen 12, the race screen 52 and the tutorial
    // screen 69 must leave them without update, draw or touch.
    for (const Case c : {Case{6, true}, Case{12, false}, Case{52, false}, Case{69, false}, Case{66, true}}) {
        // The pairing screen's transport ends with it.
        if (MpManager* mp = MpManager::GetInstance(); mp && mp->GetComms()) mp->MP_Disconnect();
        // Screens from 47 up need the track scene, so they are reached by way of loading screen
        // 46.
        if (c.screen >= 47) GoTo(46);
        GoTo(c.screen);
        ASSERT_EQ(Screen(), c.screen);
        // Leaving the garage scene for a race takes the menu manager with it.
        MenuManager* menus = game().GetMenuManager();
        if (!menus) menus = game().CreateMenuManager();
        // A flat-mode page resting in front, counting what reaches it.
        menus->SetInGame(true);
        new ProbePage(&counts);
        menus->ResetToStartPage(true);
        // With input blocked, no touch could reach the page, and the cases that expect none would
        // pass for the wrong reason.
        ASSERT_TRUE(menus->IsInputAllowed(false));
        // Cleared after the page has been brought to the front, so what that step caused does not
        // count.
        counts = {};
        kit.RunFrames(1, 33);
        // Press and release each get a frame of their own, so the tap is complete before the
        // counters are read.
        kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, 10, 10);
        kit.RunFrames(1, 33);
        kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, 10, 10);
        kit.RunFrames(1, 33);
        EXPECT_EQ(counts.updates > 0, c.menus) << c.screen;
        EXPECT_EQ(counts.draws > 0, c.menus) << c.screen;
        EXPECT_EQ(counts.touches > 0, c.menus) << c.screen;
    }
    game().ClearTutorialLessons();
}

// Screen 46 has no handler, so frames and touches must pass without a call. Both recorders have
// names ending in "Handler", so searching for "Handler." finds entries of either while scene
// entries are allowed.
TEST_F(GameStateTest, ScreenWithoutHandlerForwardsNothing) {
    GoTo(46);
    EXPECT_EQ(Top()->GetHandler(), nullptr);
    Take();
    kit.RunFrames(2, 33);
    kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, 10, 10);
    kit.RunFrames(1, 33);
    for (const std::string& entry : Take()) EXPECT_EQ(entry.find("Handler."), std::string::npos) << entry;
}

// Letting go of the rewind key opens screen 58 only when several conditions hold together.
// Starting from a case that opens it, the next ones each spoil one thing: no history, a finished
// race, another camera kind, a second key in the mask, another screen.
TEST_F(GameStateTest, RewindKeyReleaseOnTheDrivingScreenOpensTheRewindScreen) {
    struct Case {
        int screen;
        std::uint32_t mask;
        bool recording;
        bool blocked;
        int cameraKind;
        bool opens;
    };
    // 0x41 is the rewind key 0x40 with one more bit, which is enough to keep the rewind screen
    // closed.
    const Case cases[] = {
        {52, 0x40, true, false, 3, true},   {52, 0x40, false, false, 3, false},
        {52, 0x40, true, true, 3, false},   {52, 0x40, true, false, 1, false},
        {52, 0x41, true, false, 3, false},  {56, 0x40, true, false, 3, false},
        // The crash screen opens the rewind with its own key handling.
        {53, 0x40, true, false, 3, true},
    };
    for (const Case& c : cases) {
        // Camera set 8 is a scripted animation (kind 1), set 4 the race camera (kind 3).
        GetScreenRow(c.screen)->cameraSet = c.cameraKind == 1 ? 8 : 4;
        // Entered after the row has been changed, because entering is what applies the row's
        // camera set.
        EnterRace(c.screen);
        ASSERT_EQ(Screen(), c.screen);
        RewindManager* rewind = RewindManager::Peek();
        // Removes the history gathered by entering and by the case before, so that the recording
        // flag of the case alone decides.
        rewind->Reset();
        rewind->SetFrozen(false);
        if (c.recording) rewind->Update(RewindManager::kMinimumRecordingMs);
        ASSERT_EQ(rewind->IsRecordingAvailable(), c.recording);
        // A found end holds while the race is over (no end check clears it).
        GetRaceState()->m_bEndDetected = c.blocked;
        GetRaceState()->m_bRaceOver = c.blocked;
        ASSERT_NE(game().GetCameraManager(), nullptr);
        // Makes sure that the changed row really gave the wanted camera kind; otherwise a refusal
        // could not be put down to it.
        ASSERT_EQ(game().GetCameraManager()->GetKind(), c.cameraKind);
        // One frame with the key down and then two after the release, since it is the release that
        // opens the screen.
        Keys(1, c.mask);
        kit.RunFrames(1, 33);
        Keys(0, c.mask);
        kit.RunFrames(2, 33);
        EXPECT_EQ(Screen() == 58, c.opens) << c.screen << " " << c.mask << " " << c.recording << c.blocked
                                           << c.cameraKind;
        GetRaceState()->m_bEndDetected = false;
        // Undoes the change to the camera set before the next case, and the jump to 45 leaves the
        // race so that the next case enters it anew.
        ResetStateTables();
        GoTo(45);
    }
}

TEST_F(GameStateTest, PerformanceOverlayDrawsTheFrameFiguresInTheLoadColour) {
    Sprite* font = LoadFont("menu_font_sm");
    ASSERT_NE(font, nullptr);
    // The race draws through the base (the loading screen draws only itself).
    EnterRace(52);
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    // The load colours: green up to 11,999, magenta up to 19,999, red above;
    // the load is the primitives plus 200 for each draw call.
    const auto loadColour = [&] {
        // For example, 2,000 primitives and 50 draw calls make 2,000 + 200 * 50 = 12,000, just
        // over the first limit, so the text is magenta.
        const std::uint64_t load = driver->getPrimitiveCountDrawn(0) + 200ull * driver->getDrawCallCount();
        return load > 19999 ? zorvex::video::SColor(255, 255, 0, 0)
               : load > 11999 ? zorvex::video::SColor(255, 255, 0, 255)
                              : zorvex::video::SColor(255, 0, 255, 0);
    };
    // Glyphs are drawn as 2D rectangles, so the overlay's are picked out of the recorded calls by
    // their colour. The load is read at the moment of the call, hence after the frame that drew
    // them.
    const auto glyphsInOverlayColour = [&] {
        const zorvex::video::SColor colour = loadColour();
        std::vector<zorvex::core::rect<int>> glyphs;
        for (const auto& call : kit.driver().callsOf(testsupport::CRecordingVideoDriver::ECall::Draw2DRectangle))
            if (call.Color == colour) glyphs.push_back(call.Rect);
        return glyphs;
    };
    kit.driver().clearCalls();
    kit.RunFrames(1, 33);
    EXPECT_TRUE(glyphsInOverlayColour().empty()) << "off by default";
    game().SetPerformanceOverlay(true);
    kit.driver().clearCalls();
    kit.RunFrames(1, 33);
    // "F:<fps> |DC:<calls> |T:<triangles> |TR: ": every glyph but the four '|', three figures.
    const auto glyphs = glyphsInOverlayColour();
    // The literal has 14 characters, and each of the three figures has at least one digit, so 17
    // glyphs is the least possible.
    EXPECT_GE(glyphs.size(), std::strlen("F: DC: T: TR: ") + 3);
    ASSERT_FALSE(glyphs.empty());
    // The text begins at a fifth of the screen width; two pixels are allowed for the glyph's own
    // offset.
    EXPECT_NEAR(glyphs[0].UpperLeftCorner.X, g_screenWidth / 5, 2);
    EXPECT_EQ(font->GetColor().color, loadColour().color) << "drawn with the small menu font";
    EXPECT_GT(driver->getPrimitiveCountDrawn(0) + 200ull * driver->getDrawCallCount(), 11999u)
        << "the whole field of sample cars is a heavy frame";
    EXPECT_NE(font->GetColor(), zorvex::video::SColor(255, 0, 255, 0));
    // With the computer cars out of sight the frame is light.
    auto* track = dynamic_cast<TrackScene*>(game().GetScene());
    ASSERT_NE(track, nullptr);
    // The cars are hidden and not removed, so the race goes on with its full field while the draw
    // calls drop.
    for (RaceCar* car : track->GetCars())
        if (car && !car->IsLocalPlayer() && car->GetSceneNode()) car->GetSceneNode()->setVisible(false);
    // The figures drawn are the frame before's: one frame to count, one to show.
    kit.RunFrames(1, 33);
    kit.driver().clearCalls();
    kit.RunFrames(1, 33);
    EXPECT_LE(driver->getPrimitiveCountDrawn(0) + 200ull * driver->getDrawCallCount(), 11999u);
    EXPECT_EQ(font->GetColor(), zorvex::video::SColor(255, 0, 255, 0)) << "a light race frame draws green";
    EXPECT_FALSE(glyphsInOverlayColour().empty());
    game().SetPerformanceOverlay(false);
}

// Prepares a front end on screen 7 with Wi-Fi up and loaded menus, and lends the menus a message
// text that the tests can read. The checks themselves are static functions of the state base.
class ConnectionCheckTest : public GameStateTest {
protected:
    void SetUp() override {
        GameStateTest::SetUp();
        SetWifi(true);
        game().CreateMenuManager();
        GoTo(4);
        GoTo(7);
        ASSERT_EQ(Screen(), 7);
        // The front-end menus, loaded, carry the message page's text.
        MenuManager* menus = game().GetMenuManager();
        if (!menus) menus = game().CreateMenuManager();
        // Loads the menus only if entering the screens has not done so, since the container is
        // needed to attach the message text.
        if (!menus->GetScreenContainer()) {
            menus->SetInGame(false);
            while (!menus->LoadStep(false)) {
            }
        }
        ASSERT_NE(menus->GetScreenContainer(), nullptr);
        menus->GetScreenContainer()->m_messageBoxText = &message;
        Take();
    }
    void TearDown() override {
        // An empty lister takes away the Wi-Fi state that the tests had set.
        Reachability::sharedReachability().SetInterfaceLister({});
        // The message text is a member of this fixture, so the menus must let go of it before the
        // base tears down the game and the fixture is destroyed.
        if (MenuManager* menus = game().GetMenuManager())
            if (FrontEndMenuScreens* screens = menus->GetScreenContainer()) screens->m_messageBoxText = nullptr;
        GameStateTest::TearDown();
    }
    MenuManager& menus() { return *game().GetMenuManager(); }
    // A command that no page knows: it leaves the queue only when the
    // queue is worked off.
    void MarkQueue() { menus().QueueCommand("marker"); }
    // The online check with the lobby reporting that code.
    void CheckOnline(int code) {
        // Swaps in a lobby of its own for the length of one check and puts the former pointer back
        // before the temporary lobby is freed. Code 0 reports no failure at all, which leaves the
        // lobby without an error.
        OnlineServices* online = GetOnlineServices();
        ASSERT_NE(online, nullptr);
        FriendNameList friends;
        auto lobby = std::make_unique<CLobbySkin>(friends, "tcp://lobby.test:1/lobby", "account", 5, 6);
        if (code) lobby->OnMPRequestFailure("", code);
        ASSERT_EQ(lobby->GetLastError(), code);
        CLobbySkin* previous = online->m_lobbySkin;
        online->m_lobbySkin = lobby.get();
        GameState::CheckOnlineConnection();
        online->m_lobbySkin = previous;
    }

    MenuScrollText message{nullptr, -1, 11};
};

// With Wi-Fi up the check leaves everything as it is. Once Wi-Fi is lost it clears both mode
// flags, sets the text and queues the message page; the next frame then shows screen 13.
TEST_F(ConnectionCheckTest, LostWifiShowsTheMessageAndTheLocalErrorScreen) {
    MpManager* mp = MpManager::GetInstance();
    ASSERT_NE(mp, nullptr);
    mp->m_bLocalMode = mp->m_bWifiMode = true;
    GameState::CheckWifiConnection();
    EXPECT_TRUE(Take().empty()) << "the Wi-Fi is up";
    EXPECT_TRUE(mp->m_bLocalMode);

    SetWifi(false);
    MarkQueue();
    GameState::CheckWifiConnection();
    EXPECT_FALSE(mp->m_bLocalMode);
    EXPECT_FALSE(mp->m_bWifiMode);
    EXPECT_EQ(message.GetStringId(), 0x5005b);
    // The marker queued before the check is gone from this list, so the older commands ran first
    // and only the new one waits.
    EXPECT_EQ(menus().GetQueuedCommands(), std::vector<std::string>{"change_screen:38"})
        << "the queue was worked off before the message page was asked for";
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 13);
}

// Differs from the local check in its command and in its target, screen 24 instead of 13. Code 7
// and code 0 do nothing while Wi-Fi is up, and lost Wi-Fi outranks the lobby's code: 0x4050 then
// gives the same text as code 0.
TEST_F(ConnectionCheckTest, LobbyErrorsShowTheirMessageAndTheOnlineErrorScreen) {
    struct Case {
        int code;
        bool wifi;
        int text;  // 0: nothing happens
    };
    const Case cases[] = {{40, true, 0x50049}, {41, true, 0x50049}, {50, true, 0x50049}, {0x4050, true, 0x50043},
                          {7, true, 0},        {0, true, 0},        {0, false, 0x50049}, {0x4050, false, 0x50049}};
    MpManager* mp = MpManager::GetInstance();
    for (const Case& c : cases) {
        SetWifi(c.wifi);
        // A case that reports an error ends on screen 24, so each one starts again from 7.
        GoTo(7);
        mp->m_bOnlineMode = true;
        // Clears the text of the case before, which could otherwise pass as the result of this
        // one.
        message.SetStringId(0);
        Take();
        MarkQueue();
        CheckOnline(c.code);
        const auto log = Take();
        if (c.text == 0) {
            EXPECT_TRUE(log.empty()) << c.code;
            EXPECT_TRUE(mp->m_bOnlineMode);
            continue;
        }
        EXPECT_FALSE(mp->m_bOnlineMode) << c.code;
        EXPECT_EQ(message.GetStringId(), c.text) << c.code;
        EXPECT_EQ(menus().GetQueuedCommands(), std::vector<std::string>{"goto_screen:38"}) << c.code;
        kit.RunFrames(1, 33);
        EXPECT_EQ(Screen(), 24) << c.code;
    }
}

} // namespace
