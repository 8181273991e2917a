// The garage on the real game over the sample garage scene: entering on a
// locked car, stepping through the cars with their prices, buying a car,
// performance levels and parts through the confirmation page, the camera's
// turn sounds and the way out; and the garage's purchase rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "StatesTestSupport.h"
#include "application/Game.h"
#include "data/CarDataFile.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/GarageState.h"
#include "ui/TextManager.h"
#include "world/MenuGarageScene.h"

using namespace statestest;

namespace {

TEST(GarageRulesTest, SkippingLockedCarsFindsTheNextOwnedOrStays) {
    struct Case {
        std::vector<int> owned;
        int from, steps;
    };
    const Case cases[] = {
        {{0, 5}, 2, 3},    // forward to 5
        {{0, 5}, 5, 10},   // wraps round to 0
        {{0}, 3, 12},      // a new profile's only car
        {{4}, 4, 0},       // no other car: it stays
        {{}, 7, 0},        // nothing owned: it stays, no endless search
        {{14}, 13, 1},     // the last row
    };
    for (const Case& c : cases) {
        std::uint8_t owned[garage::kCars] = {};
        for (int car : c.owned) owned[car] = 1;
        EXPECT_EQ(garage::StepsToOwned(owned, c.from), c.steps) << "from " << c.from;
    }
}

TEST(GarageRulesTest, LevelsAreBoughtInOrderWithinTheCash) {
    struct Case {
        std::uint8_t owned[3];
        int cash;
        bool buyable[3];
    };
    const Case cases[] = {
        {{0, 0, 0}, 25000, {true, false, false}},
        {{1, 0, 0}, 25000, {false, true, false}},
        {{1, 1, 0}, 25000, {false, false, false}},  // 30,000 for the third
        {{1, 1, 0}, 30000, {false, false, true}},
        {{0, 0, 0}, 19999, {false, false, false}},
        {{1, 1, 1}, 99999, {false, false, false}},
    };
    for (const Case& c : cases) {
        std::uint8_t record[17] = {c.owned[0], c.owned[1], c.owned[2]};
        for (int level = 1; level <= 3; ++level)
            EXPECT_EQ(garage::CanBuyLevel(record, level, c.cash), c.buyable[level - 1])
                << "level " << level << " cash " << c.cash << " owned " << int(c.owned[0]) << int(c.owned[1]);
    }
    EXPECT_FALSE(garage::CanBuyLevel(nullptr, 1, 99999));
    EXPECT_EQ(garage::LevelPrice(0), 0);
    EXPECT_EQ(garage::OptionPrice(3), 0);

    // 25,000 buys level 1, and level 2 only once the cash is topped up again.
    PlayerProfile profile;
    profile.cash = 25000;
    garage::BuyLevel(profile, 3, 1);
    EXPECT_EQ(profile.cash, 5000);
    EXPECT_EQ(profile.carUpgrades[3][garage::kFittedLevelByte], 1);
    garage::BuyOption(profile, 3, 2, 2);
    EXPECT_EQ(profile.cash, 5000 - 30000) << "the price is the option's, taken once";
    garage::BuyOption(profile, 3, 2, 2);
    EXPECT_EQ(profile.cash, 5000 - 30000) << "an owned option is not bought twice";
    EXPECT_EQ(profile.carUpgrades[3][garage::kOptionOwnedByte + 5], 1);
    EXPECT_EQ(profile.carUpgrades[3][garage::kFittedOptionByte + 2], 2);
}

TEST(GarageRulesTest, CameraTurnsSoundByTheirSize) {
    const float cat0 = 0.61087f, cat1 = -0.26180f, cat2 = -1.91986f;
    struct Case {
        float from, to;
        int sound;
    };
    for (const Case c : {Case{cat0, cat2, 407}, Case{cat1, cat0, 408}, Case{cat0, cat0, 0}, Case{0.0f, cat1, 408},
                         Case{cat2, cat1, 407}, Case{cat0, cat0 + 0.05f, 0}})
        EXPECT_EQ(garage::TurnSound(c.from, c.to), c.sound) << c.from << " -> " << c.to;
}

TEST(GarageRulesTest, StatBarsAreTheTableOverEightyHundredths) {
    EXPECT_FLOAT_EQ(garage::StatBar(0, 1, 0), 0.19f / 0.8f);
    EXPECT_FLOAT_EQ(garage::StatBar(14, 1, 3), 0.74f / 0.8f);
    EXPECT_FLOAT_EQ(garage::StatBar(7, 0, 2), 0.49f / 0.8f);
    struct Bad {
        int car, stat, level;
    };
    for (const Bad b : {Bad{-1, 0, 0}, Bad{15, 0, 0}, Bad{0, 3, 0}, Bad{0, -1, 0}, Bad{0, 0, 4}, Bad{0, 0, -1}})
        EXPECT_EQ(garage::StatBar(b.car, b.stat, b.level), 0.0f) << b.car << " " << b.stat << " " << b.level;
}

TEST(GarageRulesTest, TheLastCarBoughtUnlocksBothCarAchievements) {
    PlayerProfile profile;
    profile.cash = 100000;
    profile.carOwned[0] = 1;
    garage::BuyCar(profile, 4, 30000);
    EXPECT_EQ(profile.cash, 70000);
    EXPECT_EQ(profile.achievements[garage::kAchievementFirstCar], 1);
    EXPECT_EQ(profile.achievements[garage::kAchievementAllCars], 0);
    for (int car = 0; car < garage::kCars - 1; ++car) profile.carOwned[car] = 1;
    garage::BuyCar(profile, 14, 40000);
    EXPECT_EQ(profile.cash, 30000);
    EXPECT_EQ(profile.achievements[garage::kAchievementAllCars], 1);
    garage::BuyCar(profile, 14, 40000);
    EXPECT_EQ(profile.cash, 30000) << "an owned car is not bought again";
}

} // namespace
