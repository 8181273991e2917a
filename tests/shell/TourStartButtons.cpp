// The tour's start buttons: the buttons of the menus that start a race the
// race-type walk does not (the career event's start, the tutorial offer's
// "Play the tutorial" and the tutorials page's lessons), each into its race
// and out by the pause menu's Quit.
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

namespace {

using namespace tour;

// The buttons of the menus that start a race the race-type walk does not:
// the career event's start, the tutorial offer's "Play the tutorial" and the
// tutorials page's lessons, each into its race and out by the pause menu's
// Quit.
class TourStartButtons : public Tour {
protected:
    // ---- the menus' other race starts ----
    // From a start button clicked: on through the garage's start (and the
    // tutorial offer, answered with Play or Skip) into the race, to GO or the
    // tutorial's first message, then out by the pause menu's Quit.
    // (`fromTheOffer`: the tutorial offer's Play leads into a tutorial.)
    void IntoTheRaceAndOut(const std::string& name, bool playTutorial, bool fromTheOffer = true) {
        FrontEndMenuScreens* f = Front();
        bool offered = false;
        for (int step = 0; step < 4; ++step) {
            const auto garage = [&] { return m_driver->At("GS_Garage", 10) && AtRest(); };
            const auto offer = [&] { return m_driver->At("GS_MenuMain", 46) && AtRest(); };
            const auto racing = [&] {
                return m_driver->StateName().rfind("GS_Race", 0) == 0 || m_driver->StateName() == "GS_Tutorial";
            };
            ASSERT_TRUE(WaitUntil([&] { return garage() || offer() || racing(); }, kAnswerMs))
                << name << ": no garage, tutorial offer or race; at " << Where();
            if (racing()) break;
            if (garage()) {
                Picture(name + " garage");
                ASSERT_TRUE(ClickTarget(f->m_garageStart)) << name << ": the garage's start is not drawn";
                Wait(300);
                continue;
            }
            offered = true;
            Picture(name + " tutorial offer");
            ASSERT_TRUE(ClickTarget(playTutorial ? f->m_tutorialOfferPlay : f->m_tutorialOfferSkip))
                << name << ": the tutorial offer's buttons are not drawn";
            Wait(300);
        }
        if (playTutorial && fromTheOffer) {
            ASSERT_TRUE(offered) << name << ": the tutorial was not offered";
        }
        // A tutorial's race runs in the tutorial's own state.
        const char* race = playTutorial ? "GS_Tutorial" : "GS_Race";
        ASSERT_TRUE(m_driver->RunUntil([&] { return m_driver->StateName() == race; }, 120 * 90))
            << name << ": the race did not load; at " << Where();
        if (playTutorial) {
            ASSERT_TRUE(GetGame()->IsTutorialActive()) << name << ": Play the tutorial started a race without it";
            Wait(2000);
            Picture(name + " 2 s in");
            m_visited.insert("race " + name);
            LeaveByThePauseMenu(name);
            return;
        }
        // A tutorial's lesson first shows its message; Skip goes on to the
        // driving.
        const auto message = [&] { return m_driver->StateName() == "GS_IGTutorial" && AtRest(); };
        if (WaitUntil([&] { return m_driver->StateId() == screenid::kRaceDrive || message(); }, 30000) && message()) {
            Picture(name + " tutorial message");
            ASSERT_TRUE(ClickTarget(InGame()->m_tutorialSkip)) << name << ": the tutorial's Skip is not drawn";
        }
        std::string error;
        ASSERT_TRUE(m_driver->ToGo(error)) << name << ": " << error;
        m_visited.insert("race " + name);
        Wait(1000);
        Picture(name + " 1 s after GO");
        LeaveByThePauseMenu(name);
    }

    // The career's first event started from its page.
    void CareerEventStart() {
        Spend spend(*this, "career event start");
        ASSERT_TRUE(Recover()) << "not back at the main menu; at " << Where();
        FrontEndMenuScreens* f = Front();
        ASSERT_TRUE(ClickTarget(f->m_mainCareer));
        ASSERT_TRUE(RestAt("GS_MenuMain page 6")) << "no career page; at " << Where();
        ASSERT_TRUE(ClickRow(*f->m_careerEvents, 0));
        // The first chapter's story, whose OK starts its first race.
        ASSERT_TRUE(RestAt("GS_MenuMain page 8")) << "no story page; at " << Where();
        Picture("career event");
        ASSERT_TRUE(ClickTarget(f->m_storyStart)) << "the story's start is not drawn";
        IntoTheRaceAndOut("career event", false);
    }

    // A free race of the first race type whose start offers the tutorial,
    // answered with "Play the tutorial".
    void TutorialOfferPlay() {
        Spend spend(*this, "tutorial offer: play");
        ASSERT_TRUE(Recover()) << "not back at the main menu; at " << Where();
        FrontEndMenuScreens* f = Front();
        ASSERT_TRUE(ClickTarget(f->m_mainTracks));
        ASSERT_TRUE(RestAt("GS_MenuMain page 44")) << "no track page; at " << Where();
        ASSERT_TRUE(ChooseRow(*f->m_trackSelectList, 0));
        ASSERT_TRUE(RestAt("GS_MenuMain page 45")) << "no race-type page; at " << Where();
        ASSERT_TRUE(ChooseRow(*f->m_raceTypeList, 0));
        IntoTheRaceAndOut("tutorial", true);
    }

    // Each lesson of the tutorials page (the options' Tutorials) into its
    // tutorial and out again.
    void Lessons() {
        Spend spend(*this, "lessons");
        // The menus are built anew after a race: each lesson's widget is
        // found again.
        using Lesson = MenuButton* FrontEndMenuScreens::*;
        const std::pair<Lesson, const char*> lessons[] = {
            {&FrontEndMenuScreens::m_lessonsRace, "practice race"},
            {&FrontEndMenuScreens::m_lessonsMask1, "lesson 1"},
            {&FrontEndMenuScreens::m_lessonsMask2, "lesson 2"},
            {&FrontEndMenuScreens::m_lessonsMask4, "lesson 4"},
            {&FrontEndMenuScreens::m_lessonsMask8, "lesson 8"},
            {&FrontEndMenuScreens::m_lessonsAll, "all lessons"}};
        for (const auto& [member, name] : lessons) {
            ASSERT_TRUE(Recover()) << "not back at the main menu; at " << Where();
            FrontEndMenuScreens* f = Front();
            MenuButton* lesson = f->*member;
            ASSERT_TRUE(ClickTarget(f->m_mainOptions));
            ASSERT_TRUE(RestAt("GS_MenuMain page 11")) << "no options page; at " << Where();
            ASSERT_TRUE(ClickTarget(f->m_optionsTutorials));
            ASSERT_TRUE(RestAt("GS_MenuMain page 17")) << "no tutorials page; at " << Where();
            ASSERT_TRUE(ClickTarget(lesson)) << name << " is not drawn";
            // The practice race is a drag race whose race opens the
            // in-game tutorial; the others run in the tutorial's state.
            IntoTheRaceAndOut(name, lesson != f->m_lessonsRace, false);
            if (HasFatalFailure()) return;
        }
    }
};

TEST_P(TourStartButtons, TheCareerEventAndTheTutorialStartTheirRaces) {
    std::string error;
    ASSERT_TRUE(ToMainMenu(error)) << error;
    // The tutorial first: the offer shows until it is answered once.
    if (HasArea("tutorial")) TutorialOfferPlay();
    if (HasFatalFailure()) return;
    if (HasArea("event")) CareerEventStart();
    if (HasFatalFailure()) return;
    if (HasArea("lessons")) Lessons();
}

INSTANTIATE_TEST_SUITE_P(Window, TourStartButtons,
                         ::testing::Values(TourCase{640, 480, {"event", "tutorial"}},
                                           TourCase{640, 480, {"lessons"}}),
                         CaseName);

} // namespace
