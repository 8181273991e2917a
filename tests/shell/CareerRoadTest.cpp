// The career's first race, headless, through the road harness: the main
// menu's career, the first chapter, its story and the tutorial declined,
// then the race driven by keys along the racing line, as a player who fires
// the nitro whenever a charge is ready, to the debrief.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>

#include "ai/CameraManager.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "menus/MenuManager.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "support/road/RoadDriver.h"
#include "zorvex/scene/CCameraSceneNode.h"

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

    // The debrief shows the player's car behind its results: the camera
    // stands a few metres from it and has it in the middle of its view.
    driver.RunFrames(10);
    CameraManager* cameras = game.GetCameraManager();
    ASSERT_NE(cameras, nullptr);
    zorvex::scene::ICameraSceneNode* camera = cameras->GetCameraNode();
    ASSERT_NE(camera, nullptr);
    const RaceCar* car = driver.PlayerCar();
    ASSERT_NE(car, nullptr);
    const zorvex::core::vector3df eye = camera->getAbsolutePosition();
    const zorvex::core::vector3df at = car->GetPosition();
    ASSERT_NE(car->GetSceneNode(), nullptr);
    const zorvex::core::vector3df drawn = car->GetSceneNode()->getAbsolutePosition();
    EXPECT_LT(drawn.getDistanceFrom(at), 1.0f) << "the car drawn at (" << drawn.X << ", " << drawn.Y << ", " << drawn.Z
                                               << "), its place (" << at.X << ", " << at.Y << ", " << at.Z << ")";
    const float distance = eye.getDistanceFrom(at);
    EXPECT_LT(distance, 15.0f) << "the camera at (" << eye.X << ", " << eye.Y << ", " << eye.Z << "), the car at ("
                               << at.X << ", " << at.Y << ", " << at.Z << ")";
    zorvex::core::CMatrix4<float> m = camera->getProjectionMatrix();
    m *= camera->getViewMatrix();
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = at.X * m[i] + at.Y * m[i + 4] + at.Z * m[i + 8] + m[i + 12];
    ASSERT_GT(v[3], 0.0f) << "the car is behind the camera";
    EXPECT_LT(std::fabs(v[0] / v[3]), 0.5f) << "the car off the middle of the view";
    EXPECT_LT(std::fabs(v[1] / v[3]), 0.6f) << "the car off the middle of the view";
}

} // namespace
