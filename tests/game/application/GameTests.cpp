// The game object: screen routing, race set-up, render order, the fade, the
// quality preset, debug texts and font sets.
#include <gtest/gtest.h>

#include <algorithm>

#include "AppTestSupport.h"
#include "application/DebugText.h"
#include "application/GraphicsQuality.h"
#include "Online/QVTovrinMessage.h"
#include "Network/MpRaceManager.h"
#include "Network/OnlineServices.h"
#include "ui/TextManager.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ai/CameraManager.h"
#include "zorvex/core/aabbox3d.h"
#include "qvtovrin/OnlineObservers.h"
#include "profile/SaveManager.h"
#include "render/RaceSceneManager.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "support/SpriteSheetWriter.h"
#include "support/TestSupport.h"
#include "world/RewindManager.h"
#include "world/TrackScene.h"

using namespace apptest;

namespace {

// A node that the race scene manager's frame registers (road list) and
// draws; both steps land in the service log.
class ProbeNode : public zorvex::scene::ISceneNode {
public:
    // Queues itself by hand in the solid road pass, so a Probe.Render entry in the log shows that
    // the manager went on to draw that pass. The render tests count these entries to tell whether
    // the 3D scene was drawn in a frame.
    bool onRegisterSceneNode() override {
        services::Log("Probe.Register");
        getSceneManager()->registerNodeForRendering(this, nullptr, nullptr, RaceSceneManager::PASS_ROAD_SOLID);
        return false;
    }
    void render(void*) override { services::Log("Probe.Render"); }
    const zorvex::core::aabbox3d<float>& getBoundingBox() const override { return m_box; }

private:
    // A cube of edge 2 around the origin, so the probe has a real extent in front of the camera
    // that AddProbe places at z = -10.
    zorvex::core::aabbox3d<float> m_box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
};
class GameTest : public AppFixture {
protected:
    // The null check is an EXPECT because gtest allows ASSERT only in functions that return void.
    // A missing manager is therefore reported before the dereference.
    RaceSceneManager& scene() {
        RaceSceneManager* manager = GetRaceSceneManager();
        EXPECT_NE(manager, nullptr);
        return *manager;
    }
    // An active camera and a probe under the race scene manager's root.
    ProbeNode* AddProbe() {
        auto* camera = new zorvex::scene::CCameraSceneNode(-1, {0.f, 0.f, -10.f}, {0.f, 0.f, 0.f});
        scene().getRootSceneNode()->addChild(camera);
        // The scene root took its own reference in addChild, so the one from new is given up here.
        // The camera can still be used below because the tree keeps it alive.
        camera->drop();
        scene().setActiveCamera(camera);
        auto* probe = new ProbeNode();
        scene().getRootSceneNode()->addChild(probe);
        probe->drop();
        // The returned pointer is borrowed: after the drop above, the scene tree owns the probe.
        return probe;
    }

    // Brings the application to its first screen. The font sheets must be on disk before
    // CreateApp, which may load them, and one frame runs so that the first state is entered.
    // Journal and log are cleared last, so a test sees only the entries it causes itself.
    void Start(int renderMode = 0) {
        testsupport::WriteFontSheets(dir.path() + "res/");
        CreateApp(renderMode);
        Frame();
        journal.clear();
        services::ClearLog();
    }
    // ChangeScreen only requests the change and the next frame carries it out, hence the Frame
    // call. The result is dropped, so a refused change goes unnoticed here and tests that care
    // check the screen id themselves.
    void GoTo(int screen, bool force = false) {
        game().ChangeScreen(screen, force);
        Frame();
    }
};

} // namespace

// Screen 49 stays in the career flow only in lite mode, with the career flag set and a race type
// other than 2, 4 or 5. Then a local race gives 50 and another race 49; every other row falls back
// to 51. For example, lite and career with type 4 gives 51, while the same flags with type 0 give
// 49.
TEST_F(GameTest, ScreenFortyNineResolvesByCareerAndRaceType) {
    Start();
    struct Case {
        bool lite, career, local;
        int raceType, expected;
    };
    const Case cases[] = {
        {true, false, false, 0, 51}, {false, true, false, 0, 51}, {true, true, false, 2, 51},
        {true, true, false, 4, 51},  {true, true, false, 5, 51},  {true, true, false, 0, 49},
        {true, true, true, 1, 50},
    };
    for (const Case& c : cases) {
        g_liteMode = c.lite ? 1 : 0;
        game().SetCareerRace(c.career);
        SetLocalRaceFlag(c.local);
        game().SetRaceType(c.raceType);
        EXPECT_EQ(game().ResolveScreen(49), c.expected) << c.lite << c.career << c.local << c.raceType;
    }
    // The local race flag is a global that outlives the game object, so it is put back before the
    // test goes on.
    SetLocalRaceFlag(false);
    game().SetCareerRace(false);
    // With the career flag off the request for kCareerA ends at kCareerC, and ChangeScreen returns
    // the id it resolved to, not the one it was asked for.
    EXPECT_EQ(game().ChangeScreen(kCareerA), kCareerC) << "the screen resolved";
    Frame();
    EXPECT_EQ(states().GetCurrentScreenId(), kCareerC);
    EXPECT_EQ(game().GetCurrentState(), &table[kCareerC]);
}

// Back in the menus after a career race (screen 5) the shop bonus chosen for
// that race is put away, and the rewinds bonuses 9 and 10 changed (four and
// two per race) are three again.
TEST_F(GameTest, ScreenFiveResetsTheCareerMarkerAndSetsTheRewindMode) {
    Start();
    PlayerProfile& profile = game().GetSaveManager()->GetProfile();
    RewindManager* rewind = RewindManager::GetInstance();
    struct Case {
        const char* what;
        bool career;
        int bonus;
        int rewindsBefore;
        int rewindsAfter;
        int bonusAfter;
    };
    // A count of 4 shows whether the rewinds were touched, since a reset would make it 3. Bonus 2
    // in a career race is put away but leaves the 4 alone, and in the last row the career flag is
    // off, so even bonus 10 and its 2 rewinds stay as they were.
    const Case cases[] = {
        {"career race with bonus 9", true, 9, 4, 3, -1},
        {"career race with bonus 10", true, 10, 2, 3, -1},
        {"career race with another bonus", true, 2, 4, 4, -1},
        {"career race without a bonus", true, -1, 4, 4, -1},
        {"other race with bonus 10", false, 10, 2, 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaving the menu first makes the later GoTo(kMenu) a real change, as a change to the
        // current screen does nothing. The values are set after this step so that only the entry
        // into the menu can alter them.
        GoTo(kCareerA);
        game().SetCareerRace(c.career);
        profile.activeBonus = c.bonus;
        rewind->SetRewindsPerRace(c.rewindsBefore);
        GoTo(kMenu);
        EXPECT_EQ(states().GetCurrentScreenId(), kMenu);
        // SetRewindsPerRace also sets the rewinds left, so this getter reads back the per-race
        // value.
        EXPECT_EQ(rewind->GetRewindsLeft(), c.rewindsAfter);
        EXPECT_EQ(profile.GetActiveBonus(), c.bonusAfter);
    }
    game().SetCareerRace(false);
}

// A locked screen turns down an ordinary change with 0 and stays current. Two ways lead out: the
// force argument, and a target that is forced by itself, which needs no argument.
TEST_F(GameTest, LockedScreenRefusesAllButForcedChanges) {
    Start();
    GoTo(kLocked);
    ASSERT_EQ(states().GetCurrentScreenId(), kLocked);
    EXPECT_EQ(game().ChangeScreen(kMenu), 0) << "refused";
    Frame();
    EXPECT_EQ(states().GetCurrentScreenId(), kLocked);
    EXPECT_EQ(game().ChangeScreen(kMenu, true), kMenu);
    Frame();
    EXPECT_EQ(states().GetCurrentScreenId(), kMenu);
    GoTo(kLocked);
    EXPECT_EQ(game().ChangeScreen(kForced), kForced);
    Frame();
    EXPECT_EQ(states().GetCurrentScreenId(), kForced) << "screen 64 is always forced";
    // A forced change still records the screen it left, just as an ordinary one does.
    EXPECT_EQ(game().GetRaceSetupValue(Game::kPreviousScreenSlot), kLocked);
}

TEST_F(GameTest, ChangeToTheCurrentScreenDoesNothing) {
    Start();
    GoTo(kMenu);
    // 33 is a marker: if the change were carried out, the slot would be overwritten with the
    // screen being left.
    game().SetRaceSetupValue(Game::kPreviousScreenSlot, 33);
    journal.clear();
    EXPECT_EQ(game().ChangeScreen(kMenu), 0);
    Frame();
    EXPECT_EQ(game().GetRaceSetupValue(Game::kPreviousScreenSlot), 33);
    // One update and one render and nothing else: the state was neither left nor entered again.
    EXPECT_EQ(journal, (std::vector<std::string>{"GS_Menu.Update", "GS_Menu.Render"}));
}

// Screen 0 is not a screen of its own but a request to go back to the id in the previous-screen
// slot.
TEST_F(GameTest, GoToScreenZeroReturnsToThePreviousScreen) {
    Start();
    GoTo(kMenu);
    GoTo(kOverlay);
    EXPECT_EQ(game().GetRaceSetupValue(Game::kPreviousScreenSlot), kMenu);
    game().GoToScreen(0);
    // The slot is used up at once, before the frame that makes the change. It ends at 0 and not at
    // kOverlay, so going back does not record the overlay as the next place to return to.
    EXPECT_EQ(game().GetRaceSetupValue(Game::kPreviousScreenSlot), 0);
    Frame();
    EXPECT_EQ(game().GetCurrentState(), &table[kMenu]);
}

TEST_F(GameTest, EnteringTheRaceResetsTheTrackClock) {
    Start();
    // A non-zero start value makes the reset visible.
    g_trackElapsedMs = 1234;
    GoTo(kRace);
    EXPECT_EQ(g_trackElapsedMs, 0);
}

TEST_F(GameTest, RaceTypesWithoutATrack) {
    Start();
    // With no track selected, lap and opponent counts come from the race type alone. Type 0 gives
    // 3 laps and 9 opponents, and type 3 gives 500 laps with its own count and time value.
    game().SetSelectedTrack(-1);
    game().SetRaceType(0);
    EXPECT_EQ(game().GetLapCount(), 3);
    EXPECT_EQ(g_opponentCount, 9);
    game().SetRaceType(3);
    EXPECT_EQ(game().GetLapCount(), 500);
    EXPECT_EQ(game().GetRaceParameters().count, 3);
    EXPECT_EQ(game().GetRaceParameters().timeValue, 180);
    game().SetRaceType(2);
    EXPECT_EQ(g_opponentCount, 0);
    EXPECT_EQ(game().GetLapCount(), 3);
    game().SetRaceType(5);
    EXPECT_EQ(game().GetLapCount(), 1);
    EXPECT_EQ(g_opponentCount, 3);
    // Once a session exists, the opponents are the other players: the player setting minus one.
    // Type 0 gave 9 opponents above, so the 3 expected below can only come from the four players.
    GetRaceManager()->MP_CreateComms();
    GetRaceManager()->m_raceSettings[MpRaceManager::kSettingPlayers] = 4;
    game().SetRaceType(0);
    EXPECT_EQ(g_opponentCount, 3) << "local session of four players";
    GetRaceManager()->m_raceSettings[MpRaceManager::kSettingPlayers] = 6;
    game().SetRaceType(1);
    EXPECT_EQ(g_opponentCount, 5);
    // Option A fills the race to the room's largest number of players.
    GetRaceManager()->m_nPlayerLimit = 8;
    // The player setting is still 6, so the 7 opponents can only come from the limit of 8 minus
    // one.
    GetRaceManager()->m_raceSettings[MpRaceManager::kSettingOption] = 1;
    game().SetRaceType(0);
    EXPECT_EQ(g_opponentCount, 7);
    GetRaceManager()->m_raceSettings[MpRaceManager::kSettingOption] = 0;
}

// Starting a career event copies the record into the race set-up and spends the active bonus. The
// unknown track id leaves the selection at -1, yet the event still starts and takes its lap count,
// 2, from raceParam4.
TEST_F(GameTest, CareerEventAppliesTheActiveBonusAndSaves) {
    Start();
    PlayerProfile& profile = game().GetSaveManager()->GetProfile();
    RaceRecord event;
    event.trackId = 999;  // not in the (empty) track list
    event.raceType = 4;
    event.typeParam = 120;
    event.localFlag = 1;
    event.raceParam1 = 7;
    event.raceParam2 = 8;
    event.raceParam3 = 9;
    event.raceParam4 = 2;
    profile.activeBonus = 8;
    // Whether the bonus applies and how many are left must be read before StartCareerEvent, which
    // changes the count.
    const bool applies = profile.IsBonusActiveForRaceType(4);
    const int countBefore = profile.bonusCounts[8];
    game().StartCareerEvent(event);
    EXPECT_TRUE(IsLocalRace());
    EXPECT_EQ(game().GetSelectedTrack(), -1);
    // Bonus 8 takes a quarter off the time value of this event: 120 becomes 90. If the profile
    // says it does not apply to type 4, the 120 stays.
    EXPECT_EQ(game().GetRaceParameters().timeValue, applies ? 90 : 120);
    // One bonus is used up only when it applies and at least one is left, so the count cannot fall
    // below zero.
    EXPECT_EQ(profile.bonusCounts[8], applies && countBefore > 0 ? countBefore - 1 : countBefore);
    EXPECT_EQ(game().GetRaceParameters().goalA, 7);
    EXPECT_EQ(game().GetRaceParameters().goalC, 9);
    EXPECT_EQ(game().GetLapCount(), 2);
    SetLocalRaceFlag(false);
}

TEST_F(GameTest, FadeStartsEvenlyAndIgnoresNegativeTotals) {
    Start();
    // The total is split into three equal phases by integer division: 10 / 3 gives 3 each, and the
    // remainder of 1 is dropped.
    game().StartFadeEven(10);
    EXPECT_EQ(game().GetFade().GetDuration(0), 3);
    EXPECT_EQ(game().GetFade().GetDuration(2), 3);
    game().StartFade(1, 2, 3);
    // A negative total must leave the running fade alone. Had -1 been split, each phase would be
    // -1 / 3 = 0, whereas phase 1 still has its 2.
    game().StartFadeEven(-1);
    EXPECT_EQ(game().GetFade().GetDuration(1), 2);
}

TEST_F(GameTest, MessagesQueueCopiesAndCashIsAddedForKindOne) {
    Start();
    std::string text = "hello";
    // The caller's string is changed right after queueing, so the "hello" found later proves that
    // the queue holds its own copy and callers may reuse their buffers.
    game().QueueMessage(text.c_str(), nullptr, "c", 2.5f, 3, nullptr);
    text = "changed";
    // An id without a text is still queued, with "ERR!!" in place of the text.
    game().QueueMessageById(0xF0001, "b", "c", 1.0f, 0, nullptr);
    ASSERT_EQ(game().GetMessages().size(), 2u);
    EXPECT_STREQ(game().GetMessages()[0].text1.c_str(), "hello");
    EXPECT_STREQ(game().GetMessages()[1].text1.c_str(), "ERR!!");
    PlayerProfile& profile = game().GetSaveManager()->GetProfile();
    const int cash = profile.cash;
    game().AddCash(500, 1);
    // Only kind 1 reaches the cash field, so the two calls together add 500 and not 1000.
    game().AddCash(500, 2);
    EXPECT_EQ(profile.cash, cash + 500);
}

TEST_F(GameTest, TutorialLessonsLiveInTheTutorialState) {
    Start();
    game().ClearTutorialLessons();
    EXPECT_FALSE(game().HasOptionsChanges());
    game().AddTutorialLesson(0x4);
    // One shared bit is enough for the mask test: 0x4 and 0x6 share bit 0x4, while 0x4 and 0x1
    // share none.
    EXPECT_TRUE(game().TestOptionsChangeMask(0x6));
    EXPECT_FALSE(game().TestOptionsChangeMask(0x1));
    EXPECT_TRUE(game().HasOptionsChanges());
    // The mask is read from the tutorial state directly, since the game object only passes the
    // lesson calls on to it.
    EXPECT_EQ(GetTutorialState()->m_nLessonMask, 0x4);
    game().ClearTutorialLessons();
    EXPECT_EQ(GetTutorialState()->m_nLessonMask, 0);
}

TEST_F(GameTest, StateClassTestsByName) {
    Start();
    EXPECT_FALSE(game().IsInRaceState());
    GoTo(kRace);
    EXPECT_TRUE(game().IsInRaceState());
    GoTo(kRaceLoad);
    EXPECT_TRUE(game().IsInLoadingState());
    // Loading a race does not count as being in one: the two class tests exclude each other here.
    EXPECT_FALSE(game().IsInRaceState());
}

// An invitation needs the statistics observer, whose message component carries it. The recorder
// takes the observer's place on that component for one call, so the outcome of the send can be
// read as an event.
TEST_F(GameTest, SendInvitationGoesThroughTheMessageComponent) {
    Start();
    OnlineServices* online = GetOnlineServices();
    std::snprintf(online->m_savedUserName, 32, "%s", "alice");
    game().AcceptInvitation(0, "bob");
    game().SendInvitation();  // without the statistics observer nothing is sent
    online->m_statsObserver = new StatsObserver("alice", 1);
    onlinetest::RecordingObserver refused;
    online->m_statsObserver->GetMessage()->setObserver(&refused);
    game().SendInvitation();
    // The recorder is a local variable, so the message gets its old observer back before the
    // recorder is destroyed. Otherwise it would be left with a dangling pointer.
    online->m_statsObserver->GetMessage()->setObserver(online->m_statsObserver);
    // No service address is configured: the message is refused at once.
    EXPECT_EQ(refused.events, std::vector<std::string>{"failure 77 -100"});
}

// Each part of the frame leaves a different trace: the scene and the cursor in the service log,
// the fade in the fill vertices, the state in the journal, and the debug text by leaving the
// queue.
TEST_F(GameTest, RenderDrawsSceneFadeStateTextsAndCursorInOrder) {
    Start();
    AddProbe();
    game().StartFade(100, 100, 100);
    AddDebugText("hi", 5, 6, 2, false, 0);
    Frame();
    const auto log = services::TakeLog();
    const int scene = IndexOf(log, "Probe.Render");
    const int cursor = IndexOf(log, "Shell.DrawCursor");
    // This must be checked before the comparison, because a negative index for a missing entry
    // would also be less than the cursor's.
    ASSERT_GE(scene, 0);
    EXPECT_LT(scene, cursor);
    // The fade filled the view with black at its alpha.
    const zorvex::video::SColor fill = this->scene().GetColorFillVertices()[0].Color;
    EXPECT_GT(fill.getAlpha(), 0u);
    // The low 24 bits are red, green and blue; the alpha above them is checked on its own.
    EXPECT_EQ(fill.color & 0xFFFFFFu, 0u);
    EXPECT_EQ(journal.back(), "GS_First.Render");
    // The text queued before the frame is gone, so the frame itself drew and emptied the queue.
    EXPECT_EQ(GetDebugTextCount(), 0u);
}

// Both loading screens skip the 3D scene until their state raises a flag: m_bLoading for the race,
// m_bWaitingForTouch for the menu.
TEST_F(GameTest, RaceLoadDrawsTheSceneOnlyWhileLoading) {
    Start();
    AddProbe();
    GoTo(kRaceLoad);
    // GoTo has already run a frame, so its entries are thrown away and the counts below belong to
    // one frame only.
    services::ClearLog();
    Frame();
    auto log = services::TakeLog();
    EXPECT_EQ(Count(log, "Probe.Render"), 0);
    // The cursor is still drawn, which shows that the frame was rendered and just the scene was
    // left out.
    EXPECT_EQ(Count(log, "Shell.DrawCursor"), 1);
    GetRaceLoadState()->m_bLoading = true;
    Frame();
    EXPECT_EQ(Count(services::TakeLog(), "Probe.Render"), 1);
    GoTo(kMenuLoad);
    services::ClearLog();
    Frame();
    EXPECT_EQ(Count(services::TakeLog(), "Probe.Render"), 0);
    GetMenuLoadState()->m_bWaitingForTouch = true;
    Frame();
    EXPECT_EQ(Count(services::TakeLog(), "Probe.Render"), 1);
}

// Render mode 2 turns off drawing but not the game: the state is updated and its Render is not
// called.
TEST_F(GameTest, RenderModeTwoDrawsNothing) {
    Start(2);
    Frame();
    const auto log = services::TakeLog();
    EXPECT_EQ(Count(log, "Render.Begin"), 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"GS_First.Update"}));
}

TEST_F(GameTest, RenderModeOneCreatesPostEffects) {
    Start(1);
    EXPECT_NE(game().GetPostEffects(), nullptr);
}

// Two ways of stopping time differ in what the state receives. The rewind freeze stops just the
// race clock and the state still gets 40 ms, while a held frame clock also hands the state 0.
TEST_F(GameTest, HeldFrameClockAndPausedRewindClock) {
    Start();
    g_raceClockMs = 0;
    // Update is called directly instead of through Frame, so that the delta is a known 40 ms.
    game().Update(40);
    EXPECT_EQ(g_raceClockMs, 40);
    RewindManager::GetInstance()->SetFrozen(true);
    game().Update(40);
    EXPECT_EQ(g_raceClockMs, 40) << "the rewind pause stops the race clock";
    EXPECT_EQ(table[kFirst].updates.back(), 40) << "the state still gets the delta";
    // The freeze is lifted before the clock is held, so that the race clock standing at 40 below
    // is due to the hold alone.
    RewindManager::GetInstance()->SetFrozen(false);
    app().HoldFrameClock();
    game().Update(40);
    EXPECT_EQ(g_raceClockMs, 40);
    EXPECT_EQ(table[kFirst].updates.back(), 0);
    // The last frame's delta keeps the measured 40 even while the clock is held.
    EXPECT_EQ(g_lastFrameDeltaMs, 40);
    app().ReleaseFrameClock();
}

// LoadScene picks the scene class by the current screen and only initialises it. The actual
// loading is left to whoever calls Load step by step, so callers must not expect cameras or track
// data right after LoadScene.
TEST_F(GameTest, SceneLoadFollowsTheScreenRowAndLeavesLoadingToTheStates) {
    Start();
    GoTo(kRace);
    game().SetSelectedTrack(3);
    ProbeNode* probe = AddProbe();
    // The probe is put in a render list by hand so that the list has something to lose when
    // LoadScene clears away the previous scene.
    scene().registerNodeForRendering(probe, nullptr, nullptr, RaceSceneManager::PASS_MENU_TRANSPARENT);
    services::ClearLog();
    game().LoadScene();
    EXPECT_EQ(services::TakeLog(), std::vector<std::string>{}) << "Init only, no load";
    // Unloading the previous scene emptied the render lists.
    EXPECT_TRUE(scene().MenuTransparentNodeList.empty());
    ASSERT_NE(game().GetScene(), nullptr);
    EXPECT_TRUE(game().GetScene()->IsTrackScene());
    EXPECT_STREQ(LoadedSceneName, "TRACK_SCENE");
    EXPECT_EQ(game().GetCameraManager(), nullptr) << "the step-wise load creates the cameras";
    // Load advances the step variable it is given and returns true once the last step is done. The
    // cap of 1000 rounds keeps a load that never finishes from hanging the test run.
    int step = 0;
    for (int i = 0; i < 1000 && !game().GetScene()->Load(step); ++i) {
    }
    EXPECT_EQ(step, TrackScene::kLastLoadStep);
    EXPECT_EQ(g_nLoadedTrack, 3);
    ASSERT_NE(game().GetCameraManager(), nullptr);
    GoTo(kMenu);
    // No unload is called first: LoadScene replaces the track scene by itself.
    game().LoadScene();
    EXPECT_FALSE(game().GetScene()->IsTrackScene());
    EXPECT_STREQ(LoadedSceneName, "MENU_SCENE");
    // Unloading takes the camera manager along with the scene and resets the global scene name, so
    // neither pointer may be kept across it.
    game().UnloadScene();
    EXPECT_EQ(game().GetScene(), nullptr);
    EXPECT_EQ(game().GetCameraManager(), nullptr);
    EXPECT_STREQ(LoadedSceneName, "NO_LOADED_SCENE");
}

TEST_F(GameTest, DebugTextsAreDrawnOnceWithTheSmallFont) {
    Start();
    Sprite* font = game().GetSpriteManager()->GetSprite("Sprites/menu_font_sm.bsprite");
    ASSERT_NE(font, nullptr);
    // 0xE9 lies outside ASCII and is negative where char is signed, so this text also takes such a
    // byte through the drawing code.
    AddDebugText("ab\xe9", 10, 20, 5, true, 0);
    AddDebugText("top", 10, 20, 1, false, 0);
    // The shadowed text takes two entries and "top" takes one, which makes 3.
    EXPECT_EQ(GetDebugTextCount(), 3u) << "a shadowed text queues its shadow first";
    DrawDebugTexts();
    EXPECT_EQ(GetDebugTextCount(), 0u);
    // All texts share one font sprite, which keeps the colour it was last given. Colour 1 of "top"
    // and not 5 shows that the texts are drawn in the order they were queued.
    EXPECT_EQ(font->GetColor().color, DebugTextColour(1)) << "the last text's colour";
}

// Callers keep asking for the Latin font names whatever is loaded, and GetFontForLanguage maps
// each name to the font in use. FindIndex and FindSprite look for the exact name, whereas IsLoaded
// and GetSprite go through the mapping, which is why they answer differently for the same name
// below.
TEST_F(GameTest, FontSetsFollowTheLanguage) {
    Start();
    SpriteManager* sprites = game().GetSpriteManager();
    EXPECT_TRUE(sprites->FindIndex("Sprites/menu_font_big.bsprite") >= 0);
    EXPECT_TRUE(sprites->FindIndex("Sprites/menu_font_currency.bsprite") >= 0);
    app().UnloadFontSet(1);
    // With true, the set is loaded without the big font and the medium one stands in for it.
    app().LoadFonts(true);
    EXPECT_FALSE(sprites->FindIndex("Sprites/menu_font_big.bsprite") >= 0);
    EXPECT_TRUE(sprites->FindIndex("Sprites/menu_font_medium.bsprite") >= 0);
    EXPECT_TRUE(sprites->IsLoaded("Sprites/menu_font_big.bsprite")) << "the big font's name maps to the medium font";
    EXPECT_STREQ(app().GetFontForLanguage("Sprites/menu_font_big.bsprite"), "Sprites/menu_font_medium.bsprite");
    // A name that is not one of the mapped fonts comes back unchanged.
    EXPECT_STREQ(app().GetFontForLanguage("Sprites/other.bsprite"), "Sprites/other.bsprite");
    // A name holding a Latin font's name is that font's own name.
    struct NameCase {
        const char* asked;
        const char* font;
    };
    for (const NameCase& c : {NameCase{"x/Sprites/menu_font_sm.bsprite", "Sprites/menu_font_sm.bsprite"},
                              NameCase{"x/Sprites/menu_font_medium.bsprite", "Sprites/menu_font_medium.bsprite"},
                              NameCase{"x/Sprites/menu_font_currency.bsprite", "Sprites/menu_font_currency.bsprite"}})
        EXPECT_STREQ(app().GetFontForLanguage(c.asked), c.font) << c.asked;

    GetTextManager()->SetLanguage(6);
    // Loading for language 6 also unloads the Latin set, with no explicit call for it. The medium
    // Latin name now leads to the big Japanese font.
    app().LoadFonts(false);
    EXPECT_FALSE(sprites->FindIndex("Sprites/menu_font_medium.bsprite") >= 0);
    EXPECT_STREQ(app().GetFontForLanguage("Sprites/menu_font_medium.bsprite"), "Sprites/font_japanese_big.bsprite");
    ASSERT_NE(sprites->GetSprite("Sprites/menu_font_sm.bsprite"), nullptr);
    EXPECT_EQ(sprites->GetSprite("Sprites/menu_font_sm.bsprite"), sprites->FindSprite("Sprites/font_japanese_sm.bsprite"));
    EXPECT_EQ(sprites->FindSprite("Sprites/menu_font_sm.bsprite"), nullptr) << "the latin set was unloaded";
    app().UnloadFontSet(6);
    // The same language with the flag set maps the medium name to the small Japanese font instead,
    // so the result depends on both language and flag.
    app().LoadFontSet(6, true);
    EXPECT_STREQ(app().GetFontForLanguage("Sprites/menu_font_medium.bsprite"), "Sprites/font_japanese_sm.bsprite");
    // Unloading goes through the mapping too: the Latin name removes the Japanese font behind it.
    app().UnloadFont("Sprites/menu_font_sm.bsprite");
    EXPECT_FALSE(sprites->FindIndex("Sprites/font_japanese_sm.bsprite") >= 0);
    GetTextManager()->SetLanguage(1);
}

TEST_F(GameTest, FontSettingsOutliveAReloadOfTheFonts) {
    Start();
    SpriteManager* sprites = game().GetSpriteManager();
    // The setting is made by name, and the manager must remember it beyond the life of the sprite.
    sprites->SetFontUnderlayEnabled("Sprites/menu_font_sm.bsprite", true);
    app().UnloadFontSet(1);
    // The old sprite has to be gone first, otherwise the flag found later could simply belong to
    // an object that was never reloaded.
    ASSERT_EQ(sprites->FindSprite("Sprites/menu_font_sm.bsprite"), nullptr);
    app().LoadFonts(false);
    auto* font = dynamic_cast<SpriteFont*>(sprites->FindSprite("Sprites/menu_font_sm.bsprite"));
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsUnderlayEnabled()) << "the reloaded font takes the settings the menus made";
}

// Phases 0, 1 and 2 are fade-in, hold and fade-out; 3 means finished. A phase ends only when its
// elapsed time exceeds its duration, and the next one starts at 0 elapsed, so each change costs
// one extra update: 5 for the rise, 5 for the hold and 13 for the fall, 23 in all.
TEST(ScreenFadeTest, FiftyMillisecondFramesThroughAllPhases) {
    ScreenFade fade;
    fade.Start(200, 200, 600);
    // Starting alone does not make the fade visible; it needs a first update, even one of 0 ms.
    EXPECT_FALSE(fade.IsDrawn());
    std::vector<int> alphas;
    int frames = 0;
    // The frame limit ends the loop should the fade never finish.
    while (fade.IsActive() && frames < 100) {
        fade.Update(50);
        alphas.push_back(fade.GetAlpha());
        ++frames;
    }
    // Each 50 ms adds 255 * 50 / 200 = 63.75, and the sum is cut to an integer: 63, 127, 191, 255.
    const std::vector<int> rise = {63, 127, 191, 255};
    EXPECT_TRUE(std::equal(rise.begin(), rise.end(), alphas.begin()));
    // Hold: the update leaving fade-in plus four in the hold, then fade-out.
    for (int i = 4; i < 9; ++i) EXPECT_EQ(alphas[i], 255) << i;
    EXPECT_EQ(alphas[9], 255) << "fade-out starts at 255";
    // After 50 of 600 ms the alpha is 255 * 550 / 600 = 233.75, cut to 233.
    EXPECT_EQ(alphas[10], 233);
    EXPECT_EQ(alphas[21], 0) << "600 ms into the fade-out";
    EXPECT_EQ(alphas.size(), 23u) << "ends on the first update after 600 ms";
    EXPECT_EQ(fade.GetPhase(), 3);
}

TEST(ScreenFadeTest, EqualElapsedStaysAndHugeOrNegativeDeltasAreIgnored) {
    ScreenFade fade;
    fade.Start(100, 100, 100);
    fade.Update(100);
    EXPECT_EQ(fade.GetPhase(), 0);
    EXPECT_EQ(fade.GetAlpha(), 255);
    // A delta of 10000 or more, or a negative one, is ignored entirely, so a long stall cannot
    // skip the fade. 9999 is the largest value accepted.
    fade.Update(10000);
    fade.Update(-5);
    EXPECT_EQ(fade.GetPhase(), 0);
    EXPECT_EQ(fade.GetElapsed(), 100);
    // The elapsed time reaches 10099 and passes the 100 of phase 0, but a single update moves on
    // by one phase only, and that phase starts from 0.
    fade.Update(9999);
    EXPECT_EQ(fade.GetPhase(), 1) << "the excess is dropped";
    EXPECT_EQ(fade.GetElapsed(), 0);
}

TEST(ScreenFadeTest, EvenThirdsOfAHundred) {
    ScreenFade fade;
    fade.Start(100 / 3, 100 / 3, 100 / 3);
    EXPECT_EQ(fade.GetDuration(0), 33);
    fade.Update(0);
    EXPECT_TRUE(fade.IsDrawn());
    EXPECT_EQ(fade.GetAlpha(), 0);
}

// The expected values are indexed by level and hold 13 entries each, so they must grow together
// with kQualityLevelCount. Menu and race cars use the same detail in every row, which is why one
// array serves both.
TEST(QualityPresetTest, RowsOfThePresetTable) {
    const float far[] = {700, 700, 1000, 1000, 1000, 700, 700, 1000, 1000, 1000, 1700, 1700, 1000};
    const float band[] = {0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.4f, 0.1f, 0.1f, 0.4f};
    const int detail[] = {2, 2, 3, 3, 2, 2, 3, 3, 3, 3, 3, 3, 3};
    for (int level = 0; level < kQualityLevelCount; ++level) {
        const QualityPresetRow& row = GetQualityPresetRow(level);
        EXPECT_EQ(row.cameraFarDistance, far[level]) << level;
        EXPECT_EQ(row.renderBandFraction, band[level]) << level;
        EXPECT_EQ(row.menuCarDetail, detail[level]) << level;
        EXPECT_EQ(row.raceCarDetail, detail[level]) << level;
    }
}

namespace {

// Unlike GameTest it has no start helper, because these tests must set the device globals before
// the application is created.
class QualityWithApplicationTest : public AppFixture {};

} // namespace

TEST_F(QualityWithApplicationTest, RenderModeOneChoosesByGraphicsVendorAndModel) {
    struct Case {
        bool intel, old;
        int level, lighting, detail;
        float far, band;
    };
    // Either an Intel chip or an old device is enough for level 1 without pixel lighting. Only
    // when neither holds is level 11 chosen, with the far distance at 1700.
    const Case cases[] = {
        {true, false, 1, 0, 2, 700, 0.6f},
        {false, true, 1, 0, 2, 700, 0.6f},
        {false, false, 11, 1, 3, 1700, 0.1f},
    };
    for (const Case& c : cases) {
        // The level is chosen while the application is created, so the device flags must be set
        // before CreateApp. Each row therefore builds and destroys its own application.
        g_isIntelGpu = c.intel;
        g_isOldDevice = c.old;
        CreateApp(1);
        EXPECT_EQ(g_graphicsQualityLevel, c.level);
        EXPECT_EQ(game().GetDeviceLevel(), c.level);
        EXPECT_EQ(g_pixelLightingEnabled, c.lighting);
        EXPECT_EQ(g_menuCarDetail, c.detail);
        EXPECT_EQ(g_cameraFarDistance, c.far);
        EXPECT_EQ(g_renderBandFraction, c.band);
        // The car code reads the row through the preset accessors.
        EXPECT_EQ(GetGraphicsPresetValue(0), static_cast<float>(c.detail));
        // Values 0 and 1 are the car details and 2 is the far distance, all returned as float; the
        // band fraction has its own accessor.
        EXPECT_EQ(GetGraphicsPresetValue(1), static_cast<float>(c.detail));
        EXPECT_EQ(GetGraphicsPresetValue(2), c.far);
        EXPECT_EQ(GetGraphicsPresetScale(), c.band);
        EXPECT_FALSE(game().UseLowResTextures());
        Application::Destroy();
    }
    // These globals survive the application and are put back for the tests that follow.
    g_isIntelGpu = g_isOldDevice = false;
    g_pixelLightingEnabled = 0;
}

// The device flags describe the hardware that gets level 11 in render mode 1, so level 1 here
// comes from the render mode alone.
TEST_F(QualityWithApplicationTest, OtherRenderModesUseLevelOneAndKeepPixelLighting) {
    for (int renderMode : {0, 2}) {
        g_isIntelGpu = false;
        g_isOldDevice = false;
        // 7 is a marker that neither on nor off would produce. The three globals after the device
        // and lighting flags start opposite to their expected results, so that each change is
        // visible.
        g_pixelLightingEnabled = 7;
        g_liteMode = 0;
        g_fullResCarModels = 0;
        g_nonPvrCarTextures = 1;
        CreateApp(renderMode);
        EXPECT_EQ(g_graphicsQualityLevel, 1);
        EXPECT_EQ(g_pixelLightingEnabled, 7) << "unchanged outside render mode 1";
        EXPECT_EQ(g_cameraFarDistance, 700.0f);
        EXPECT_TRUE(IsLiteMode());
        EXPECT_EQ(g_fullResCarModels, 1);
        EXPECT_EQ(g_nonPvrCarTextures, 0);
        Application::Destroy();
    }
    g_pixelLightingEnabled = 0;
}
