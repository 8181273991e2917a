// The career's first race, headless, through the road harness: the main
// menu's career, the first chapter, its story and the tutorial declined,
// then the race driven by keys along the racing line, as a player who fires
// the nitro whenever a charge is ready, to the debrief.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "application/Game.h"
#include "cars/RaceCar.h"
#include "menus/MenuManager.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "support/road/RoadDriver.h"

namespace {

constexpr int kDriving = 52;
constexpr int kDebrief = 74;

FrontEndMenuScreens* Screens(road::RoadDriver& driver) {
    Game* game = driver.GetGame();
    MenuManager* menus = game ? game->GetMenuManager() : nullptr;
    return menus ? menus->GetScreenContainer() : nullptr;
}

// From the main menu to the countdown of the first chapter's race: the
// career page, the first chapter, its story's OK, the tutorial declined.
bool ToFirstCareerRace(road::RoadDriver& driver, std::string& error) {
    FrontEndMenuScreens* screens = Screens(driver);
    if (!screens) {
        error = "no menu screens";
        return false;
    }
    driver.ClickButton(*screens->m_mainCareer);
    if (!driver.RunUntil([&] { return driver.At("GS_MenuMain", 6); }, 600)) {
        error = "no career page; page " + std::to_string(driver.PageId());
        return false;
    }
    driver.ChooseFirstRow(*screens->m_careerEvents);
    if (!driver.RunUntil([&] { return driver.At("GS_MenuMain", 8); }, 600)) {
        error = "no story; page " + std::to_string(driver.PageId());
        return false;
    }
    driver.ClickSprite(*screens->m_storyStart);
    if (!driver.RunUntil([&] { return driver.At("GS_MenuMain", 46) || driver.StateName() == "GS_Race_Load"; },
                         600)) {
        error = "neither the tutorial offer nor the race; page " + std::to_string(driver.PageId());
        return false;
    }
    if (driver.At("GS_MenuMain", 46)) driver.ClickButton(*screens->m_tutorialOfferSkip);
    if (!driver.RunUntil([&] { return driver.StateName() == "GS_Race"; }, 120 * 60)) {
        error = "the race did not load; at " + driver.StateName();
        return false;
    }
    return true;
}

// The computer cars that start ahead keep their catch-up push all race on
// the sample circuit, whose bends hold every car well below its top speed;
// the player's answer is the nitro. A lap on the racing line with a charge
// fired whenever one is ready reaches the podium, and the career keeps the
// medal.
TEST(CareerRoad, TheFirstRaceOnTheRacingLineWithNitroReachesThePodium) {
    road::RoadDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Start(error)) << error;
    ASSERT_TRUE(driver.ToMainMenu(error)) << error;
    ASSERT_TRUE(ToFirstCareerRace(driver, error)) << error;
    Game& game = *driver.GetGame();
    ASSERT_TRUE(game.IsCareerRace());
    EXPECT_EQ(game.GetLapCount(), 1);
    const int event = game.GetCareerEventIndex();
    ASSERT_TRUE(driver.ToGo(error)) << error;

    // Nitro: a press of a few ticks whenever no charge burns and one is
    // left, as a player taps the key.
    bool nitroHeld = false;
    int frames = 0;
    int firings = 0;
    while (driver.Running() && driver.StateId() != kDebrief && frames < 120 * 90) {
        RaceCar* car = driver.StateId() == kDriving ? driver.PlayerCar() : nullptr;
        if (car) {
            driver.SteerAlongSpline();
            if (nitroHeld && frames % 6 == 0) {
                driver.KeyUp(SDL_SCANCODE_SPACE);
                nitroHeld = false;
            } else if (!nitroHeld && car->GetNitroValue(false) != 0 && car->m_nitroCharges > 0) {
                driver.KeyDown(SDL_SCANCODE_SPACE);
                nitroHeld = true;
                ++firings;
            }
        } else {
            driver.ReleaseDrivingKeys();
        }
        driver.RunFrames(1);
        ++frames;
    }
    if (nitroHeld) driver.KeyUp(SDL_SCANCODE_SPACE);
    ASSERT_EQ(driver.StateId(), kDebrief) << "the race did not end; at " << driver.StateName();
    EXPECT_GE(firings, 2);
    const int place = game.m_lastResult;
    EXPECT_GE(place, 1);
    EXPECT_LE(place, 3) << "the career's first race ended off the podium";
    const PlayerProfile& profile = game.GetSaveManager()->GetProfile();
    ASSERT_GE(event, 0);
    EXPECT_EQ(profile.medals[event], place) << "the medal of the career's first race";
}

} // namespace
