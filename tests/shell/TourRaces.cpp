// The tour's races: every race type the race-type page offers started from
// the main menu through the track, race-type and garage pages, driven along
// the racing line with the arrow keys to its debrief (or, in a window where
// the races are not driven, left by the pause menu's Quit after GO, or
// restarted by its Restart, the program ended by its Exit), and the pause
// menu's pages walked in a race.
#include "TourHarness.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "application/Game.h"
#include "application/RaceType.h"
#include "application/ScreenIds.h"
#include "menus/MenuButton.h"
#include "menus/MenuList.h"
#include "menus/MenuManager.h"
#include "menus/MenuSprite.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/InGameMenuScreens.h"
#include "platform/Platform.h"

namespace tour {

// ---- the pause menu ----
// In a race after GO: Escape opens the pause menu, whose pages are
// walked (with `walk`); Escape goes back to the race, and so does Resume.
void Tour::PausePages(bool walk) {
    Spend spend(*this, "pause menu");
    m_driver->ReleaseDrivingKeys();
    const int race = m_driver->StateId();
    const auto paused = [&] {
        InGameMenuScreens* g = InGame();
        return g && Menus()->GetCurrentPage() == g->m_pausePage && AtRest();
    };
    Tap(SDL_SCANCODE_ESCAPE);
    if (!WaitUntil(paused, kAnswerMs)) {
        Picture("race no pause menu");
        Fail("pause: Escape in the race does not open the pause menu; at " + Where());
        return;
    }
    std::vector<Step> path{{Where(), {}}};
    if (walk) Explore(path, 4);
    else Picture(Where() + " pause menu");
    if (!Reach(path)) {
        Fail("pause: lost the way back to the pause menu; at " + Where());
        return;
    }
    const auto driving = [&] { return m_driver->StateName() == "GS_Race" && m_driver->StateId() == race; };
    Wait(600);
    Tap(SDL_SCANCODE_ESCAPE);
    if (!WaitUntil(driving, kAnswerMs))
        Fail("pause: Escape does not return to the race; at " + Where());
    Wait(600);
    Tap(SDL_SCANCODE_ESCAPE);
    if (!WaitUntil(paused, kAnswerMs)) {
        Fail("pause: Escape in the race does not open the pause menu again; at " + Where());
        return;
    }
    if (!ClickTarget(InGame()->m_pauseResume)) Fail("pause: Resume is not drawn");
    if (!WaitUntil(driving, kAnswerMs))
        Fail("pause: Resume does not return to the race; at " + Where());
}

// In a race after GO: the pause menu's Restart and Yes to its question
// start the race again from its start camera, on to GO.
void Tour::RestartByThePauseMenu(const std::string& name) {
    Spend spend(*this, "pause menu: restart");
    m_driver->ReleaseDrivingKeys();
    const int race = m_driver->StateId();
    // The pause key counts once the race has run half a second again.
    Wait(600);
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return m_driver->StateName() == "GS_IGM" && Menus()->GetCurrentPage() == InGame()->m_pausePage &&
                   AtRest();
        },
        kAnswerMs))
        << name << ": Escape does not open the pause menu; at " << Where();
    ASSERT_TRUE(ClickTarget(InGame()->m_pauseRestart)) << name << ": the pause menu's Restart is not drawn";
    ASSERT_TRUE(WaitUntil([&] { return AtRest() && IsDrawn(InGame()->m_questionYes); }, kAnswerMs))
        << name << ": Restart asks nothing; at " << Where();
    Picture(name + " restart question");
    ASSERT_TRUE(ClickTarget(InGame()->m_questionYes));
    ASSERT_TRUE(WaitUntil([&] { return m_driver->StateName() == "GS_Race" && m_driver->StateId() != race; },
                          kAnswerMs))
        << name << ": Yes to Restart does not start the race again; at " << Where() << " screen "
        << m_driver->StateId();
    std::printf("[tour] %s: restarted, at screen %d\n", name.c_str(), m_driver->StateId());
    std::string error;
    ASSERT_TRUE(m_driver->ToGo(error)) << name << " after Restart: " << error;
    Wait(600);
}

// ---- the races ----
// The case's race types in turn, from the main menu (see the tests).
void Tour::RaceTypes() {
    std::string error;
    int types = -1;
    for (int type : GetParam().raceTypes) {
        ASSERT_TRUE(Recover()) << "not back at the main menu; at " << Where();
        FrontEndMenuScreens* f = Front();
        std::optional<Spend> phase;
        phase.emplace(*this, "race: the pages to the start");
        ASSERT_TRUE(ClickTarget(f->m_mainTracks));
        ASSERT_TRUE(RestAt("GS_MenuMain page 44")) << "no track page; at " << Where();
        ASSERT_TRUE(ChooseRow(*f->m_trackSelectList, 0));
        ASSERT_TRUE(RestAt("GS_MenuMain page 45")) << "no race-type page; at " << Where();
        types = f->m_raceTypeList->GetEntryCount();
        ASSERT_EQ(types, kRaceTypes) << "the race cases drive " << kRaceTypes << " race types";
        const std::string name = RowText(*f->m_raceTypeList, type);
        ASSERT_TRUE(ChooseRow(*f->m_raceTypeList, type));
        ASSERT_TRUE(RestAt("GS_Garage page 10")) << name << ": no garage; at " << Where();
        ASSERT_TRUE(ClickTarget(f->m_garageStart)) << name << ": the garage's start is not drawn";
        ASSERT_TRUE(WaitUntil(
            [&] { return (m_driver->At("GS_MenuMain", 46) && AtRest()) || m_driver->StateName() == "GS_Race_Load"; },
            kAnswerMs))
            << name << ": the start did not answer; at " << Where();
        if (m_driver->At("GS_MenuMain", 46)) {
            Picture("tutorial offer");
            ASSERT_TRUE(ClickTarget(f->m_tutorialOfferSkip));
        }
        phase.reset();
        phase.emplace(*this, "race: loading");
        ASSERT_TRUE(m_driver->RunUntil([&] { return m_driver->StateName() == "GS_Race"; }, 120 * 90))
            << name << ": the race did not load; at " << Where();
        // The drag race's tutorial comes first, once per profile: a picture
        // of its page, then its Skip.
        phase.reset();
        phase.emplace(*this, "race: the start camera to GO");
        const auto tutorial = [&] { return m_driver->StateName() == "GS_IGTutorial" && AtRest(); };
        if (WaitUntil(
                [&] {
                    if (SlowStart(type)) PlayStartFrameSlowly();
                    return m_driver->StateId() == screenid::kRaceDrive || tutorial();
                },
                20000) &&
            tutorial()) {
            Picture("race " + name + " tutorial");
            ASSERT_TRUE(ClickTarget(InGame()->m_tutorialSkip)) << name << ": the tutorial's Skip is not drawn";
        }
        ASSERT_TRUE(m_driver->ToGo(error)) << name << ": " << error;
        std::uint64_t goMs = m_driver->GameMs();
        phase.reset();
        phase.emplace(*this, "race: after GO");
        const bool first = type == GetParam().raceTypes.front();
        const bool last = type == GetParam().raceTypes.back();
        if (first) {
            // Once the pause key counts (the race screen has run half a
            // second), the pause menu: its pages walked in the first race
            // type's race, opened and left in any other's.
            Wait(600);
            PausePages(type == 0);
            if (HasFatalFailure()) return;
            if (GetParam().restart) {
                RestartByThePauseMenu(name);
                if (HasFatalFailure()) return;
                goMs = m_driver->GameMs();
            }
        }
        if (type == 0 && GetParam().toDebrief) {
            // Backwards for three seconds, as a player backs off a wall.
            Key(SDL_SCANCODE_DOWN, true);
            Wait(3000);
            Picture("race " + name + " reversing");
            Key(SDL_SCANCODE_DOWN, false);
        }
        Wait(1000);
        Picture("race " + name + " 1 s after GO");
        if (!GetParam().toDebrief) {
            LeaveByThePauseMenu(name, last && GetParam().exitAtEnd);
            if (HasFatalFailure()) return;
            continue;
        }
        bool ended = false;
        {
            Spend drive(*this, "driving to the debrief");
            ended = m_driver->DriveToDebrief(error, 8 * 60 * 1000 / 33);
        }
        if (!ended) {
            Picture("race " + name + " not ended");
            Fail("races: " + name + ": " + error);
            m_driver->ReleaseDrivingKeys();
            return;
        }
        const double seconds = static_cast<double>(m_driver->GameMs() - goMs) / 1000.0;
        phase.reset();
        phase.emplace(*this, "race: the debrief to the main menu");
        Picture("debrief " + name);
        std::string texts;
        for (const std::string& t : m_driver->ShownTexts()) texts += t + " | ";
        std::printf("[tour] %s: debrief %.1f s after GO: %s\n", name.c_str(), seconds, texts.c_str());
        m_visited.insert("debrief " + name);
        // Not at GO: a race type ends by its own rule, the drag at its
        // finish line 100 m from a standing start.
        const bool drag = GetGame() && GetGame()->GetRaceType() == ERACETYPE_DRAG;
        if (seconds < (drag ? 8.0 : 20.0))
            Fail("races: " + name + " ended " + std::to_string(seconds) + " s after GO");
        // The debrief's buttons on to the main menu.
        const bool back = WaitUntil(
            [&] {
                if (Where() == m_mainMenu && AtRest()) return true;
                if (!AtRest()) return false;
                // The race's menus go with the race.
                InGameMenuScreens* g = InGame();
                if (g && (ClickTarget(g->m_debriefRight) || ClickTarget(g->m_debriefNextContinue))) return false;
                return false;
            },
            3 * kAnswerMs);
        if (!back) {
            Picture("debrief " + name + " no way on");
            Fail("races: " + name + ": the debrief does not lead back to the main menu; at " + Where());
            return;
        }
    }
}

// The race's start (the start camera's fly-by, or the countdown to GO a
// free race has instead) runs the same way at any frame rate: the first
// race type's is watched at the game's own pace in each window, every
// other's at ten frames a second (the longest frame the game takes, as
// on a slow machine): a third of the frames, the same digits, cues and
// GO.
constexpr std::uint32_t kSlowFrameMs = 99;
void Tour::PlayStartFrameSlowly() {
    const int screen = m_driver->StateId();
    if (screen != screenid::kRaceStartCamera && screen != screenid::kRaceStartCameraLocal &&
        screen != screenid::kResetCountdown)
        return;
    // The hand-advanced clock moves on before the frame: the frame's
    // pacing finds its 33 ms long gone and takes the whole gap.
    platform::SleepMs(kSlowFrameMs - 1);
}

// In a race after GO: the pause menu's Quit and Yes to its question, back
// to the main menu; or its Exit and Yes, which end the program.
void Tour::LeaveByThePauseMenu(const std::string& name, bool exit) {
    m_driver->ReleaseDrivingKeys();
    Tap(SDL_SCANCODE_ESCAPE);
    InGameMenuScreens* g = InGame();
    ASSERT_TRUE(WaitUntil([&] { return (g = InGame()) && Menus()->GetCurrentPage() == g->m_pausePage && AtRest(); },
                          kAnswerMs))
        << name << ": Escape does not open the pause menu; at " << Where();
    const char* button = exit ? "Exit" : "Quit";
    ASSERT_TRUE(ClickTarget(exit ? g->m_pauseExit : g->m_pauseQuit))
        << name << ": the pause menu's " << button << " is not drawn";
    ASSERT_TRUE(WaitUntil([&] { return AtRest() && IsDrawn(InGame()->m_questionYes); }, kAnswerMs))
        << name << ": " << button << " asks nothing; at " << Where();
    Picture(name + " " + button + " question");
    ASSERT_TRUE(ClickTarget(InGame()->m_questionYes));
    if (exit) {
        // The program ends: its main loop stops within a few frames.
        ASSERT_TRUE(m_driver->RunUntil([&] { return !m_driver->Running(); }, 600))
            << name << ": Yes to Exit does not end the program; at " << Where();
        std::printf("[tour] %s: Exit ended the program\n", name.c_str());
        return;
    }
    ASSERT_TRUE(m_driver->RunUntil([&] { return Where() == m_mainMenu && AtRest(); }, 120 * 60))
        << name << ": Quit does not lead back to the main menu; at " << Where();
}

} // namespace tour

namespace {

using namespace tour;

// Race types to their debriefs.
class TourRaces : public Tour {};
// Race types to GO.
class TourRaceStarts : public Tour {};

// Every race type the race-type page offers (one or two a case: a race
// lasts a minute or more of the game's clock), from the main menu through
// the track, race-type and garage pages to GO, driven along the racing line
// with the arrow keys to its debrief, and back to the main menu; in the
// first race the pause menu's pages.
TEST_P(TourRaces, EveryRaceTypeDrivenToItsDebriefAndThePausePages) {
    std::string error;
    ASSERT_TRUE(ToMainMenu(error)) << error;
    RaceTypes();
}

// The same way to GO of race types in a window where the races are not
// driven to their end: each is left by the pause menu's Quit.
TEST_P(TourRaceStarts, EveryRaceTypeStartedAndLeftByThePauseMenu) {
    std::string error;
    ASSERT_TRUE(ToMainMenu(error)) << error;
    RaceTypes();
}

// Every race type in the small window, the first alone (it walks the pause
// menu too and is started again by its Restart), the others two by two; in the large window, where a race costs
// about three times as much to draw, one by one.
std::vector<TourCase> RaceCases() {
    std::vector<TourCase> cases;
    for (const std::vector<int>& types : std::vector<std::vector<int>>{{0}, {1, 2}, {3, 4}})
        cases.push_back({640, 480, {}, types});
    // The first restarted by the pause menu's Restart, then driven on.
    cases.front().restart = true;
    for (int type = 0; type < kRaceTypes; ++type) cases.push_back({1280, 1024, {}, {type}});
    return cases;
}

// The first three race types started in the large window, the first with
// the pause menu's pages, alone (left by the pause menu's Exit, which ends
// the program), the next two together (the others are started by its race
// and options program).
std::vector<TourCase> RaceStartCases() {
    TourCase first{1280, 1024, {}, {0}, false};
    first.exitAtEnd = true;
    return {first, {1280, 1024, {}, {1, 2}, false}};
}

INSTANTIATE_TEST_SUITE_P(Window, TourRaces, ::testing::ValuesIn(RaceCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Window, TourRaceStarts, ::testing::ValuesIn(RaceStartCases()), CaseName);

} // namespace
