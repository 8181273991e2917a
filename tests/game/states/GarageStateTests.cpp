// The garage on the real game over the sample garage scene: entering on a
// locked car, stepping through the cars with their prices, buying a car,
// performance levels and parts through the confirmation page, the camera's
// turn sounds and the way out; and the garage's purchase rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MenuStatesTestSupport.h"
#include "StatesTestSupport.h"
#include "application/Application.h"
#include "application/Game.h"
#include "states/GameStateHandler.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "cars/RaceCar.h"
#include "data/CarDataFile.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/GarageState.h"
#include "states/GarageRoomMessages.h"
#include "Network/Comms.h"
#include <cstring>
#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/MpProtocol.h"
#include "Network/MpRaceManager.h"
#include "support/network/NetworkTestSupport.h"
#include "Network/OnlineServices.h"
#include "Network/WLan/Reachability.h"
#include "profile/ProgressionUnlocks.h"
#include <memory>
#include "ui/TextManager.h"
#include "world/MenuGarageScene.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"

using namespace statestest;

namespace {

// The search starts with the car after the given one and wraps round the 15 cars: 10 steps from
// car 5 reach 15, which is car 0. Zero steps means staying, both when the car is the only owned
// one and when none is owned.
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
        // Starts with no car owned, and the listed ones are then marked, so the order in the list
        // does not matter.
        std::uint8_t owned[garage::kCars] = {};
        for (int car : c.owned) owned[car] = 1;
        EXPECT_EQ(garage::StepsToOwned(owned, c.from), c.steps) << "from " << c.from;
    }
}

// Works like the search for owned cars, but compares classes. The starting car does not count as a
// find while another of its class exists: from car 4 the search for class 1 goes three steps on to
// car 7.
TEST(GarageRulesTest, TheClassSearchFindsTheNextCarOfTheRoomsClassOrStays) {
    // The sample data's classes: car c is of class c % 3.
    int classes[garage::kCars];
    // Gives class 2 to cars 2, 5, 8, 11 and 14, so from 14 the next one is 3 steps away: 17 less
    // 15 is car 2.
    for (int c = 0; c < garage::kCars; ++c) classes[c] = c % 3;
    struct Case {
        int from, wanted, steps;
    };
    const Case cases[] = {
        {0, 2, 2},                  // forward to car 2
        {14, 2, 3},                 // round past the last car to car 2
        {4, 1, 3},                  // the next car of its own class
        {6, garage::kAnyClass, 1},  // any class: the next car
        {5, 7, 0},                  // no car of that class: it stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(garage::StepsToClass(classes, c.from, c.wanted), c.steps) << c.from << " " << c.wanted;
    // The only car of its class stays.
    int lonely[garage::kCars] = {};
    // The other cars stay in class 0, so the search comes round to car 9 itself, and that must
    // count as no step rather than a full round of 15.
    lonely[9] = 1;
    EXPECT_EQ(garage::StepsToClass(lonely, 9, 1), 0);
    // Without a class table there is nothing to search, and the answer is to stay.
    EXPECT_EQ(garage::StepsToClass(nullptr, 9, 1), 0);
}

// ReadRoomMessage takes the raw bytes with their length, the sending device, and whether it is
// connected and this machine serves. Anything not complete or not from a fitting sender must come
// out as ignored, and details must come out with name and bytes in place.
TEST(GarageRulesTest, RoomMessagesCountOnlyWholeFromTheirSenders) {
    using garageroom::RoomMessage;
    // A player's details: type, a 20-byte name, seven detail bytes.
    std::vector<std::uint8_t> details(1 + mp::kNameSize + garageroom::kDetailsSize, 0);
    details[0] = mp::MP_MESSAGE_LOBBYNAMES;
    std::memcpy(details.data() + 1, "carol", 5);
    // The detail bytes run from 1 to 7, so a shifted or swapped byte shows up in the comparison at
    // the end.
    for (int i = 0; i < garageroom::kDetailsSize; ++i) details[1 + mp::kNameSize + i] = static_cast<std::uint8_t>(i + 1);
    std::vector<std::uint8_t> unterminated = details;
    // Fills the whole name field, leaving no zero byte to end the text. Such a message has the
    // right length and type and must still be ignored.
    std::fill(unterminated.begin() + 1, unterminated.begin() + 1 + mp::kNameSize, 'x');
    const std::vector<std::uint8_t> quit = {mp::MP_MESSAGE_QUIT};
    const std::vector<std::uint8_t> other = {mp::MP_MESSAGE_PING, 0, 0, 0, 0};
    struct Case {
        const char* what;
        const std::vector<std::uint8_t>* bytes;
        // The length is given apart from the buffer, so a message can be declared one byte short
        // without building another one.
        int length, device;
        bool connected, serving;
        RoomMessage::Kind kind;
    };
    const int whole = static_cast<int>(details.size());
    // A server accepts a quit from a client such as device 4, while a client accepts it only from
    // device 0, the server. The device limits are tried at the first number past each range.
    const Case cases[] = {
        {"details", &details, whole, 3, true, true, RoomMessage::kDetails},
        {"details to a client", &details, whole, 0, true, false, RoomMessage::kDetails},
        {"cut short", &details, whole - 1, 3, true, true, RoomMessage::kIgnored},
        {"name not ended", &unterminated, whole, 3, true, true, RoomMessage::kIgnored},
        {"not connected", &details, whole, 3, false, true, RoomMessage::kIgnored},
        {"past the players", &details, whole, mp::kMaxPlayers, true, true, RoomMessage::kIgnored},
        {"outside the devices", &details, whole, mp::kMaxDevices, true, true, RoomMessage::kIgnored},
        {"quit to the server", &quit, 1, 4, true, true, RoomMessage::kQuit},
        {"quit from the server", &quit, 1, 0, true, false, RoomMessage::kQuit},
        {"quit from another client", &quit, 1, 4, true, false, RoomMessage::kIgnored},
        {"another type", &other, 5, 3, true, true, RoomMessage::kIgnored},
        {"nothing", &quit, 0, 3, true, true, RoomMessage::kIgnored},
    };
    for (const Case& c : cases) {
        const RoomMessage message = garageroom::ReadRoomMessage(c.bytes->data(), c.length, c.device, c.connected, c.serving);
        EXPECT_EQ(message.kind, c.kind) << c.what;
        // Name and details have a meaning only for this kind, so the remaining checks are skipped
        // for the others.
        if (message.kind != RoomMessage::kDetails) continue;
        EXPECT_STREQ(message.name, "carol");
        EXPECT_EQ(std::vector<int>(message.details, message.details + garageroom::kDetailsSize),
                  (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    }
}

// A level can be bought when it is not owned, the one below it is, and the cash covers its price.
// The prices that follow from the cases here and in the garage tests are 20,000, 25,000 and
// 30,000.
TEST(GarageRulesTest, LevelsAreBoughtInOrderWithinTheCash) {
    struct Case {
        std::uint8_t owned[3];
        int cash;
        bool buyable[3];
    };
    // 19,999 is one short of the first level and 30,000 is exactly enough for the third, so the
    // limit itself counts as affordable.
    const Case cases[] = {
        {{0, 0, 0}, 25000, {true, false, false}},
        {{1, 0, 0}, 25000, {false, true, false}},
        {{1, 1, 0}, 25000, {false, false, false}},  // 30,000 for the third
        {{1, 1, 0}, 30000, {false, false, true}},
        {{0, 0, 0}, 19999, {false, false, false}},
        {{1, 1, 1}, 99999, {false, false, false}},
    };
    for (const Case& c : cases) {
        // The first three bytes of a car's record tell which levels are owned; the rest stay zero.
        std::uint8_t record[17] = {c.owned[0], c.owned[1], c.owned[2]};
        for (int level = 1; level <= 3; ++level)
            EXPECT_EQ(garage::CanBuyLevel(record, level, c.cash), c.buyable[level - 1])
                << "level " << level << " cash " << c.cash << " owned " << int(c.owned[0]) << int(c.owned[1]);
    }
    // Without a record nothing can be bought, however much cash there is. Likewise level 0 and
    // option 3, which lie outside what is sold, have a price of 0.
    EXPECT_FALSE(garage::CanBuyLevel(nullptr, 1, 99999));
    EXPECT_EQ(garage::LevelPrice(0), 0);
    EXPECT_EQ(garage::OptionPrice(3), 0);

    // 25,000 buys level 1, and level 2 only once the cash is topped up again.
    PlayerProfile profile;
    profile.cash = 25000;
    // Takes 20,000 from the 25,000 and fits the new level in the same step, so a bought level
    // needs no further choice.
    garage::BuyLevel(profile, 3, 1);
    EXPECT_EQ(profile.cash, 5000);
    EXPECT_EQ(profile.carUpgrades[3][garage::kFittedLevelByte], 1);
    // The purchase does not look at the cash: 5,000 less 30,000 leaves -25,000. Whether the player
    // can pay has to be settled by the caller, which the garage does by enabling the buy button.
    garage::BuyOption(profile, 3, 2, 2);
    EXPECT_EQ(profile.cash, 5000 - 30000) << "the price is the option's, taken once";
    garage::BuyOption(profile, 3, 2, 2);
    EXPECT_EQ(profile.cash, 5000 - 30000) << "an owned option is not bought twice";
    // Each category has two bytes for its options that are for sale, so category 2, option 2 lies
    // at 2 * 2 + (2 - 1) = 5. The fitted option has one byte for each category and holds the
    // option's number.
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

// A bar is the table value divided by 0.8, so 0.19 fills 0.2375 of it. The bad cases lie one step
// outside each range: cars run from 0 to 14, stats from 0 to 2 and levels from 0 to 3, and
// anything else gives an empty bar.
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

// The first purchase sets the first-car achievement although the profile already owns car 0, since
// a car owned from the start was not bought. The all-cars achievement waits for the purchase that
// fills the last gap.
TEST(GarageRulesTest, TheLastCarBoughtUnlocksBothCarAchievements) {
    PlayerProfile profile;
    profile.cash = 100000;
    profile.carOwned[0] = 1;
    garage::BuyCar(profile, 4, 30000);
    EXPECT_EQ(profile.cash, 70000);
    EXPECT_EQ(profile.achievements[garage::kAchievementFirstCar], 1);
    EXPECT_EQ(profile.achievements[garage::kAchievementAllCars], 0);
    // Marks the cars up to 13 as owned without buying them, so that the purchase of car 14 is the
    // one that completes the set.
    for (int car = 0; car < garage::kCars - 1; ++car) profile.carOwned[car] = 1;
    garage::BuyCar(profile, 14, 40000);
    EXPECT_EQ(profile.cash, 30000);
    EXPECT_EQ(profile.achievements[garage::kAchievementAllCars], 1);
    garage::BuyCar(profile, 14, 40000);
    EXPECT_EQ(profile.cash, 30000) << "an owned car is not bought again";
}

using GarageClick = ClickSprite;

// A list whose tap of the selected row the test decides; rows have two
// text lines and two colour layers.
class GarageList : public MenuList {
public:
    explicit GarageList(int rows) : MenuList(nullptr, -1, 13) {
        for (int i = 0; i < rows; ++i) {
            auto* row = new MenuListRow();
            row->AddText("name", 0, 0, 0, 0, 1.0f, -1);
            row->AddText("", 0, 0, 0, 0, 1.0f, -1);
            row->AddSpriteLayer(61, MenuListRow::Colour(0));
            row->AddSpriteLayer(60, MenuListRow::Colour(0));
            AddEntry(row);
        }
    }
    // Replaces the real touch check, so a tap is simulated by choosing the row and raising the
    // flag for one frame.
    bool WasTapped() const override { return tapped; }
    // A locked row is drawn in its alternate look, and that is what is read here.
    bool RowLocked(int row) const { return GetEntry(row)->IsAlternate(); }
    // The cast holds because the constructor fills the list with MenuListRow entries and nothing
    // else.
    std::string Price(int row) const { return static_cast<MenuListRow*>(GetEntry(row))->GetTextString(1); }
    bool tapped = false;
};

// The confirmation's text box; the question it holds.
class ConfirmText : public MenuScrollText {
public:
    ConfirmText() : MenuScrollText(nullptr, -1, 11) {}
    // Gives an empty string when no text is set, since a std::string must not be built from a null
    // pointer.
    std::string Question() const {
        const char* text = CurrentText();
        return text ? text : "";
    }
};

// Runs the real garage state on the sample garage scene, with the widgets it reads replaced by
// ones the test can fire. Tests enter with EnterOn, act through Click and Tap, which each run one
// frame, and then look at the profile, the widgets and the state's fields.
class GarageStateTest : public MenuStatesTest {
protected:
    void SetUp() override {
        MenuStatesTest::SetUp();
        // The main menu over the loaded garage scene, which brings the menus.
        GoTo(6, true);
        // The scene has to be loaded before the cast below can find it, and the scene brings the
        // menu manager that is asked for next.
        LoadSceneSteps();
        kit.RunFrames(1, 33);
        scene = dynamic_cast<MenuGarageScene*>(game().GetScene());
        ASSERT_NE(scene, nullptr);
        menus = game().GetMenuManager();
        ASSERT_NE(menus, nullptr);
        ASSERT_NE(menus->GetScreenContainer(), nullptr);
        // Needs the screen container, so it comes after the checks that the menus exist.
        Wire();
        PlayerProfile& p = profile();
        for (int car = 0; car < garage::kCars; ++car) {
            // Each test starts with cars 0 and 5 owned, no upgrades and no cash, whatever the
            // profile held before.
            p.carOwned[car] = car == 0 || car == 5;
            for (std::uint8_t& byte : p.carUpgrades[car]) byte = 0;
        }
        p.cash = 0;
    }
    // The cast is unchecked, so this may be called only while the garage is the top state; EnterOn
    // asserts that by name.
    GS_Garage& Garage() { return *static_cast<GS_Garage*>(Top()); }
    // Value 5 of a car's data is its price.
    int Price(int car) { return game().GetCarData()->GetCarValue(car, 5); }
    // Uses the game's own money format, so the expected texts follow it and no currency layout is
    // written into the tests.
    static std::string Money(int amount) {
        char out[64];
        TextManager::FormatMoney(amount, out, sizeof out, 2);
        return out;
    }
    // Shows that car in the scene, then opens the garage on it.
    void EnterOn(int car) {
        // SelectNextCar is given forward steps, so a car further back is reached by going round:
        // from car 5 to car 2 it is (2 - 5 + 15) % 15 = 12.
        const int steps = (car - scene->GetSelectedCarIndex() + garage::kCars) % garage::kCars;
        if (steps) scene->SelectNextCar(steps);
        // Checked before the garage opens, because the garage may itself move on from a locked
        // car.
        ASSERT_EQ(scene->GetSelectedCarIndex(), car);
        GoTo(39);
        ASSERT_TRUE(Top()->IsNamed("GS_Garage")) << Top()->GetName();
    }
    // Points the container's garage and confirmation fields at the test's own widgets, then gives
    // them the state the garage expects to find. Without the second part, visibility left from an
    // earlier use could hide what the garage changes.
    void Wire() {
        BeginWiring();
        FrontEndMenuScreens& s = screens();
        Put(s.m_garageBack, &back);
        Put(s.m_garageBuy, &buy);
        Put(s.m_garageIcon, &priceTag);
        Put(s.m_garagePrevCar, &previous);
        Put(s.m_garageNextCar, &next);
        Put(s.m_garageStart, &race);
        Put(s.m_garageMessageOk, &messageOk);
        Put(s.m_garageCategories, &modes);
        Put(s.m_garageShopA, &levels);
        Put(s.m_garageOptions, &customise);
        Put(s.m_garageShopB, &options);
        Put(s.m_garageColours, &paints);
        Put(s.m_confirmYes, &yes);
        Put(s.m_confirmNo, &no);
        Put(s.m_confirmText, &confirmText);
        // As the screen builds them: enabled, only the car selection shown.
        for (MenuItem* item : std::initializer_list<MenuItem*>{&back, &buy, &priceTag, &previous, &next, &race,
                                                               &messageOk, &modes, &levels, &customise, &options,
                                                               &paints})
            item->SetEnabled(true);
        // These belong to the later steps, namely the lists behind the two modes and the buy
        // button, and the garage shows them when they are needed.
        for (MenuItem* hidden : std::initializer_list<MenuItem*>{&levels, &customise, &options, &paints, &buy})
            hidden->SetVisible(false);
    }
    // The click is up for exactly one frame; left set, it would count again in each later frame.
    void Click(GarageClick& sprite) {
        sprite.fire = true;
        kit.RunFrames(1, 33);
        sprite.fire = false;
    }
    // The row is chosen before the flag goes up, because the garage reads the selected row in the
    // frame that sees the tap.
    void Tap(GarageList& list, int row) {
        list.SetSelectedIndex(row);
        list.tapped = true;
        kit.RunFrames(1, 33);
        list.tapped = false;
    }
    // Buy, then the confirmation's answer, then the frame that applies it.
    void BuyAnswering(GarageClick& answer) {
        // Purchases take three frames: one to open the question on page 3, one to take the answer,
        // one to apply it and close. Stopping after the answer would leave the profile unchanged.
        Click(buy);
        ASSERT_TRUE(Garage().m_confirmOpen);
        EXPECT_EQ(Page(), 3);
        Click(answer);
        kit.RunFrames(1, 33);
        EXPECT_FALSE(Garage().m_confirmOpen);
    }

    MenuGarageScene* scene = nullptr;
    // Declared as members so that they live as long as the container points at them.
    GarageClick back, buy, priceTag, previous, next, race, messageOk, yes, no;
    // The row counts mirror the garage's lists: two modes, the stock level with three more, three
    // part categories with paint as the fourth, the stock option with two more, and ten paints.
    GarageList modes{2}, levels{4}, customise{4}, options{3}, paints{10};
    ConfirmText confirmText;
};

// Entering on locked car 2 moves on to car 5, the next owned one. Stepping on to car 6 then shows
// it as locked, with its price, both modes locked and a buy button that follows the cash.
TEST_F(GarageStateTest, EntryOnALockedCarMovesToTheNextOwnedAndTheArrowsShowLockedCarsWithTheirPrice) {
    EnterOn(2);
    EXPECT_EQ(scene->GetSelectedCarIndex(), 5);
    EXPECT_EQ(Garage().m_shownCar, 5);
    EXPECT_FALSE(buy.IsVisible());
    EXPECT_FALSE(modes.RowLocked(0));
    EXPECT_FALSE(modes.RowLocked(1));

    // One unit below the price is the largest amount that must still keep the buy button off.
    profile().cash = Price(6) - 1;
    Click(next);
    EXPECT_EQ(scene->GetSelectedCarIndex(), 6);
    EXPECT_TRUE(buy.IsVisible());
    EXPECT_FALSE(buy.IsEnabled()) << "one short of the price";
    EXPECT_TRUE(modes.RowLocked(0));
    EXPECT_TRUE(modes.RowLocked(1));
    EXPECT_EQ(screens().m_garageIconText->GetOwnString(), Money(Price(6)));
    // The scene already shows car 6, but the garage still remembers the last owned car.
    EXPECT_EQ(Garage().m_shownCar, 5) << "a locked car is not the shown one";

    // Not enough cash: the price tag explains instead of asking, and every
    // page widget waits for the message's OK.
    ASSERT_TRUE(next.IsEnabled());
    Click(priceTag);
    EXPECT_TRUE(Garage().m_dialogMode);
    EXPECT_FALSE(Garage().m_confirmOpen);
    EXPECT_EQ(screens().m_garageMessageText->GetStringId(), 0x4016F);
    EXPECT_EQ(messageOk.GetStringId(), 0x40165);
    EXPECT_TRUE(screens().m_garageMessageText->IsVisible());
    EXPECT_FALSE(next.IsEnabled());
    EXPECT_FALSE(back.IsEnabled());
    // Closing the message restores the enabled state each widget had before. The arrow comes back,
    // and the buy button stays off because it was off.
    Click(messageOk);
    EXPECT_FALSE(Garage().m_dialogMode);
    EXPECT_TRUE(next.IsEnabled());
    EXPECT_FALSE(buy.IsEnabled()) << "the saved state comes back";

    // Exactly the price is enough, and the button follows the cash at the next frame without a new
    // selection.
    profile().cash = Price(6);
    kit.RunFrames(1, 33);
    EXPECT_TRUE(buy.IsEnabled());
    Click(previous);
    EXPECT_EQ(scene->GetSelectedCarIndex(), 5);
    EXPECT_FALSE(buy.IsVisible());
}

// The sample cars as a new player meets them: stepping through the garage,
// every car he does not own has a price, higher the further along the list,
// the price tag shows it, and the buy question names the car and that price.
TEST_F(GarageStateTest, EveryLockedSampleCarHasARisingPriceThatTheBuyQuestionNames) {
    // Begins at car 0, so one click on the arrow per round shows the cars in the order of their
    // prices.
    EnterOn(0);
    int lastPrice = Price(0);
    for (int car = 1; car < garage::kCars; ++car) {
        SCOPED_TRACE(car);
        EXPECT_GT(Price(car), lastPrice) << "prices rise along the list";
        lastPrice = Price(car);
        // Gives exactly the price, so the buy button must be enabled and the question can be
        // opened for each locked car.
        profile().cash = Price(car);
        Click(next);
        ASSERT_EQ(scene->GetSelectedCarIndex(), car);
        // Car 5 is owned in this fixture and has no price tag to check, though its price was still
        // compared with its neighbour's above.
        if (profile().carOwned[car]) continue;
        EXPECT_GT(Price(car), 0);
        EXPECT_LE(Price(car), 100000) << "a few races' earnings";
        EXPECT_EQ(screens().m_garageIconText->GetOwnString(), Money(Price(car)));
        ASSERT_TRUE(buy.IsEnabled());
        Click(buy);
        ASSERT_TRUE(Garage().m_confirmOpen);
        const std::string name = game().GetCarData()->GetCarString(car, 1, 1);
        // The expected question is put together from the car data, so it fails on a wrong name, a
        // wrong price or a placeholder left in the text.
        EXPECT_EQ(confirmText.Question(), "Buy " + name + " for " + Money(Price(car)) + "?");
        EXPECT_EQ(confirmText.Question().find(Money(0)), std::string::npos) << confirmText.Question();
        // Answers no so that the car stays locked, and the extra frame closes the question before
        // the next step.
        Click(no);
        kit.RunFrames(1, 33);
        EXPECT_FALSE(Garage().m_confirmOpen);
        EXPECT_FALSE(profile().carOwned[car]);
    }
}

// Answers the same question first with no and then with yes. The first must leave ownership, cash
// and page as they were, the second must pay, unlock both achievements and make the car the
// selected one.
TEST_F(GarageStateTest, ACarIsBoughtOnlyOnYesAndTheLastOneUnlocksBothAchievements) {
    // Owning the cars up to 13 makes 14 the only one missing, so a single purchase can complete
    // the set.
    for (int car = 0; car < garage::kCars - 1; ++car) profile().carOwned[car] = 1;
    // Cleared first, so that finding them set afterwards proves the purchase did it.
    profile().achievements[garage::kAchievementFirstCar] = 0;
    profile().achievements[garage::kAchievementAllCars] = 0;
    EnterOn(13);
    Click(next);
    ASSERT_EQ(scene->GetSelectedCarIndex(), 14);
    // The 7 left over shows that exactly the price is taken and that the cash is not simply set to
    // zero.
    profile().cash = Price(14) + 7;

    BuyAnswering(no);
    EXPECT_FALSE(profile().carOwned[14]);
    EXPECT_EQ(profile().cash, Price(14) + 7);
    EXPECT_NE(Page(), 3);

    BuyAnswering(yes);
    EXPECT_TRUE(profile().carOwned[14]);
    EXPECT_EQ(profile().cash, 7);
    EXPECT_EQ(profile().achievements[garage::kAchievementFirstCar], 1);
    EXPECT_EQ(profile().achievements[garage::kAchievementAllCars], 1);
    EXPECT_FALSE(buy.IsVisible());
    EXPECT_EQ(Garage().m_shownCar, 14);
    EXPECT_EQ(profile().selectedCar, 14);
}

// Car 11 is owned and can still be upgraded, but its second mode is locked. Tapping that row must
// leave the garage in its selecting mode, while the first row opens the levels as usual.
TEST_F(GarageStateTest, CarElevenCannotBeCustomised) {
    profile().carOwned[11] = 1;
    EnterOn(11);
    EXPECT_FALSE(modes.RowLocked(0));
    EXPECT_TRUE(modes.RowLocked(1));
    Tap(modes, 1);
    EXPECT_FALSE(customise.IsVisible());
    EXPECT_EQ(Garage().m_mode, GS_Garage::kSelecting);
    Tap(modes, 0);
    EXPECT_TRUE(levels.IsVisible());
    EXPECT_EQ(Garage().m_mode, GS_Garage::kUpgrading);
}

// Walks through the level list with cash for the first two levels, 20,000 + 25,000 = 45,000. It
// covers a level whose lower one is missing, two purchases in order, a third just out of reach,
// and a return to a level already owned.
TEST_F(GarageStateTest, LevelsAreBoughtOneAfterTheOther) {
    EnterOn(5);
    profile().cash = 45000;
    Tap(modes, 0);
    ASSERT_TRUE(levels.IsVisible());
    // The arrows are hidden while a list is open, so the car cannot change under the upgrade being
    // chosen.
    EXPECT_FALSE(next.IsVisible());
    EXPECT_EQ(levels.Price(1), Money(20000));
    EXPECT_TRUE(levels.RowLocked(1));

    Tap(levels, 2);
    EXPECT_TRUE(buy.IsVisible());
    // The cash would cover level 2 here, so the missing lower level alone keeps the button off.
    EXPECT_FALSE(buy.IsEnabled()) << "level 1 is missing";
    EXPECT_FALSE(priceTag.IsEnabled()) << "only level 1 is missing";
    // Short of the cash as well: the price tag tells of the cash.
    profile().cash = 0;
    Tap(levels, 2);
    ASSERT_TRUE(priceTag.IsEnabled());
    Click(priceTag);
    EXPECT_TRUE(Garage().m_dialogMode);
    Click(messageOk);
    profile().cash = 45000;
    Tap(levels, 1);
    EXPECT_TRUE(buy.IsEnabled());
    BuyAnswering(yes);
    EXPECT_EQ(profile().cash, 25000);
    EXPECT_EQ(profile().carUpgrades[5][0], 1);
    EXPECT_EQ(profile().carUpgrades[5][garage::kFittedLevelByte], 1);
    // An owned level loses its price text as well as its lock.
    EXPECT_EQ(levels.Price(1), "");
    EXPECT_FALSE(levels.RowLocked(1));

    Tap(levels, 2);
    EXPECT_TRUE(buy.IsEnabled());
    BuyAnswering(yes);
    EXPECT_EQ(profile().cash, 0);
    EXPECT_EQ(profile().carUpgrades[5][garage::kFittedLevelByte], 2);
    // The third level costs 30,000, so this is one short.
    profile().cash = 29999;
    Tap(levels, 3);
    EXPECT_FALSE(buy.IsEnabled());

    // An owned level is fitted by picking it.
    Tap(levels, 1);
    EXPECT_EQ(profile().carUpgrades[5][garage::kFittedLevelByte], 1);
    EXPECT_FALSE(buy.IsVisible());

    // One Back leaves the list for the two modes and brings the arrows back, without leaving the
    // garage.
    Click(back);
    EXPECT_FALSE(levels.IsVisible());
    EXPECT_TRUE(modes.IsVisible());
    EXPECT_TRUE(next.IsVisible());
    EXPECT_EQ(Garage().m_mode, GS_Garage::kSelecting);
}

// Each category has a fixed yaw that the camera moves towards. The test first checks the chosen
// targets and then computes by hand where one frame must place the camera.
TEST_F(GarageStateTest, TheCameraTurnsToEachCategoryAndCirclesTheCar) {
    auto* camera = new zorvex::scene::CCameraSceneNode(-1, zorvex::core::vector3df(0.0f, 2.0f, -10.0f),
                                                       zorvex::core::vector3df(0.0f, 0.0f, 0.0f));
    // The root node keeps the camera from here on, so the test can drop its own reference and
    // still use the pointer until it removes the node at the end.
    kit.sceneManager().getRootSceneNode()->addChild(camera);
    camera->drop();
    CameraManager* cameras = game().GetCameraManager();
    ASSERT_NE(cameras, nullptr);
    cameras->SetCameraNode(camera);
    EnterOn(5);
    Tap(modes, 1);
    ASSERT_TRUE(customise.IsVisible());
    EXPECT_EQ(Garage().m_mode, GS_Garage::kCustomising);
    const float presets[3] = {0.61087f, -0.26180f, -1.91986f};
    // Category 2 comes twice in a row to cover a choice that needs no new target.
    for (int category : {1, 0, 2, 2}) {
        Tap(customise, category);
        EXPECT_TRUE(options.IsVisible());
        EXPECT_EQ(Garage().m_partCategory, category);
        EXPECT_FLOAT_EQ(Garage().m_targetYaw, presets[category]);
        Click(back);
        EXPECT_TRUE(customise.IsVisible());
        EXPECT_FALSE(options.IsVisible());
    }
    // The camera circles the target at the camera dummy's distance, at the
    // yaw before this frame's step, which goes a fifth of the way.
    const float before = Garage().m_currentYaw;
    kit.RunFrames(1, 33);
    // With a yaw of 0 and a target of -1.91986 the next yaw would be about -0.38397; the step
    // shrinks as the camera comes closer.
    EXPECT_NEAR(Garage().m_currentYaw, before + (presets[2] - before) / 5.0f, 1e-5f);
    auto* root = kit.sceneManager().getRootSceneNode();
    zorvex::scene::ISceneNode* target = root->getSceneNodeFromName("Dummy01_garage_target_node");
    zorvex::scene::ISceneNode* dummy = root->getSceneNodeFromName("Dummy01_garage_camera_node");
    ASSERT_NE(target, nullptr);
    ASSERT_NE(dummy, nullptr);
    const zorvex::core::vector3df at = target->getAbsolutePosition(), from = dummy->getAbsolutePosition();
    // Only the horizontal distance counts as the radius, so the height of the dummy does not widen
    // the circle.
    const float r = zorvex::core::vector3df(at.X - from.X, 0.0f, at.Z - from.Z).getLength();
    const zorvex::core::vector3df placed = cameras->GetCameraNode()->getAbsoluteTransformation().getTranslation();
    EXPECT_NEAR(placed.X, at.X + r * std::cos(before), 1e-3f);
    // The height is the sum of the target's and the dummy's, unlike X and Z, which circle round
    // the target.
    EXPECT_NEAR(placed.Y, at.Y + from.Y, 1e-3f);
    EXPECT_NEAR(placed.Z, at.Z + r * std::sin(before), 1e-3f);
    // The camera manager has to let go of the node before it is removed from the scene, or it
    // would keep a pointer to a node that may be gone.
    cameras->SetCameraNode(nullptr);
    camera->remove();
}

// Buys the dearer option of one category without the cheaper one, which shows that options, unlike
// levels, need no order. Picking the locked option afterwards must not change the fitted one.
TEST_F(GarageStateTest, APartIsBoughtFittedAndPaintsFollowTheCar) {
    EnterOn(5);
    profile().cash = 30000;
    Tap(modes, 1);
    Tap(customise, 1);
    EXPECT_EQ(options.Price(1), Money(20000));
    EXPECT_EQ(options.Price(2), Money(30000));
    Tap(options, 2);
    ASSERT_TRUE(buy.IsEnabled());
    BuyAnswering(yes);
    EXPECT_EQ(profile().cash, 0);
    // Category 1, option 2 lies at 1 * 2 + (2 - 1) = 3 among the owned bytes.
    EXPECT_EQ(profile().carUpgrades[5][garage::kOptionOwnedByte + 3], 1);
    EXPECT_EQ(profile().carUpgrades[5][garage::kFittedOptionByte + 1], 2);
    EXPECT_EQ(options.Price(2), "");
    Tap(options, 1);
    EXPECT_FALSE(buy.IsEnabled());
    EXPECT_EQ(profile().carUpgrades[5][garage::kFittedOptionByte + 1], 2) << "a locked option is only shown";
    Click(back);

    Tap(customise, 3);
    ASSERT_TRUE(paints.IsVisible());
    // Value 16 of the car's data is its number of paints. Rows from that number on are locked,
    // though the list always has ten.
    const int count = game().GetCarData()->GetCarValue(5, 16);
    for (int row = 0; row < 10; ++row) EXPECT_EQ(paints.RowLocked(row), row >= count) << row;
    // A car with a single paint has row 1 locked, so there would be nothing to pick.
    if (count > 1) {
        Tap(paints, 1);
        EXPECT_EQ(profile().carUpgrades[5][garage::kPaintByte], 1);
    }
    Click(back);
    EXPECT_TRUE(customise.IsVisible());
}

// The scene car wears the option picked in each category on its body-kit
// sides (the kit variants count from the stock one), and the way back
// from the options puts the fitted parts back on.
TEST_F(GarageStateTest, ThePickedOptionShowsOnTheSceneCarUntilBackPutsTheFittedOneBack) {
    // Option 1 of the second category owned; the last pick of each is a
    // locked option, only shown.
    profile().carUpgrades[5][garage::kOptionOwnedByte + 2] = 1;
    // Entered after the record was changed, so the garage already finds option 1 of the second
    // category owned.
    EnterOn(5);
    RaceCar* car = scene->GetCurrentCar();
    ASSERT_NE(car, nullptr);
    // The car wears a back option the record has not fitted: its list opens
    // on the row the car shows.
    ASSERT_TRUE(car->SetBodyKitChoice(2, 3));
    struct Case {
        int category;
        std::vector<int> sides;
        // opensOn is the row selected when the list opens, and fitted is the option that must be
        // back on the car after leaving it.
        int opensOn, fitted;
    };
    // The car's body-kit value is the option plus one, so variant 3 opens the list on row 2. The
    // record has nothing fitted there, so Back must bring variant 1. The middle category changes
    // both sides of the car together.
    const Case cases[] = {
        {2, {RaceCar::kBackKit}, 2, 0},
        {0, {RaceCar::kFrontKit}, 0, 0},
        {1, {RaceCar::kLeftKit, RaceCar::kRightKit}, 0, 1},
    };
    // Reads the setup anew at each call, so the same expression works after a pick and after Back.
    const auto worn = [&](const Case& c) {
        std::vector<int> variants;
        for (int side : c.sides) variants.push_back(car->GetSetup()[side]);
        return variants;
    };
    Tap(modes, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        Tap(customise, c.category);
        ASSERT_TRUE(options.IsVisible());
        EXPECT_EQ(options.GetSelectedIndex(), c.opensOn);
        // The last pick is locked option 2, so Back has something to undo. In the second category,
        // picking owned option 1 on the way fits it, which is why the car returns to variant 2
        // there.
        for (int option : {0, 1, 2}) {
            Tap(options, option);
            EXPECT_EQ(worn(c), std::vector<int>(c.sides.size(), option + 1)) << "option " << option;
        }
        Click(back);
        EXPECT_EQ(worn(c), std::vector<int>(c.sides.size(), c.fitted + 1));
    }

    // A level short only of its lower level leaves the price tag dead; a
    // locked option's price tag answers again, with the message when the
    // cash is short.
    profile().cash = 25000;
    Click(back);
    Tap(modes, 0);
    // Level 1 is missing and 25,000 covers level 2, so the order is the only thing in the way and
    // the price tag has nothing to say.
    Tap(levels, 2);
    EXPECT_FALSE(priceTag.IsEnabled());
    profile().cash = 0;
    Click(back);
    Tap(modes, 1);
    Tap(customise, 0);
    Tap(options, 1);
    EXPECT_TRUE(priceTag.IsVisible());
    // The tag was switched off by the level list, so opening the options must switch it on again
    // and not just show it.
    EXPECT_TRUE(priceTag.IsEnabled()) << "a player can tap it";
    Click(priceTag);
    EXPECT_TRUE(Garage().m_dialogMode);
    EXPECT_EQ(screens().m_garageMessageText->GetStringId(), 0x4016F);
}

// Which page lies below the garage decides whether the race button is there. With page 45 below,
// the click leads to loading screen 46, or to screen 44 when the tutorial has not been played.
TEST_F(GarageStateTest, TheRaceButtonIsOfferedFromTheRaceTypePageAndLeadsToTheRaceOrTheTutorialOffer) {
    struct Case {
        int page;
        bool offered, tutorialPlayed;
        int screen;
    };
    for (const Case c : {Case{7, false, true, 0}, Case{45, true, true, 46}, Case{45, true, false, 44}}) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.tutorialPlayed);
        GoTo(6, true);
        Page();
        while (!menus->GetStack().empty()) menus->PopPage();
        // Page 5 goes in first as the bottom of the stack and the page of the case on top, where
        // the garage will find it on entering.
        for (int id : {5, c.page}) menus->ShowPage(id);
        ASSERT_EQ(Page(), c.page);
        profile().oneTimeFlags[0] = c.tutorialPlayed;
        EnterOn(5);
        EXPECT_EQ(race.IsVisible(), c.offered);
        if (!c.offered) continue;
        // Only a race that really begins sets m_raceStarted; the tutorial offer leaves it false.
        Click(race);
        EXPECT_EQ(states().GetPendingScreenId(), c.screen);
        EXPECT_EQ(Garage().m_raceStarted, c.tutorialPlayed);
        // Page and screen numbers are separate: this 46 is the page with the offer, while the 46
        // in the table is the loading screen.
        if (!c.tutorialPlayed) EXPECT_EQ(Page(), 46) << "the tutorial offer first";
        // Goes back to the main menu by force, so the next case does not start with a race change
        // still pending.
        game().ChangeScreen(6, true);
        kit.RunFrames(1, 33);
    }
}

// Escape pressed and let go between two frames (a slow frame rate): the
// garage sees the tap and closes the purchase question.
TEST_F(GarageStateTest, AnEscapeTapBetweenTwoFramesIsSeen) {
    EnterOn(5);
    profile().cash = 20000;
    Tap(modes, 0);
    Tap(levels, 1);
    Click(buy);
    ASSERT_TRUE(Garage().m_confirmOpen);
    // Puts the counter past the delay during which Escape is ignored, so a refusal could only come
    // from the lost tap.
    Application::GetInstance()->AddElapsed(600);
    game().SetKeyState(1, keybits::kPause, 0);
    // The press is undone before any frame has run. Reading only the state at the frame would miss
    // it, so the garage has to see that the key was down in between.
    game().SetKeyState(0, keybits::kPause, 0);
    kit.RunFrames(2, 90);
    EXPECT_FALSE(Garage().m_confirmOpen);
    // The question closes first and the answer is applied a frame later, so the profile is checked
    // after one more frame.
    kit.RunFrames(1, 33);
    EXPECT_EQ(profile().carUpgrades[5][0], 0) << "Escape answers no";
    EXPECT_EQ(profile().cash, 20000);
}

// One Escape does one thing: it answers the question, closes the message or goes one step back.
// Each part therefore checks that the level list is still open until the last press.
TEST_F(GarageStateTest, EscapeAnswersNoClosesTheMessageAndGoesBackAfterItsDelay) {
    Application& app = *Application::GetInstance();
    // Uses frames of 1 ms, so the press and release add next to nothing to the counter that the
    // delay is measured with.
    const auto escape = [&] {
        game().SetKeyState(1, keybits::kPause, 0);
        kit.RunFrames(1, 1);
        game().SetKeyState(0, keybits::kPause, 0);
        kit.RunFrames(1, 1);
    };
    EnterOn(5);
    profile().cash = 20000;
    Tap(modes, 0);
    Tap(levels, 1);
    Click(buy);
    ASSERT_TRUE(Garage().m_confirmOpen);
    // The delay has to be over before the press, or the question would stay open.
    app.AddElapsed(600);
    escape();
    EXPECT_FALSE(Garage().m_confirmOpen);
    kit.RunFrames(1, 33);
    EXPECT_EQ(profile().carUpgrades[5][0], 0) << "Escape answers no";
    EXPECT_EQ(profile().cash, 20000);
    EXPECT_TRUE(levels.IsVisible()) << "and goes no further back";

    // Not enough cash for level 2: the message, which Escape closes once
    // half a second has passed, without going back.
    profile().cash = 0;
    Tap(levels, 1);
    Click(priceTag);
    ASSERT_TRUE(Garage().m_dialogMode);
    // Starts the delay anew, so the first Escape comes a few milliseconds in and must be ignored,
    // while the second, 600 later, closes the message.
    app.ResetElapsedCounter();
    escape();
    EXPECT_TRUE(Garage().m_dialogMode) << "too early";
    app.AddElapsed(600);
    escape();
    EXPECT_FALSE(Garage().m_dialogMode);
    EXPECT_TRUE(levels.IsVisible());

    // Repeats the early and the late press for going back, this time with the level list as the
    // thing to leave.
    app.ResetElapsedCounter();
    escape();
    EXPECT_TRUE(levels.IsVisible()) << "too early";
    app.AddElapsed(500);
    escape();
    EXPECT_FALSE(levels.IsVisible());
    EXPECT_EQ(Garage().m_mode, GS_Garage::kSelecting);
}

// Back looks at the page under the garage's own: page 7 leads to screen 6 and page 45 to screen
// 26. The car shown on leaving becomes the selected one, in the game as well as in the profile.
TEST_F(GarageStateTest, LeavingFollowsThePageBelowAndKeepsTheShownCar) {
    struct Case {
        int below, screen;
    };
    for (const Case c : {Case{7, 6}, Case{45, 26}}) {
        SCOPED_TRACE(c.below);
        EnterOn(5);
        while (!menus->GetStack().empty()) menus->PopPage();
        // Page 10 on top stands for the garage, which makes the page of the case the previous one
        // that Back asks for.
        for (int id : {5, c.below, 10}) menus->ShowPage(id);
        ASSERT_EQ(menus->GetPreviousPageId(), c.below);
        Click(back);
        kit.RunFrames(1, 33);
        EXPECT_EQ(Screen(), c.screen);
        // The menu the garage was pushed over resumes: it is not entered a
        // second time over itself.
        EXPECT_EQ(states().GetDepth(), 1u);
        EXPECT_TRUE(Top()->IsNamed("GS_MenuMain")) << Top()->GetName();
        EXPECT_EQ(game().GetSelectedCar(0), 5);
        EXPECT_EQ(profile().selectedCar, 5);
    }
    // Over a page the garage goes back to from none, Back leaves nothing and
    // the frame goes on: the arrow clicked with it shows the next car.
    EnterOn(5);
    while (!menus->GetStack().empty()) menus->PopPage();
    for (int id : {5, 10}) menus->ShowPage(id);
    ASSERT_EQ(menus->GetPreviousPageId(), 5);
    // Both clicks fall into the same frame, so the arrow works only if Back, finding nowhere to
    // go, lets the rest of the update run.
    back.fire = next.fire = true;
    kit.RunFrames(1, 33);
    back.fire = next.fire = false;
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 39);
    EXPECT_TRUE(Top()->IsNamed("GS_Garage"));
    EXPECT_EQ(scene->GetSelectedCarIndex(), 6);
}

// Leaving for the local room writes the car's details into this player's device bytes and sends
// them. Serving and joined machines use different message types, so the test runs once as each.
TEST_F(GarageStateTest, LeavingToTheLocalRoomSendsTheCarsDetails) {
    MpManager* mp = MpManager::GetInstance();
    ASSERT_NE(dynamic_cast<MpRaceManager*>(mp), nullptr);
    std::uint8_t* record = profile().carUpgrades[5];
    // The values differ from one another where possible, so a byte written to the wrong place
    // shows in the comparison below.
    record[garage::kPaintByte] = 3;
    record[garage::kFittedOptionByte] = 1;
    record[garage::kFittedOptionByte + 1] = 2;
    record[garage::kFittedOptionByte + 2] = 0;
    record[garage::kRoomDetailsByte] = 9;
    for (const bool serving : {true, false}) {
        SCOPED_TRACE(serving ? "serving" : "joined");
        testsupport::RecordingComms comms(mp);
        if (serving)
            comms.BecomeServer(4);
        else
            comms.BecomeClient();
        const int peer = comms.AddPeer(1, true);
        // The ready flag is set beforehand to show that filling in the details leaves it alone.
        comms.m_deviceInfo[garage::kReadyInfoByte] = 1;
        mp->m_bLocalMode = true;
        // The transport is a local object that is only lent to the manager. The pointer is taken
        // back before the object goes out of scope at the end of the round.
        mp->m_pComms = &comms;
        EnterOn(5);
        while (!menus->GetStack().empty()) menus->PopPage();
        // Page 43 below the garage is what makes Back lead to the local room, screen 11.
        for (int id : {5, 43, 10}) menus->ShowPage(id);
        // Empties the record of sent messages, so what entering the garage sent is not counted
        // with what leaving it sends.
        comms.TakeSent();
        Click(back);
        kit.RunFrames(1, 33);
        mp->m_pComms = nullptr;
        EXPECT_EQ(Screen(), 11);
        // Car, paint, the three fitted parts, byte 15, the ready flag kept.
        EXPECT_EQ(std::vector<int>(comms.m_deviceInfo + 5, comms.m_deviceInfo + 12),
                  (std::vector<int>{5, 3, 1, 2, 0, 9, 1}));
        // Sent as the room's details when serving it (by the garage as it
        // leaves, and by the room as it opens with a player there), else as
        // this player's.
        const std::vector<int> types = comms.SentTypes(peer);
        // Both counts are checked in both rounds, so sending the wrong type besides the right one
        // fails as well.
        EXPECT_EQ(std::count(types.begin(), types.end(), int{mp::MP_MESSAGE_LOBBYDETAILS}), serving ? 2 : 0);
        EXPECT_EQ(std::count(types.begin(), types.end(), int{mp::MP_MESSAGE_LOBBYNAMES}), serving ? 0 : 1);
        GoTo(6, true);
    }
    mp->m_bLocalMode = false;
}

// A message from a peer as the transport receives it: a zero header, then
// the message.
void Receive(Comms& comms, int device, const std::vector<std::uint8_t>& message) {
    std::vector<std::uint8_t> datagram(mp::kHeaderSize, 0);
    datagram.insert(datagram.end(), message.begin(), message.end());
    // Goes in at the point where the transport takes incoming data, so the header is processed as
    // for a real packet and the message waits for the next frame.
    comms.OnDataRecv(datagram.data(), static_cast<int>(datagram.size()), device, nullptr);
}

// The host keeps serving its room while it is in the garage. Joining, changed details and quitting
// must be handled there, and the details go out again only when something has changed.
TEST_F(GarageStateTest, TheServedLocalRoomFollowsItsPlayersWhileInTheGarage) {
    MpManager* mp = MpManager::GetInstance();
    testsupport::RecordingComms comms(mp);
    comms.BecomeServer(4);
    comms.m_state = Comms::kInGame;
    const int alice = comms.AddPeer(2, true, "alice");
    const int bob = comms.AddPeer(3, true, "bob");
    mp->m_bLocalMode = true;
    mp->m_pComms = &comms;
    EnterOn(5);
    kit.RunFrames(1, 33);
    // Counts the room details sent to Bob and then clears the record, so each call covers only the
    // time since the one before.
    const auto detailsSent = [&] {
        const std::vector<int> types = comms.SentTypes(bob);
        comms.TakeSent();
        return std::count(types.begin(), types.end(), int{mp::MP_MESSAGE_LOBBYDETAILS});
    };
    EXPECT_EQ(detailsSent(), 1) << "the room's details on entering";
    kit.RunFrames(1, 33);
    EXPECT_EQ(detailsSent(), 0) << "nothing changed";

    // Alice chose another car: her record takes it, and the room hears of it.
    std::vector<std::uint8_t> names(1 + mp::kNameSize + garageroom::kDetailsSize, 0);
    names[0] = mp::MP_MESSAGE_LOBBYNAMES;
    std::memcpy(names.data() + 1, "carol", 5);
    // The first detail byte is the car, and it arrives in byte 5 of the sender's device bytes.
    names[1 + mp::kNameSize] = 8;
    Receive(comms, alice, names);
    kit.RunFrames(2, 33);
    // The message carries another name as well, so the record must take over the name together
    // with the car.
    EXPECT_STREQ(comms.m_devices[static_cast<std::size_t>(alice)]->name, "carol");
    EXPECT_EQ(comms.m_devices[static_cast<std::size_t>(alice)]->info[5], 8);
    EXPECT_EQ(detailsSent(), 1);

    // Bob quits: only he leaves, the garage stays.
    Receive(comms, bob, {mp::MP_MESSAGE_QUIT});
    kit.RunFrames(1, 33);
    // A quit removes the sender alone: the other player stays connected and the host stays in the
    // garage.
    EXPECT_FALSE(comms.IsDeviceConnected(bob));
    EXPECT_TRUE(comms.IsDeviceConnected(alice));
    EXPECT_TRUE(Top()->IsNamed("GS_Garage"));
    mp->m_pComms = nullptr;
    mp->m_bLocalMode = false;
}

// While the host is in the garage too, a player's details that reach it
// after newer ones of the same player (a resent reliable packet) change
// nothing: the record keeps the newest sent.
TEST_F(GarageStateTest, TheServedRoomKeepsAPlayersNewestDetailsWhateverTheirOrder) {
    MpManager* mp = MpManager::GetInstance();
    struct Case {
        const char* what;
        // Car 10 + sequence tells the packets apart: number 5 carries car 15 and number 6 carries
        // car 16.
        std::vector<std::uint32_t> sequences;  // as they arrive; the details carry car 10 + sequence
        int car;
    };
    // Both orders must end with car 16. In the second one the older packet comes last, and taking
    // it over would put car 15 back.
    const Case cases[] = {
        {"in the order sent", {5, 6}, 16},
        {"overtaken", {6, 5}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::RecordingComms comms(mp);
        comms.BecomeServer(4);
        comms.m_state = Comms::kInGame;
        const int alice = comms.AddPeer(2, true, "alice");
        mp->m_bLocalMode = true;
        mp->m_pComms = &comms;
        EnterOn(5);
        kit.RunFrames(1, 33);
        for (const std::uint32_t sequence : c.sequences) {
            // The header starts as zeros, so for these small numbers setting the lowest byte of
            // the sequence is enough.
            std::vector<std::uint8_t> datagram(mp::kHeaderSize, 0);
            datagram[0] = 1;  // reliable, its number least significant byte first
            datagram[1] = static_cast<std::uint8_t>(sequence);
            datagram.push_back(mp::MP_MESSAGE_LOBBYNAMES);
            // Grows the message to its full length with zeros, which also ends the name; a shorter
            // one would be ignored for its size and prove nothing.
            datagram.resize(datagram.size() + mp::kNameSize + garageroom::kDetailsSize, 0);
            std::memcpy(datagram.data() + mp::kHeaderSize + 1, "alice", 5);
            datagram[mp::kHeaderSize + 1 + mp::kNameSize] = static_cast<std::uint8_t>(10 + sequence);
            comms.OnDataRecv(datagram.data(), static_cast<int>(datagram.size()), alice, nullptr);
            // A frame after each packet lets the garage handle the first before the second
            // arrives, so the order of arrival really matters.
            kit.RunFrames(1, 33);
        }
        EXPECT_EQ(comms.m_devices[static_cast<std::size_t>(alice)]->info[5], c.car);
        // The local transport goes out of scope at the end of the round, so the manager must no
        // longer point at it.
        mp->m_pComms = nullptr;
        GoTo(6, true);
    }
    mp->m_bLocalMode = false;
}

// For a joined player, only device 0 can end the room. A quit from another client must leave the
// connection as it is, while the server's quit disconnects.
TEST_F(GarageStateTest, AJoinedLocalRoomIsLeftOnlyWhenTheServerQuits) {
    MpManager* mp = MpManager::GetInstance();
    // Allocated on the heap because the disconnect takes the transport away from the manager; a
    // local object could not be handed over like that.
    auto* comms = new testsupport::RecordingComms(mp);
    comms->BecomeClient();
    comms->m_state = Comms::kInGame;
    const int server = comms->AddPeer(2, true, "server");
    const int other = comms->AddPeer(3, true, "other");
    // The first peer added has to get number 0, since that is the number the quit is checked
    // against.
    ASSERT_EQ(server, 0);
    mp->m_bLocalMode = true;
    mp->m_pComms = comms;
    EnterOn(5);
    testsupport::CommsLogCapture log;
    Receive(*comms, other, {mp::MP_MESSAGE_QUIT});
    kit.RunFrames(1, 33);
    EXPECT_EQ(mp->GetComms(), comms) << "another client cannot end the room";
    Receive(*comms, server, {mp::MP_MESSAGE_QUIT});
    kit.RunFrames(1, 33);
    EXPECT_EQ(mp->GetComms(), nullptr) << "the server's quit disconnects";
    EXPECT_EQ(log.Count("GS_LocalClientGameRoom: Received QUIT from 0"), 1);
    // Frees the transport only if the manager still holds it, which happens when the expected
    // disconnect did not take place. After the disconnect the pointer must not be used.
    if (mp->GetComms() == comms) mp->m_pComms = nullptr, delete comms;
    mp->m_bLocalMode = false;
}

// Online play: the lobby's room asks for a class of car, and the lobby
// hears of the car the player leaves with.
class RecordingLobby : public CLobbySkin {
public:
    // The lobby needs some constructor values, but the tests do not connect with them.
    RecordingLobby() : CLobbySkin(FriendNameList(), "lobby", "account", 1, 1) {}
    // Records the text and then lets the real lobby handle it. A null pointer is stored as an
    // empty string, since a std::string cannot be built from null.
    void SetUserParameter(const char* text) override {
        sent.emplace_back(text ? text : "");
        CLobbySkin::SetUserParameter(text);
    }
    std::vector<std::string> sent;
};

// Extends the garage fixture to online play: cars are unlocked through the progression record and
// not bought, and a lobby made by the test takes the place of the game's. TearDown puts these
// shared objects back for the tests that follow.
class GarageOnlineTest : public GarageStateTest {
protected:
    void SetUp() override {
        GarageStateTest::SetUp();
        // A failed assertion in the base SetUp returns from that function only, so this one has to
        // ask before it goes on with a scene or menus that may be missing.
        if (HasFatalFailure()) return;
        mp = MpManager::GetInstance();
        ASSERT_NE(mp, nullptr);
        ASSERT_NE(GetOnlineServices(), nullptr);
        savedLobby = GetOnlineServices()->m_lobbySkin;
        savedRecord = ProgressionUnlocks::GetRecord();
        // Makes the cars available online, so that only the room's class limits which ones are
        // shown.
        for (std::uint8_t& unlocked : ProgressionUnlocks::GetRecord().carUnlocked) unlocked = 1;
        SetWifi(true);
        mp->m_bOnlineMode = true;
    }
    void TearDown() override {
        // SetUp may have stopped before the manager was found, in which case there are no flags to
        // clear.
        if (mp) {
            mp->m_bOnlineMode = false;
            mp->m_bReturnToLobby = false;
        }
        // The services hold a bare pointer to the test's lobby, so the former one is put back
        // before the fixture frees its own.
        if (GetOnlineServices()) GetOnlineServices()->m_lobbySkin = savedLobby;
        ProgressionUnlocks::GetRecord() = savedRecord;
        g_invitation.state = 0;
        Reachability::sharedReachability().SetInterfaceLister({});
        GarageStateTest::TearDown();
    }
    // A lobby in a room this machine created or joined, its description
    // asking for the class (none: no room).
    RecordingLobby& Room(int mode, const char* description) {
        // Replaces the lobby of an earlier call. The reference returned is good until the next
        // call or the end of the test.
        lobby = std::make_unique<RecordingLobby>();
        lobby->JoinPredefinedLobby("", "", 4, {});
        if (description) {
            // The lobby must first be waiting for a create or a join, so that the matching reply
            // below gives it a current room with a description.
            lobby->SetLobbyState(mode == kRoomCreated ? kLobbyCreating : kLobbyJoining, kLobbyIdle);
            if (mode == kRoomCreated)
                lobby->OnMPCreateLobby(nullptr);
            else
                lobby->OnMPJoinLobby(nullptr);
            EXPECT_NE(lobby->GetCurrentRoom(), nullptr);
            if (lobby->GetCurrentRoom()) lobby->GetCurrentRoom()->gameParameter = description;
        }
        // Set in both cases, so a lobby without a description counts as in a room while having
        // none, which is the case the null description tests.
        lobby->SetLobbyState(kLobbyInRoom, kLobbyIdle);
        GetOnlineServices()->m_lobbySkin = lobby.get();
        return *lobby;
    }
    // The garage opened over the online lobby's page with that car chosen.
    void EnterOnline(int car) {
        // Online the garage takes its car from the race setup, so it is set there and not by
        // stepping the scene as EnterOn does.
        game().SetRaceSetupValue(0, car);
        while (!menus->GetStack().empty()) menus->PopPage();
        for (int id : {5, 32}) menus->ShowPage(id);
        GoTo(39);
        ASSERT_TRUE(Top()->IsNamed("GS_Garage")) << Top()->GetName();
    }
    // One frame with the key down and one with it up, each of 1 ms, so the press hardly moves the
    // delay counter.
    void Escape() {
        game().SetKeyState(1, keybits::kPause, 0);
        kit.RunFrames(1, 1);
        game().SetKeyState(0, keybits::kPause, 0);
        kit.RunFrames(1, 1);
    }

    MpManager* mp = nullptr;
    CLobbySkin* savedLobby = nullptr;
    ProgressionUnlocks savedRecord;
    std::unique_ptr<RecordingLobby> lobby;
};

// The fifth field of the room's description holds the class, and 3 or a missing field allows any
// car. Entering moves on to a fitting car, and both arrows skip the others.
TEST_F(GarageOnlineTest, OnlyCarsOfTheRoomsClassAreShown) {
    struct Case {
        const char* description;
        int enterOn, shown, afterNext, afterTwoBack;
    };
    // In the first case car 0 is of class 0, so the garage opens on 2. Next leads to 5, and two
    // steps back go to 2 and then round to 14.
    const Case cases[] = {
        {"0|4|1|0|2|0", 0, 2, 5, 14},  // class 2 only: cars 2, 5, 8, 11, 14
        {"0|4|1|0|2|0", 14, 14, 2, 11}, // round past the last car and back
        {"0|4|1|0|3|0", 7, 7, 8, 6},    // any class
        {"0|4|1|0", 4, 4, 5, 3},        // a description without a class: any
        {nullptr, 9, 9, 10, 8},         // no room: any
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.description ? c.description : "no room") << " from " << c.enterOn);
        Room(kRoomJoined, c.description);
        EnterOnline(c.enterOn);
        kit.RunFrames(1, 33);
        EXPECT_EQ(scene->GetSelectedCarIndex(), c.shown);
        Click(next);
        kit.RunFrames(1, 33);
        EXPECT_EQ(scene->GetSelectedCarIndex(), c.afterNext);
        // Two clicks back undo the one forward and go one car further, which crosses the start of
        // the list in the first case.
        Click(previous);
        Click(previous);
        kit.RunFrames(1, 33);
        EXPECT_EQ(scene->GetSelectedCarIndex(), c.afterTwoBack) << "the previous arrow keeps to the class";
        EXPECT_FALSE(buy.IsVisible()) << "nothing is bought online";
        game().ChangeScreen(6, true);
        kit.RunFrames(1, 33);
    }
}

// When the lobby closes, the garage shows a message and stops doing anything else. Escape after
// the delay leaves the lobby and clears what belonged to it, and the next screen depends on
// whether this player had created the room or joined it.
TEST_F(GarageOnlineTest, ALobbyThatClosesIsLeftAfterItsMessage) {
    Application& app = *Application::GetInstance();
    for (const int mode : {kRoomCreated, kRoomJoined}) {
        SCOPED_TRACE(mode);
        RecordingLobby& room = Room(mode, "0|4|1|0|3|0");
        // This and the invitation's state are set to values that leaving must clear, so the checks
        // at the end cannot pass by chance.
        mp->m_bReturnToLobby = true;
        EnterOnline(5);
        g_invitation.state = 2;
        room.SetLobbyState(3, kLobbyIdle);
        kit.RunFrames(1, 33);
        EXPECT_TRUE(Garage().m_onlineErrorShown);
        EXPECT_EQ(screens().m_messageBoxText->GetStringId(), 0x5004A);
        EXPECT_EQ(Page(), 38);
        // Nothing else runs while the message is up.
        Click(next);
        // The arrow is ignored while the message is up, so the scene still shows car 5.
        EXPECT_EQ(scene->GetSelectedCarIndex(), 5);
        // Escape leaves once 400 ms have passed.
        app.ResetElapsedCounter();
        Escape();
        // The requested screen is still the garage's own, so the early press asked for no change.
        EXPECT_EQ(Requested(), 39) << "too early";
        app.AddElapsed(500);
        Escape();
        EXPECT_EQ(Requested(), mode == kRoomCreated ? 9 : 19);
        EXPECT_EQ(room.GetLobbyState(), kLobbyLeaving);
        EXPECT_FALSE(mp->m_bReturnToLobby);
        EXPECT_EQ(g_invitation.state, 0);
        // Leaving restarts the counter, so the next screen does not take over a delay that has
        // already run out.
        EXPECT_LT(app.GetElapsedCounter(), 500u) << "the counter starts again";
        game().ChangeScreen(6, true);
        kit.RunFrames(1, 33);
    }
}

// Online, the fitted paint and the unlocked parts come from the progression record and not from
// the profile. The test picks an unlocked part and another paint, and checks that the part stays
// on the car and that the lobby hears of car and paint.
TEST_F(GarageOnlineTest, LeavingToTheOnlineLobbySendsTheCarAndThePaintPickedAndUnlockedPartsStayFitted) {
    RecordingLobby& room = Room(kRoomJoined, "0|4|1|0|3|0");
    ProgressionUnlocks::GetRecord().carGroups[7][garage::kPaintByte] = 4;
    // Paint 2 is picked later, which needs at least three paints on car 7, or the row would be
    // locked.
    ASSERT_GT(game().GetCarData()->GetCarValue(7, 16), 2);
    // The first category's option 1 unlocked by the points.
    ProgressionUnlocks::GetRecord().carGroups[7][garage::kOptionOwnedByte] = 1;
    EnterOnline(7);
    EXPECT_EQ(paints.GetSelectedIndex(), 4);
    Tap(modes, 1);
    Tap(customise, 0);
    Tap(options, 1);
    Click(back);
    ASSERT_NE(scene->GetCurrentCar(), nullptr);
    // Option 1 shows as variant 2, because the variants count from 1 for the stock part. Back
    // would have restored variant 1 had the option been only shown.
    EXPECT_EQ(scene->GetCurrentCar()->GetSetup()[RaceCar::kFrontKit], 2) << "the unlocked option stays fitted";
    Tap(customise, 3);
    ASSERT_TRUE(paints.IsVisible());
    Tap(paints, 2);
    // The first Back leaves the paints and the second the categories, so the garage is in its
    // selecting mode when the last one leaves it.
    Click(back);
    Click(back);
    while (!menus->GetStack().empty()) menus->PopPage();
    for (int id : {5, 32, 10}) menus->ShowPage(id);
    ASSERT_EQ(menus->GetPreviousPageId(), 32);
    Click(back);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 20);
    // The text is the car and the paint picked, divided by a bar. One entry in the list shows that
    // it was sent once, on leaving.
    EXPECT_EQ(room.sent, (std::vector<std::string>{"7|2"}));
}

// The garage page counts the player's cash offline and his online points
// online, beside the car's class and its three stat bars.
TEST_F(GarageOnlineTest, ThePageCountsCashOfflineAndPointsOnline) {
    // The class field is 3, which allows any car, so car 5 is kept in the online round as well.
    Room(kRoomJoined, "0|4|1|0|3|0");
    MenuPage* page = screens().m_garagePage;
    ASSERT_NE(page, nullptr);
    // Offline comes a second time after online, to show that entering sets the counters both ways.
    for (const bool online : {false, true, false}) {
        SCOPED_TRACE(online);
        mp->m_bOnlineMode = online;
        // Both counters start the wrong way round, and a bar and a background start hidden, so the
        // garage has to set each of them on entering.
        page->SetShowMoney(online);
        page->SetShowPoints(!online);
        screens().m_garageRatingBars[2][1]->SetVisible(false);
        screens().m_garageRatingBackB->SetVisible(false);
        if (online)
            EnterOnline(5);
        else
            EnterOn(5);
        EXPECT_EQ(page->GetShowMoney(), !online);
        EXPECT_EQ(page->GetShowPoints(), online);
        EXPECT_TRUE(screens().m_garageRatingBars[2][1]->IsVisible());
        EXPECT_TRUE(screens().m_garageRatingBackB->IsVisible());
        game().ChangeScreen(6, true);
        kit.RunFrames(1, 33);
    }
}

} // namespace
