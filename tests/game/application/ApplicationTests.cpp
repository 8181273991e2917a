// The application's frame: pacing, pause and resume, the go-back frame,
// orientation, invitations, re-initialisation and events.
#include <gtest/gtest.h>

#include <algorithm>

#include "AppTestSupport.h"
#include "Network/Comms.h"
#include "Network/LobbySkin.h"
#include "Network/NetworkSettings.h"
#include "Online/QVTovrinSettings.h"
#include "application/GameUtils.h"
#include "application/ShellCalls.h"
#include "input/AccelerometerFilter.h"
#include "input/Gamepad.h"
#include "Network/MpManager.h"
#include "Network/MpRaceManager.h"
#include "Network/OnlineServices.h"
#include "menus/MenuManager.h"
#include "sound/SoundManager.h"
#include "ui/TextManager.h"
#include "ui/SpriteManager.h"
#include "menus/MenuContainer.h"
#include "platform/Platform.h"
#include "zorvex/video/IVideoDriver.h"
#include "profile/SaveManager.h"
#include "qan/QanEngine.h"
#include "support/NetworkFakes.h"
#include "support/game/CameraKeyLog.h"
#include "zorvex/core/timer.h"
#include "zorvex/CLinuxDevice.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"

using namespace apptest;

namespace {

// Drives the application one frame at a time against a controllable clock and checks what each
// frame did. A test builds the application, moves to a screen by requesting it and running a
// frame, then compares three records: the journal of state calls, the services log, and the sleeps
// and update deltas in milliseconds. These records grow until they are cleared, so tests clear
// them just before the step they measure. The application, the game and several settings are
// global, so tests that change clocks, hooks or settings put the defaults back after destroying
// the application.
class ApplicationTest : public AppFixture {
protected:
    // Creates the application and runs the first frame, which enters screen 1.
    void Start(int renderMode = 0) {
        CreateApp(renderMode);
        Frame();
        ASSERT_EQ(game().GetCurrentState(), &table[kFirst]);
        journal.clear();
        services::ClearLog();
        clock.sleeps.clear();
        table[kFirst].updates.clear();
    }
    // ChangeScreen only files a request; the frame that follows applies it. Without that frame the
    // old state would still be current when the test goes on.
    void GoTo(int screen) {
        game().ChangeScreen(screen);
        Frame();
    }
};

} // namespace

// Looks at the application before and after its first frame. Creation leaves screen 1 pending with
// no current state, and one frame then enters, updates and renders it.
TEST_F(ApplicationTest, CreationBuildsTheGameAndRequestsTheFirstScreen) {
    CreateApp();
    EXPECT_TRUE(app().IsRunning());
    EXPECT_TRUE(app().IsFirstInitialisation());
    EXPECT_STREQ(app().GetVersion(), "1.0.0j");
    EXPECT_EQ(std::string(app().GetPath().c_str()), dir.path() + "/res/");
    EXPECT_EQ(states().GetPendingScreenId(), kFirst);
    EXPECT_EQ(game().GetCurrentState(), nullptr) << "the first screen enters at the first frame";
    EXPECT_EQ(app().GetScaleX(), 1.0f);
    EXPECT_EQ(app().GetVirtualWidth(), 960);
    EXPECT_EQ(g_renderWidth, 960);
    EXPECT_EQ(game().GetLapCount(), 3);
    // -1 stands for no choice yet, for the car as well as for the track.
    EXPECT_EQ(game().GetSelectedCar(0), -1);
    EXPECT_EQ(game().GetSelectedTrack(), -1);
    EXPECT_NE(game().GetSoundManager(), nullptr);
    EXPECT_NE(game().GetTiltFilter(), nullptr);
    EXPECT_NE(game().GetSpriteManager(), nullptr);
    EXPECT_EQ(game().GetMenuManager(), nullptr);
    EXPECT_EQ(game().GetPostEffects(), nullptr);
    EXPECT_NE(GetOnlineServices(), nullptr);
    EXPECT_NE(MpManager::GetInstance(), nullptr);
    EXPECT_EQ(GetTextManager()->GetLanguage(), 1) << "an unknown profile language becomes English";
    Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"GS_First.Enter", "GS_First.Update", "GS_First.Render"}));
}

// The frame took 250 ms but the state is told 100, so a long stall cannot make the game jump.
// Being above the floor already, the frame does not sleep.
TEST_F(ApplicationTest, LongFrameIsCappedAtOneHundredMilliseconds) {
    Start();
    Frame(250);
    EXPECT_EQ(table[kFirst].updates, (std::vector<int>{100}));
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(ApplicationTest, ShortFrameSleepsUpToThirtyThreeMilliseconds) {
    Start();
    Frame(10);
    // The sleep asked for is one millisecond short of the gap: 33 - 10 - 1 = 22. The update still
    // gets the full 33.
    EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{22}));
    EXPECT_EQ(table[kFirst].updates, (std::vector<int>{33}));
    Frame(40);
    EXPECT_EQ(table[kFirst].updates.back(), 40) << "the next frame measures from this frame's end";
}

// Walks through three loading screens to show which floor applies: 1 ms while loading, 33 ms
// otherwise. The race loading screen gets the low floor only while its own loading flag is set.
TEST_F(ApplicationTest, LoadingStatesUseAOneMillisecondFloor) {
    Start();
    GoTo(kMenuLoad);
    clock.sleeps.clear();
    Frame(10);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(table[kMenuLoad].updates.back(), 10);
    Frame(0);
    // A frame of 0 ms still sleeps, with an argument of 1 - 0 - 1 = 0, and the update then gets 1
    // rather than 0.
    EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(table[kMenuLoad].updates.back(), 1);

    GoTo(kQzp);
    Frame(5);
    EXPECT_EQ(table[kQzp].updates.back(), 5);

    GoTo(kRaceLoad);
    Frame(5);
    EXPECT_EQ(table[kRaceLoad].updates.back(), 33) << "not loading: the usual floor";
    // The same screen and the same 5 ms frame now give 5 instead of 33, so the flag is read at
    // each frame and not just on entry.
    GetRaceLoadState()->m_bLoading = true;
    Frame(5);
    EXPECT_EQ(table[kRaceLoad].updates.back(), 5);
}

// Changing to a state that still lies under the current one goes back to it: the overlay exits and
// the menu resumes instead of entering anew. That frame stops after the change, and normal updates
// start with the next one.
TEST_F(ApplicationTest, GoBackFrameNeitherUpdatesNorRenders) {
    Start();
    GoTo(kMenu);
    GoTo(kOverlay);
    EXPECT_EQ(game().GetCurrentState(), &table[kOverlay]);
    journal.clear();
    services::ClearLog();
    states().ChangeState(kMenu);
    Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"GS_Overlay.Exit(keep)", "GS_Menu.Resume", "GS_Menu.Refresh(true)"}));
    const auto log = services::TakeLog();
    EXPECT_EQ(Count(log, "Render.Begin"), 0);
    // Input is polled even in the frame that skips update and render.
    EXPECT_EQ(Count(log, "Gamepad.Poll"), 1);
    journal.clear();
    Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"GS_Menu.Update", "GS_Menu.Render"}));
}

// The screen change is requested during the pause and applied by the first of the two frames. The
// second adds nothing to the journal, which proves that neither frame updates or renders, while
// the gamepad is polled in both.
TEST_F(ApplicationTest, PausedFramesRunTheDeviceAndApplyChangesButUpdateNothing) {
    Start();
    app().Pause();
    EXPECT_TRUE(app().IsPaused());
    services::ClearLog();
    // Marks the configuration as fetched: the next online update creates the game observer.
    ASSERT_NE(GetOnlineServices()->m_configObserver, nullptr);
    // The created object is the visible proof that the online update ran: m_pQVLive is checked
    // after the two paused frames.
    GetOnlineServices()->m_configObserver->m_fetchState = kConfigDone;
    game().ChangeScreen(kMenu);
    Frame();
    Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"GS_First.Exit(unload)", "GS_Menu.Enter"}));
    const auto log = services::TakeLog();
    EXPECT_EQ(Count(log, "Gamepad.Poll"), 2);
    EXPECT_EQ(Count(log, "Render.Begin"), 0);
    EXPECT_NE(GetOnlineServices()->m_pQVLive, nullptr) << "the online services update while paused";
}

TEST_F(ApplicationTest, PauseTwiceSavesOnceAndPausesSoundOnce) {
    Start();
    const std::string save = dir.file("profile1.sav");
    // The file is deleted before each pause, so its presence afterwards can only come from that
    // pause. An old save left in place would make the second check meaningless.
    std::remove(save.c_str());
    app().Pause();
    EXPECT_TRUE(testsupport::ReadFile(save).size() > 0);
    std::remove(save.c_str());
    app().Pause();
    EXPECT_TRUE(testsupport::ReadFile(save).empty()) << "the second pause saves nothing";
    SoundManager* sound = game().GetSoundManager();
    // Two pauses count as one, so the single Resume below is enough to bring the count back to 0
    // and wake the sound driver.
    EXPECT_EQ(sound->GetPauseCount(), 1);
    EXPECT_TRUE(QanEngine::IsDriverSuspended());
    app().Resume();
    EXPECT_FALSE(app().IsPaused());
    EXPECT_EQ(sound->GetPauseCount(), 0);
    EXPECT_FALSE(QanEngine::IsDriverSuspended());
}

// Resume needs a current state and does nothing before the first one has entered. A resume that is
// requested instead stays filed and is tried at the top of each frame until it succeeds, and is
// then cleared.
TEST_F(ApplicationTest, ResumeWithoutACurrentStateStaysPaused) {
    CreateApp();
    app().Pause();
    app().Resume();
    EXPECT_TRUE(app().IsPaused());
    app().SetResumeRequested();
    Frame();  // the resume at the top of the frame still finds no state
    EXPECT_TRUE(app().IsPaused());
    Frame();  // the first state entered in the previous frame
    EXPECT_FALSE(app().IsPaused());
    EXPECT_FALSE(app().IsResumeRequested());
}

// After a resume inside a race the clock is held until ReleaseFrameClock is called, and updates
// get a delta of 0 until then. The time spent away is therefore not played as race time.
TEST_F(ApplicationTest, ResumeInsideARaceHoldsTheFrameClock) {
    Start();
    GoTo(kRace);
    app().Pause();
    app().Resume();
    EXPECT_TRUE(app().IsFrameClockHeld());
    clock.sleeps.clear();
    table[kRace].updates.clear();
    Frame(500);
    // The 500 ms before the frame do not count. Elapsed time is 0, so the sleep is 33 - 0 - 1 =
    // 32.
    EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{32})) << "measured from the end of the state step";
    EXPECT_EQ(table[kRace].updates, (std::vector<int>{0}));
    app().ReleaseFrameClock();
    Frame(40);
    EXPECT_EQ(table[kRace].updates.back(), 40);
}

TEST_F(ApplicationTest, ResumeOutsideRaceScreensDoesNotHoldTheClock) {
    Start();
    GoTo(kMenu);
    app().Pause();
    app().Resume();
    EXPECT_FALSE(app().IsFrameClockHeld());
}

// A pending orientation is kept, not lost, while the application is paused or the lock flag is
// set. The first frame free of both applies it to the game and the video driver, and the pending
// value returns to -1, meaning none.
TEST_F(ApplicationTest, PendingOrientationWaitsWhilePausedOrLocked) {
    Start();
    app().SetPendingOrientation(3, false);
    EXPECT_EQ(app().GetPendingOrientation(), 3);
    app().Pause();
    Frame();
    EXPECT_EQ(game().GetOrientation(), 0);
    app().Resume();
    game().SetOrientationLockFlag(true);
    Frame();
    EXPECT_EQ(game().GetOrientation(), 0);
    game().SetOrientationLockFlag(false);
    Frame();
    EXPECT_EQ(game().GetOrientation(), 3);
    EXPECT_EQ(app().GetPendingOrientation(), -1);
    EXPECT_EQ(GetVideoDriver()->getOrientation(), 3u);
    // A request for the orientation already in use is dropped at once, without a frame, so the
    // pending value stays -1.
    app().SetPendingOrientation(3, false);
    EXPECT_EQ(app().GetPendingOrientation(), -1) << "already the game's orientation";
    app().SetPendingOrientation(4, false);
    Frame();
    // Game orientation 4 arrives at the driver as 1, although 3 arrived as 3. The two numberings
    // differ, so neither value can stand in for the other.
    EXPECT_EQ(GetVideoDriver()->getOrientation(), 1u);
}

// The update delta comes from the multiplayer time once a previous multiplayer time exists. Until
// then, with prevFrameTime at 0, the paced delta is used.
TEST_F(ApplicationTest, MultiplayerDeltaReplacesThePacedDeltaOnlyOnceStarted) {
    // The transport discovers on loopback: the save folder's settings say where.
    const int port = testsupport::FreeUdpPort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(testsupport::WriteFile(dir.file("network.cfg"),
                                       "Broadcast: 127.255.255.255\r\nPort: " + std::to_string(port) + "\r\n"));
    std::uint64_t fakeMs = platform::NowMs();
    // Shared multiplayer time follows the platform clock, while pacing follows the clock that
    // Frame moves. The test therefore advances fakeMs by the same 40 ms before each Frame call.
    platform::SetClock([&fakeMs] { return fakeMs; }, {});
    Start();
    EXPECT_EQ(GetNetworkSettings().port, std::to_string(port));
    MpRaceManager* mp = GetRaceManager();
    mp->MP_StartClientWiFi(true);
    const int attempts = mp->GetComms()->m_discoveryAttemptsLeft;
    mp->prevFrameTime = 0;
    fakeMs += 40;
    Frame(40);
    EXPECT_EQ(table[kFirst].updates.back(), 40) << "no previous multiplayer time yet";
    // Puts the shared time at about 5000 ms. The next frame is then roughly 5040 - 4000 = 1040 ms
    // after the previous one, and the update receives 100 instead of that gap.
    mp->m_syncBaseTime = GetTimeMs() - 5000;
    mp->prevFrameTime = 4000;  // more than 200 ms ago
    fakeMs += 40;
    Frame(40);
    EXPECT_EQ(table[kFirst].updates.back(), 100);
    EXPECT_GE(mp->prevFrameTime, 5000);
    // A previous frame ahead of this one (a clock base that moved back) is
    // one ordinary frame, never a step backwards.
    mp->prevFrameTime = mp->GetSharedTime() + 1000;
    fakeMs += 40;
    Frame(40);
    EXPECT_EQ(table[kFirst].updates.back(), 100);
    // Three frames have run since the count was taken, and each used one discovery attempt.
    EXPECT_EQ(mp->GetComms()->m_discoveryAttemptsLeft, attempts - 3) << "the transport polled once a frame";
    Application::Destroy();
    // The installed clock refers to the local fakeMs, so it has to be removed before the test
    // returns, and after Destroy, which may still read the time.
    platform::SetClock({}, {});
    SetNetworkSettings(NetworkSettings{});
}

// The file is written before Start because creating the application is what reads it. Each key
// must then turn up in the matching field of the online settings, next to the two folders the
// application fills in itself.
TEST_F(ApplicationTest, OnlineServicesTakeTheirPartOfTheSettings) {
    ASSERT_TRUE(testsupport::WriteFile(dir.file("network.cfg"),
                                       "ServicesConfigURL: https://cfg.test/ope/ServerConfig.php\r\n"
                                       "ServicesCABundle: /tmp/ca.pem\r\n"
                                       "StorePageHost: store-one.test\r\n"
                                       "SecondStorePageHost: store-two.test\r\n"));
    Start();
    const QVTovrinSettings& online = QVTovrinGetSettings();
    EXPECT_EQ(online.configUrl, "https://cfg.test/ope/ServerConfig.php");
    EXPECT_EQ(online.caBundle, "/tmp/ca.pem");
    EXPECT_EQ(online.storePageHost, "store-one.test");
    EXPECT_EQ(online.secondStorePageHost, "store-two.test");
    EXPECT_EQ(online.saveFolder, dir.path());
    ASSERT_FALSE(online.resourceFolder.empty());
    // The folder must end in a slash so that a file name can be appended to it directly.
    EXPECT_EQ(online.resourceFolder.back(), '/');
    Application::Destroy();
    // Both settings objects are global and outlive the application, so they are reset for the
    // tests that follow.
    SetNetworkSettings(NetworkSettings{});
    QVTovrinSetSettings(QVTovrinSettings{});
}

// The first start reports to the promotion host that "network.cfg" names:
// the settings are loaded before the report goes out.
TEST_F(ApplicationTest, FirstStartReportsToTheConfiguredPromotionHost) {
    ASSERT_TRUE(testsupport::WriteFile(dir.file("network.cfg"), "PromotionPageHost: qzp.test:8443\n"));
    static std::vector<std::string> reportHosts;
    // A static list is reachable from the hook without a capture, but it also keeps its entries if
    // the test is run again in the same process.
    reportHosts.clear();
    shell::Hooks hooks;
    // Notes the host as it is at the moment of the call. Settings loaded after the report would
    // leave another value in the list, even if they were right by the end of the test.
    hooks.sendGameInfo = [](int) { reportHosts.push_back(QVTovrinGetSettings().promotionPageHost); };
    shell::SetHooks(hooks);
    CreateApp();
    // Runs the initialisation a second time. The list must still hold one entry, so only the first
    // start reports.
    app().Reinitialise();
    shell::SetHooks({});
    EXPECT_EQ(reportHosts, std::vector<std::string>{"qzp.test:8443"}) << "one report, at the first start";
    Application::Destroy();
    SetNetworkSettings(NetworkSettings{});
    QVTovrinSetSettings(QVTovrinSettings{});
}

// A re-initialisation (the video options' new resolution) builds the game
// anew on a device of its own: the old game's device is released with it,
// not left alive beside the new one.
TEST_F(ApplicationTest, AReinitialisationReleasesTheOldGamesDevice) {
    CreateApp();
    zorvex::IDevice* old = game().GetDevice();
    ASSERT_NE(old, nullptr);
    // The test's own reference keeps the old device alive past the rebuild. Without it the count
    // below would be read from a destroyed object.
    old->grab();
    const int held = old->getReferenceCount();
    app().Reinitialise();
    EXPECT_NE(game().GetDevice(), nullptr);
    // The rebuild must give up exactly one reference: the same count would mean the old device
    // leaked.
    EXPECT_EQ(old->getReferenceCount(), held - 1) << "only this test still holds the old device";
    old->drop();
    Application::Destroy();
}

// Accepting an invitation only records it, as state 1. The next frame acts on it, sets state 2,
// closes the overlay and cuts the menu stack from pages 5, 7 and 9 down to page 5.
TEST_F(ApplicationTest, InvitationOutsideARaceGoesBackToTheMenu) {
    Start();
    GoTo(kMenu);
    GoTo(kOverlay);
    MenuManager* menus = game().CreateMenuManager();
    // The pages are created after the menu manager and no pointer is kept, because ShowPage looks
    // them up by id.
    new MenuPage(5, true, MenuItem::kKindPage);
    new MenuPage(7, true, MenuItem::kKindPage);
    new MenuPage(9, true, MenuItem::kKindPage);
    for (int page : {5, 7, 9}) menus->ShowPage(page);
    ASSERT_EQ(menus->GetCurrentPageId(), 9);
    journal.clear();
    services::ClearLog();
    game().AcceptInvitation(1, "a-very-long-user-name");
    EXPECT_EQ(g_invitation.state, 1);
    EXPECT_TRUE(g_invitation.online);
    // The name is cut to 15 characters; the one passed in has 21.
    EXPECT_STREQ(g_invitation.text, "a-very-long-use");
    Frame();
    EXPECT_EQ(g_invitation.state, 2);
    ASSERT_EQ(game().GetMenuManager(), menus);
    ASSERT_EQ(menus->GetStack().size(), 1u) << "the menus went back to their main page";
    EXPECT_EQ(menus->GetCurrentPageId(), 5);
    EXPECT_EQ(game().GetCurrentState(), &table[kMenu]);
}

// Sets up each thing that an invitation must undo in a race: online mode, the menu notice flag, a
// joined lobby room and paused sounds. One frame then clears them and moves to the menu loading
// screen, not straight to the menu.
TEST_F(ApplicationTest, InvitationInARaceLeavesTheOnlineLobby) {
    Start();
    GoTo(kRace);
    MpRaceManager* mp = GetRaceManager();
    mp->MP_CreateComms();
    mp->m_bOnlineMode = true;
    g_menuNoticeFlag = true;
    FriendNameList friends;
    auto* owned = new CLobbySkin(friends, "127.0.0.1:1", "user", 1, 1);
    // The lobby is handed to the online services but read again after the frame, so it has to
    // survive that frame while it is still leaving the room.
    CLobbySkin& lobby = *owned;
    lobby.SetLobbyState(kLobbyInRoom, kLobbyIdle);
    GetOnlineServices()->m_lobbySkin = owned;
    game().GetSoundManager()->PauseAllSounds(0.0f);
    services::ClearLog();
    game().AcceptInvitation(0, "friend");
    Frame();
    EXPECT_EQ(game().GetSoundManager()->GetPauseCount(), 0) << "unloading stops every sound";
    EXPECT_EQ(lobby.GetLobbyState(), kLobbyLeaving);
    EXPECT_EQ(lobby.GetReturnState(), kLobbyIdle);
    EXPECT_EQ(lobby.GetOnlineSubState(), kLobbyWaiting) << "the leave request went out";
    EXPECT_FALSE(mp->m_bOnlineMode);
    EXPECT_FALSE(g_menuNoticeFlag);
    EXPECT_EQ(game().GetCurrentState(), &table[kMenuLoad]);
}

// The invitation stays in state 1 during loading, so it is kept for a later frame instead of
// interrupting the load.
TEST_F(ApplicationTest, InvitationWaitsInLoadingStates) {
    Start();
    GoTo(kMenuLoad);
    game().AcceptInvitation(0, "x");
    Frame();
    EXPECT_EQ(g_invitation.state, 1);
}

// The new size is written to the globals first, since the rebuild reads it from there. The scale
// becomes 1920 / 960 = 2 while the virtual width stays 960, so layout coordinates keep their
// meaning.
TEST_F(ApplicationTest, ReinitialisationRebuildsTheGameOnScreenFour) {
    Start();
    const std::string path = app().GetPath().c_str();
    Game* before = &game();
    (void)before;
    g_screenWidth = 1920;
    g_screenHeight = 1080;
    app().RequestReinit(true, false);
    services::ClearLog();
    Frame();
    EXPECT_FALSE(app().IsReinitRequested());
    EXPECT_FALSE(app().IsFirstInitialisation());
    EXPECT_EQ(std::string(app().GetPath().c_str()), path) << "the resource path is not extended again";
    EXPECT_EQ(g_renderWidth, 1920);
    EXPECT_EQ(app().GetScaleX(), 2.0f);
    EXPECT_EQ(app().GetVirtualWidth(), 960);
    // The rebuilt application starts paused with a resume already requested, which the later
    // frames carry out once a state exists.
    EXPECT_TRUE(app().IsPaused());
    EXPECT_TRUE(app().IsResumeRequested());
    EXPECT_EQ(states().GetPendingScreenId(), kMenuLoad);
    const auto log = services::TakeLog();
    // The second argument of RequestReinit was false, so the shell must not be asked to switch the
    // full-screen mode.
    EXPECT_EQ(Count(log, "Shell.ToggleFullScreen"), 0);
    EXPECT_EQ(Count(log, "Render.Begin"), 0) << "the rebuild frame ends early";
    Frame();  // enters screen 4; the resume waits for a state
    Frame();
    EXPECT_FALSE(app().IsPaused());
    EXPECT_EQ(game().GetCurrentState(), &table[kMenuLoad]);
}

TEST_F(ApplicationTest, ReinitialisationStoresTheSystemLanguageAsItIsGiven) {
    Start();
    game().GetSaveManager()->GetProfile().SetLanguage(-1);
    // The rebuild makes a new game, so the -1 has to be in the save file and not just in the old
    // game's memory.
    game().GetSaveManager()->Save();
    shell.systemLanguage = -2;
    app().RequestReinit(true, true);
    Frame();
    // The profile keeps the raw -2. Turning an unknown language into English happens in the text
    // manager and does not write back to the profile.
    EXPECT_EQ(game().GetSaveManager()->GetProfile().GetLanguage(), -2) << "an unknown system language, kept";
    EXPECT_FALSE(g_reinitialising);
    EXPECT_FALSE(app().IsFullScreenChangeRequested());
}

// Mouse event 0 (press) becomes touch 0 and event 3 (release) becomes touch 2, at the same
// position and in the order posted. The window caption follows press, release and move, and
// changes as soon as the event is posted.
TEST_F(ApplicationTest, QuitEventStopsRunningAndMouseEventsBecomeTouches) {
    Start();
    zorvex::SEvent event{};
    event.EventType = zorvex::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.X = 30;
    event.MouseInput.Y = 40;
    event.MouseInput.Event = 0;
    app().PostEvent(event);
    event.MouseInput.Event = 3;
    app().PostEvent(event);
    Frame();
    EXPECT_EQ(journal[0], "GS_First.Touch 0 30 40 0");
    EXPECT_EQ(journal[1], "GS_First.Touch 2 30 40 0");
    auto* device = dynamic_cast<zorvex::CLinuxDevice*>(GetDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getWindowCaption(), L"Drivon - (30, 40)");
    event.MouseInput.Event = 6;
    event.MouseInput.X = 31;
    app().PostEvent(event);
    EXPECT_EQ(device->getWindowCaption(), L"Drivon - (31, 40)") << "a drag moves the caption";
    event.MouseInput.Event = 1;  // neither press, release nor move
    event.MouseInput.X = 99;
    app().PostEvent(event);
    EXPECT_EQ(device->getWindowCaption(), L"Drivon - (31, 40)");

    zorvex::SEvent quit{};
    quit.EventType = zorvex::EET_GUI_EVENT;
    quit.GUIEvent.EventType = 3;
    app().PostEvent(quit);
    EXPECT_TRUE(app().IsRunning());
    // Of the two GUI events posted, type 3 leaves the application running and type 4 stops it,
    // without waiting for a frame.
    quit.GUIEvent.EventType = 4;
    app().PostEvent(quit);
    EXPECT_FALSE(app().IsRunning());
}

// The application consumes every event the device hands it: a key reaches
// the scene's camera once (from the application), not a second time from
// the scene manager the device would otherwise pass it on to.
TEST_F(ApplicationTest, EveryEventIsConsumedSoTheCameraSeesAKeyOnce) {
    Start();
    zorvex::IDevice* device = GetDevice();
    ASSERT_NE(device, nullptr);
    // With the application as the device's receiver, the event posted through the device below
    // takes the normal route and reaches it first.
    ASSERT_EQ(device->getEventReceiver(), &app());
    auto* scenes = dynamic_cast<zorvex::scene::CSceneManager*>(game().GetSceneManager());
    ASSERT_NE(scenes, nullptr);
    auto* camera = new zorvex::scene::CCameraSceneNode(-1, {0.f, 0.f, -10.f}, {0.f, 0.f, 0.f});
    scenes->getRootSceneNode()->addChild(camera);
    // The scene tree holds its own reference after addChild, so the test gives up the one from
    // new. The same goes for the listener below.
    camera->drop();
    scenes->setActiveCamera(camera);
    gametest::KeyLog seen;
    auto* listener = new gametest::CameraKeyLog(&seen);
    camera->addAnimator(listener);
    listener->drop();

    // Only the key row can leave entries in the log; the other two check that the event is
    // reported as consumed. The GUI row uses type 3 because type 4 would stop the application.
    const struct {
        int type;
        int code;
    } cases[] = {
        {zorvex::EET_KEY_INPUT_EVENT, 'S'},
        {zorvex::EET_MOUSE_INPUT_EVENT, 6},
        {zorvex::EET_GUI_EVENT, 3},
    };
    for (const auto& c : cases) {
        zorvex::SEvent event{};
        event.EventType = c.type;
        if (c.type == zorvex::EET_KEY_INPUT_EVENT) {
            event.KeyInput.Key = c.code;
            event.KeyInput.PressedDown = true;
        } else if (c.type == zorvex::EET_MOUSE_INPUT_EVENT) {
            event.MouseInput.Event = c.code;
        } else {
            event.GUIEvent.EventType = c.code;
        }
        EXPECT_TRUE(app().onEvent(event)) << "event type " << c.type;
        EXPECT_TRUE(device->postEventFromUser(event, false)) << "event type " << c.type;
    }
    // A third entry would mean that the scene manager had passed the key on as well.
    EXPECT_EQ(seen, (gametest::KeyLog{{'S', true}, {'S', true}})) << "once for each of the two deliveries";
    // The scene manager must let go of the camera before it is removed from the tree.
    scenes->setActiveCamera(nullptr);
    camera->remove();
}

// Each sample moves the current values to the previous ones, widens the minimum and maximum, and
// yields new angles. The samples run in a fixed order because the angle for x = 0 depends on the
// one before it.
TEST_F(ApplicationTest, AccelerometerSamplesReachTheTiltFilterWithTheirAngles) {
    Start();
    const float halfPi = 3.14159265f / 2;
    AccelerometerFilter& filter = *game().GetTiltFilter();
    struct Sample {
        float x, y, z;
        float angle1;
    };
    // Angle 1 follows atan2(y, x); with x exactly 0 it turns to +/- a right
    // angle by the sign of the angle it replaces.
    const Sample samples[] = {{1, 0, 0, 0}, {0, 0, 0, -halfPi}, {1, 1, 2, halfPi / 2}, {0, 3, -1, halfPi}};
    for (const Sample& sample : samples) {
        const float before[3] = {filter.current[0], filter.current[1], filter.current[2]};
        app().OnAccelerometer(sample.x, sample.y, sample.z);
        EXPECT_EQ(filter.current[0], sample.x);
        EXPECT_EQ(filter.current[2], sample.z);
        EXPECT_EQ(filter.previous[0], before[0]);
        EXPECT_EQ(filter.previous[1], before[1]);
        EXPECT_NEAR(filter.angles[0].angle, sample.angle1, 1e-6) << sample.x << ", " << sample.y;
    }
    // Over the four samples z was 0, 0, 2 and -1, and y was 0, 0, 1 and 3, hence a minimum of -1
    // and a maximum of 3.
    EXPECT_EQ(filter.minimum[2], -1.0f);
    EXPECT_EQ(filter.maximum[1], 3.0f);
    Frame();
    EXPECT_EQ(filter.current[1], 3.0f) << "a frame keeps the last sample";
}

// The shell's result is returned unchanged and logged, failure included. When the account is not
// to be remembered, the user name is still handed over but the password is replaced by an empty
// string.
TEST_F(ApplicationTest, SavingTheOnlineAccountLogsAndReturnsTheShellsResult) {
    struct Case {
        int result;
        bool remember;
        const char* keptPassword;
        const char* logged;
    };
    const Case cases[] = {
        {0, true, "pw", "[SaveQVLiveAccount]: result of save 0\n"},
        {-1, true, "pw", "[SaveQVLiveAccount]: result of save -1\n"},
        {0, false, "", "[SaveQVLiveAccount]: result of save 0\n"},
    };
    Start();
    for (const Case& c : cases) {
        shell.accountResult = c.result;
        shell.savedAccounts.clear();
        // Output is captured around this one call only, and the check searches inside it, so other
        // printed lines do not matter.
        testing::internal::CaptureStdout();
        const int returned = app().SaveQVLiveAccount("racer", "pw", c.remember);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(returned, c.result);
        EXPECT_NE(out.find(c.logged), std::string::npos) << out;
        ASSERT_EQ(shell.savedAccounts.size(), 1u);
        EXPECT_EQ(shell.savedAccounts[0].user, "racer");
        EXPECT_EQ(shell.savedAccounts[0].password, c.keptPassword);
        EXPECT_EQ(shell.savedAccounts[0].remember, c.remember);
    }
}

// The current state must exit with unloading, once, before its game disappears. The second Destroy
// finds no instance and must simply return.
TEST_F(ApplicationTest, DestroyTearsDownInOrderAndTwiceIsHarmless) {
    Start();
    GoTo(kMenu);
    journal.clear();
    Application::Destroy();
    EXPECT_EQ(Application::GetInstance(), nullptr);
    EXPECT_EQ(Game::GetInstance(), nullptr);
    EXPECT_EQ(MpManager::GetInstance(), nullptr);
    EXPECT_EQ(GetOnlineServices(), nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"GS_Menu.Exit(unload)"}));
    Application::Destroy();
}

namespace {
// One fake time shared by the engine's real-time source and the platform's
// sleep, which the device's sleep ends in.
std::uint64_t g_fakeMicros = 0;
// The engine takes the address of a plain function, which cannot capture a local variable, so the
// fake time lives at namespace scope.
std::uint64_t FakeMicros() { return g_fakeMicros; }
} // namespace

TEST_F(ApplicationTest, DefaultPacingUsesTheEngineClockAndTheDeviceSleep) {
    // Removes the clock that the fixture installed, so the application falls back to its own time
    // source and sleep.
    Application::SetFrameClock({});
    g_fakeMicros = 5'000'000'000ull;
    zorvex::core::detail::setRealClockSource(&FakeMicros);
    std::vector<std::uint32_t> sleeps;
    platform::SetClock([] { return g_fakeMicros / 1000; },
                       [&sleeps](std::uint32_t ms) {
                           sleeps.push_back(ms);
                           // The fake sleep lasts one millisecond longer than asked. A frame of 10
                           // ms that sleeps 22 therefore ends at 10 + 23 = 33, the delta expected
                           // below.
                           g_fakeMicros += (ms + 1) * 1000ull;
                       });
    CreateApp();
    g_fakeMicros += 40'000;
    app().Update();
    table[kFirst].updates.clear();
    sleeps.clear();
    g_fakeMicros += 10'000;
    app().Update();
    EXPECT_EQ(sleeps, (std::vector<std::uint32_t>{22}));
    EXPECT_EQ(table[kFirst].updates, (std::vector<int>{33}));
    g_fakeMicros += 250'000;
    app().Update();
    EXPECT_EQ(table[kFirst].updates.back(), 100);
    Application::Destroy();
    // The sleep function refers to the local list of sleeps, so it must be gone before the test
    // ends. Destroy comes first so that the application never runs on a mixture of fake and real
    // time.
    platform::SetClock({}, {});
    zorvex::core::detail::setRealClockSource(nullptr);
}
