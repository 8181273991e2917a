// The road of one race, end to end, headless: the real program from its
// start through the menus, a free race driven along the track's racing line,
// the debrief and back to the main menu, with input events only; then the
// program started again over the profile it saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "application/Application.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "support/PictureCompare.h"
#include "support/TestSupport.h"
#include "support/road/RoadDriver.h"
#include "world/RaceWorld.h"
#include "zorvex/IDevice.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

// What a free race leaves in the profile.
struct RaceRecord {
    std::int32_t cash = 0;
    std::uint32_t totalEarned = 0;
    std::int32_t races = 0;        // the race counter (first word of the statistics)
    std::uint8_t typePlayed = 0;   // the race type's played mark
};

constexpr int kTypePlayedByte = 8;

RaceRecord ReadRecord(Game& game, int raceType) {
    const PlayerProfile& profile = game.GetSaveManager()->GetProfile();
    RaceRecord r;
    r.cash = profile.cash;
    r.totalEarned = profile.totalEarned;
    std::memcpy(&r.races, profile.raceStats, sizeof r.races);
    r.typePlayed = profile.raceStats[kTypePlayedByte + raceType];
    return r;
}

// Lines the road may log as errors: none.
void ExpectNoErrors(const road::RoadDriver& driver) {
    const std::vector<std::string> errors = driver.ErrorLines();
    EXPECT_TRUE(errors.empty()) << errors.size() << " error lines, the first: " << errors.front();
}

// No screen the road marked shows a placeholder or an error text.
void ExpectNoPlaceholders(const road::RoadDriver& driver) {
    const std::vector<std::string>& shown = driver.PlaceholderTexts();
    EXPECT_TRUE(shown.empty()) << shown.size() << " placeholder texts, the first: " << shown.front();
}

// A second after GO at 640 x 480, the player's car still on the grid, the
// HUD's white texts along the top (the position at the left, the lap and
// time at the right) stand over the sky, not over the sun or its glare:
// beside their letters the band they stand in is hardly ever near white.
TEST(Road, TheHudTextsAlongTheTopStandOverTheSkyNotTheSun) {
    constexpr int kWidth = 640, kHeight = 480;
    road::RoadDriver driver(road::RoadOptions{true, kWidth, kHeight});
    std::string error;
    ASSERT_TRUE(driver.Start(error)) << error;
    std::vector<std::uint8_t> rgb;
    bool pending = false;
    driver.SetFrameDrawnHook([&] {
        if (!pending) return;
        pending = false;
        zorvex::video::IVideoDriver* video = GetDevice()->getVideoDriver();
        boost::intrusive_ptr<zorvex::video::CImage> shot = video->createScreenShot();
        if (shot && static_cast<int>(shot->getDimension().Width) == kWidth)
            rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), kWidth, kHeight);
    });
    struct HookRelease {
        road::RoadDriver& driver;
        ~HookRelease() { driver.SetFrameDrawnHook(nullptr); }
    } release{driver};
    ASSERT_TRUE(driver.ToMainMenu(error)) << error;
    ASSERT_TRUE(driver.ToRace(error)) << error;
    ASSERT_TRUE(driver.ToGo(error)) << error;
    const std::uint64_t go = driver.GameMs();
    ASSERT_TRUE(driver.RunUntil([&] { return driver.GameMs() >= go + 1000; }, 240));
    pending = true;
    driver.RunFrames(1);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth) * kHeight * 3) << "no frame read back";
    // The band of the top texts, each half (the texts' height, 60 pixels).
    for (const int left : {0, kWidth / 2}) {
        SCOPED_TRACE(left == 0 ? "top left" : "top right");
        int bright = 0, all = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = left; x < left + kWidth / 2; ++x, ++all) {
                const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
                if (std::min({p[0], p[1], p[2]}) >= 215) ++bright;
            }
        EXPECT_LT(bright * 100, all * 4) << bright << " of " << all << " pixels near white";
    }
    EXPECT_TRUE(driver.Quit());
}

TEST(Road, AFirstStartAsksTheLanguageThenReachesTheMainMenu) {
    road::RoadDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Start(error)) << error;
    std::vector<std::string> moments;
    driver.SetMomentHook([&](const char* moment) { moments.push_back(moment); });
    int framesDrawn = 0;
    driver.SetFrameDrawnHook([&] { ++framesDrawn; });
    ASSERT_TRUE(driver.ToMainMenu(error)) << error;
    EXPECT_GT(framesDrawn, 100);
    EXPECT_EQ(driver.StateName(), "GS_MenuMain");
    EXPECT_EQ(driver.StateId(), 6);
    EXPECT_EQ(driver.PageId(), 5);
    EXPECT_EQ(moments, std::vector<std::string>{road::RoadDriver::kMainMenu});
    std::vector<std::string> screens;
    for (const road::RoadMark& m : driver.Marks()) screens.push_back(m.screen);
    const std::vector<std::string> expected = {"start-up",
                                               "logo (GS_SolvaneLogo)",
                                               "main-menu loading (GS_MenuMain_Load)",
                                               "title (GS_MenuMain_Load, page 5)",
                                               "language (GS_Language, page 18)",
                                               "options (GS_MenuMain, page 11)",
                                               "main menu (GS_MenuMain, page 5)"};
    EXPECT_EQ(screens, expected);
    // The main menu's captions are read through the game's string tables.
    const std::vector<std::string> shown = driver.ShownTexts();
    for (const char* caption : {"Free race", "Multiplayer", "Options", "Quit"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), caption), shown.end()) << caption;
    ExpectNoPlaceholders(driver);
    // The web pages' toolkit is not in the game until a page opens.
    EXPECT_FALSE(testsupport::LibraryLoaded("libwebkit2gtk"));
    EXPECT_TRUE(driver.Quit());
    ExpectNoErrors(driver);
    std::printf("%s", driver.MarkTable().c_str());
}

TEST(Road, AFreeRaceFromStartUpToTheDebriefIsSavedAndLoadsAgain) {
    road::RoadOptions options;
    // A stored profile in a 640 x 480 window: a returning player.
    options.windowWidth = 640;
    options.windowHeight = 480;
    road::RoadDriver driver(options);
    std::string error;
    ASSERT_TRUE(driver.Start(error)) << error;
    std::vector<std::string> moments;
    driver.SetMomentHook([&](const char* moment) { moments.push_back(moment); });

    ASSERT_TRUE(driver.ToMainMenu(error)) << error;
    EXPECT_EQ(driver.StateId(), 6);
    Game& game = *driver.GetGame();
    ASSERT_TRUE(driver.ToRace(error)) << error;
    EXPECT_EQ(driver.StateName(), "GS_Race");
    EXPECT_EQ(driver.StateId(), 51) << "the countdown";
    EXPECT_FALSE(game.IsCareerRace());
    const int raceType = game.GetRaceType();
    const RaceRecord before = ReadRecord(game, raceType);
    ASSERT_NE(driver.PlayerCar(), nullptr);
    ASSERT_NE(driver.RacingLine(), nullptr);

    // The player's places during the race, each change once.
    std::vector<int> places;
    driver.SetFrameDrawnHook([&] {
        const RaceCar* car = driver.StateId() == 52 ? driver.PlayerCar() : nullptr;
        if (car && car->GetRacePosition() >= 1 && (places.empty() || places.back() != car->GetRacePosition()))
            places.push_back(car->GetRacePosition());
    });
    // The hook goes before the places it writes, however the test ends.
    struct HookRelease {
        road::RoadDriver& driver;
        ~HookRelease() { driver.SetFrameDrawnHook(nullptr); }
    } release{driver};
    ASSERT_TRUE(driver.ToGo(error)) << error;
    EXPECT_EQ(driver.StateId(), 52);
    ASSERT_TRUE(driver.DriveToDebrief(error)) << error;
    driver.SetFrameDrawnHook(nullptr);
    {
        std::string seen;
        for (int p : places) seen += " " + std::to_string(p);
        EXPECT_GE(places.size(), 2u) << "the player's place changes during the race; places:" << seen;
    }
    EXPECT_EQ(driver.StateName(), "GS_Debrief");
    EXPECT_EQ(driver.StateId(), 74);
    EXPECT_EQ(driver.PageId(), 12);
    // The race ended with a place for the player, and what it paid.
    const int place = game.m_lastResult;
    // The computer cars now drive the whole race without crashing: the
    // harness's steady driving can finish anywhere among the ten racers.
    EXPECT_GE(place, 1);
    EXPECT_LE(place, 10);
    EXPECT_TRUE(driver.PlayerCar()->HasFinished());
    // Every computer car placed ahead of the player drove its laps to the end.
    {
        int ahead = 0;
        for (int i = 0; i < GetRacerCount(); ++i) {
            const RaceCar* car = GetRacer(i);
            if (!car || car == driver.PlayerCar() || car->GetRacePosition() >= place) continue;
            ++ahead;
            EXPECT_TRUE(car->HasFinished()) << "the computer car placed " << car->GetRacePosition()
                                            << " is on lap " << car->GetLap();
        }
        EXPECT_EQ(ahead, place - 1);
    }
    const std::int64_t paid = static_cast<std::int64_t>(game.m_raceEarnings) + game.m_positionBonus;
    // A place on the podium pays its bonus; further back only what the
    // driving itself earned (possibly nothing).
    if (place <= 3) EXPECT_GT(paid, 0);
    EXPECT_GE(paid, 0);

    ASSERT_TRUE(driver.BackToMainMenu(error)) << error;
    EXPECT_EQ(driver.StateId(), 6);
    EXPECT_EQ(driver.PageId(), 5);
    EXPECT_EQ(moments, (std::vector<std::string>{road::RoadDriver::kMainMenu, road::RoadDriver::kGarage,
                                                 road::RoadDriver::kRaceAfterGo, road::RoadDriver::kDebrief}));

    // The program ends and starts again: the saved profile holds the race.
    ASSERT_TRUE(driver.Restart(error)) << error;
    ASSERT_TRUE(driver.ToMainMenu(error)) << error;
    const RaceRecord after = ReadRecord(*driver.GetGame(), raceType);
    EXPECT_EQ(after.cash, before.cash + paid);
    EXPECT_EQ(after.totalEarned, before.totalEarned + paid);
    EXPECT_EQ(after.races, before.races + 1);
    EXPECT_EQ(after.typePlayed, 1);
    EXPECT_TRUE(driver.Quit());

    ExpectNoPlaceholders(driver);
    ExpectNoErrors(driver);
    std::printf("The road (player's place %d, paid %lld):\n%s", place, static_cast<long long>(paid),
                driver.MarkTable().c_str());
    std::printf("Screens passed with the mouse:");
    for (const std::string& screen : driver.MouseScreens()) std::printf(" [%s]", screen.c_str());
    std::printf("\n");
}

} // namespace
