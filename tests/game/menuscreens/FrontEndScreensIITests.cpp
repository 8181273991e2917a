// The front-end screens of the career, the garage, the key bindings, the
// sample pages, multiplayer, online play and the shop: what each shows
// when the menus are built and what it takes from the game at that time.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "menus/MenuToggle.h"
#include "ScreensTestSupport.h"
#include "data/CareerData.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSelector.h"
#include "menus/MenuSprite.h"
#include "menus/MenuStoryboard.h"
#include "menus/MenuText.h"
#include "zorvex/video/ITexture.h"
#include "menus/MenuTouchPad.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "states/KeyNames.h"
#include "menus/MenuToggle.h"

namespace {

// Builds the front-end menus in a running game and compares the finished pages, lists, labels and
// tables with expected values. A test first puts the career or profile it needs into the game,
// then calls Screens(), which loads the menu set and hands back the screen container whose widgets
// are read. That order matters, because the widgets take their contents from the game while they
// are built. Lists are turned into plain rows by LineRows so that whole lists compare in one step.
// The fixture puts the career and a changed profile back when a test ends.
class FrontEndScreensIITest : public screentest::ScreensTest {
protected:
    void SetUp() override {
        screentest::ScreensTest::SetUp();
        // Takes a copy of the career, so a test may clear and refill the game's own list through
        // the reference GetCareer() returns.
        savedCareer = kit.game().GetCareer();
    }
    void TearDown() override {
        // Both restores reach the game through kit, so they come before the base class's TearDown.
        kit.game().GetCareer() = savedCareer;
        // Null when the test did not call Profile(); the profile is then left as it is.
        if (savedProfile) Profile() = *savedProfile;
        screentest::ScreensTest::TearDown();
    }
    // Call this after the career and profile hold what the test wants shown. The null check is an
    // EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
    // that returns a reference.
    FrontEndMenuScreens& Screens() {
        LoadSet(false);
        FrontEndMenuScreens* screens = menus->GetScreenContainer();
        EXPECT_NE(screens, nullptr);
        return *screens;
    }
    // The profile, given back as it was when the test ends.
    PlayerProfile& Profile() {
        PlayerProfile& profile = kit.game().GetSaveManager()->GetProfile();
        // Only the first call copies. A later call finds the pointer set and keeps the first copy,
        // so changes made in between do not end up in what TearDown restores. Tests must change
        // the profile through this method, or nothing is saved.
        if (!savedProfile) savedProfile = std::make_unique<PlayerProfile>(profile);
        return profile;
    }
    CareerList savedCareer;
    std::unique_ptr<PlayerProfile> savedProfile;
};

// Gives the name the menus show for a key, looked up through its text id. A null text becomes an
// empty string, since building a std::string from a null pointer is undefined.
std::string KeyNameOf(int key) {
    const char* name = menuwidgets::Text(KeyCharToTextId(key));
    return name ? name : "";
}

// The first text line of every row of a list and whether it shows.
struct Row {
    int textId;
    std::string text;
    bool visible;
    // Compares id, text and visibility together, which lets EXPECT_EQ compare whole vectors of
    // rows.
    bool operator==(const Row&) const = default;
};

// gtest uses this to print rows when a comparison fails. Ids come out in hex, as the tests write
// them, so 0x70010 prints as 70010 and -1 as ffffffff. The stream goes back to decimal before the
// text and the flag.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{" << std::hex << row.textId << std::dec << ", \"" << row.text << "\", " << row.visible << "}";
}

std::vector<Row> LineRows(const MenuList& list, int line = 0) {
    std::vector<Row> rows;
    for (int i = 0; i < list.GetEntryCount(); ++i) {
        const auto* row = dynamic_cast<const MenuListRow*>(list.GetEntry(i));
        rows.push_back({row ? row->GetTextId(line) : -2, row ? row->GetTextString(line) : "",
                        list.GetEntry(i)->IsVisible()});
    }
    return rows;
}

// The career list takes a row's text id from the first event value; the other fields keep their
// defaults.
CareerEvent EventNamed(int textId) {
    CareerEvent event;
    event.eventValues[0] = textId;
    return event;
}

} // namespace

TEST_F(FrontEndScreensIITest, EveryScreenHasItsPageOnItsOverlay) {
    FrontEndMenuScreens& screens = Screens();
    // Overlays are numbered from 47 in build order; screen 31's is 31 and
    // screen 2's 91.
    std::vector<std::pair<int, int>> roots;
    // Counts up once per listed screen. Screen 1 gets 47, screen 3 gets 48 and screen 30 gets 75;
    // the last of the 44, screen 46, gets 90. Screen 38 stands before 37 on purpose, giving them
    // 81 and 82, so sorting this list would break the expected numbers.
    int next = 47;
    for (int screen : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                       27, 28, 29, 30, 32, 33, 34, 35, 36, 38, 37, 39, 40, 41, 42, 43, 44, 45, 46})
        roots.push_back({screen, next++});
    roots.push_back({2, 91});
    roots.push_back({31, 31});
    // The table holds 46 different screens, 44 from the loop and two added by hand, so an equal
    // count means that no page goes unchecked.
    ASSERT_EQ(menus->GetPages().size(), 46u);
    for (const auto& [screen, root] : roots) {
        SCOPED_TRACE(screen);
        const MenuPage* page = menus->FindPage(screen);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetOverlayId(), root);
        EXPECT_NE(menus->FindOverlay(root), nullptr);
    }
    struct Settings {
        const MenuPage* page;
        int background;
        bool banner, money, points;
    };
    const Settings settings[] = {
        {screens.m_careerPage, 2, false, false, false},     {screens.m_garagePage, 0, false, false, false},
        {screens.m_keysPage, 1, false, false, false},       {screens.m_mpMainPage, 1, true, true, false},
        {screens.m_onlineMainPage, 1, true, false, true},   {screens.m_raceConditionsPage, 1, false, false, true},
        {screens.m_joinWaitPage, 0, true, true, false},     {screens.m_startWaitPage, 0, true, false, true},
        {screens.m_shopConfirmPage, 3, false, false, false}, {screens.m_backOnlyPage, 0, false, false, false},
    };
    for (const Settings& s : settings) {
        // Must come before the trace line, which already reads the page's id.
        ASSERT_NE(s.page, nullptr);
        SCOPED_TRACE(s.page->GetId());
        EXPECT_EQ(s.page->GetBackgroundMode(), s.background);
        EXPECT_EQ(s.page->GetShowBanner(), s.banner);
        EXPECT_EQ(s.page->GetShowMoney(), s.money);
        EXPECT_EQ(s.page->GetShowPoints(), s.points);
    }
    // The story and bonus pages start and stop their music.
    EXPECT_EQ(screens.m_storyPage->GetEnterMusic(), 587);
    EXPECT_EQ(screens.m_storyPage->GetLeaveMusic(), 575);
    // Both pages leave with 575 but enter with different ids, 587 and 576. The garage page below
    // has -1 as its enter value.
    EXPECT_EQ(screens.m_bonusPage->GetEnterMusic(), 576);
    EXPECT_EQ(screens.m_bonusPage->GetLeaveMusic(), 575);
    EXPECT_EQ(screens.m_garagePage->GetEnterMusic(), -1);
}

TEST_F(FrontEndScreensIITest, KeyboardRowsNameTheProfilesKeys) {
    // The bindings are set before Screens() because the button labels are composed during the
    // build.
    PlayerProfile& profile = Profile();
    profile.SetKeyBinding(2, 'A');
    profile.SetKeyBinding(14, 37);
    profile.SetKeyBinding(12, 'Q');
    FrontEndMenuScreens& screens = Screens();
    // Preconditions for the checks below: if the names were empty or equal, a label showing the
    // wrong key could still match.
    ASSERT_FALSE(KeyNameOf('A').empty());
    ASSERT_NE(KeyNameOf('A'), KeyNameOf(37));
    const auto label = [&](int row) { return std::string(screens.m_keysBindingButtons[row]->GetDisplayText()); };
    // Row 0 joins two bindings with a slash: binding 2, set to 'A', comes first and binding 14,
    // set to 37, second.
    EXPECT_EQ(label(0), KeyNameOf('A') + "/" + KeyNameOf(37));
    // These six rows name a single key, so their labels hold no slash.
    for (int row = 4; row <= 9; ++row) EXPECT_EQ(label(row).find('/'), std::string::npos) << row;
    // Rows 2 and 10 share their second key.
    for (int row : {2, 10}) EXPECT_EQ(label(row).substr(label(row).find('/')), "/" + KeyNameOf('Q')) << row;
    // The state rewrites the labels from the profile as it is then.
    profile.SetKeyBinding(12, 'W');
    // KeyBindingLabel is called directly, without building the screens again, and must already
    // show 'W' for binding 12. Only the part from the slash on is compared, as the first key
    // differs by row. A label with no slash would make substr throw, which also fails the test.
    for (int row : {2, 10}) {
        const std::string now = FrontEndMenuScreens::KeyBindingLabel(row);
        EXPECT_EQ(now.substr(now.find('/')), "/" + KeyNameOf('W')) << row;
    }
    for (const MenuButton* button : screens.m_keysBindingButtons) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(button->GetUnderlayFrames()[i], 397);
            EXPECT_EQ(button->GetPressedUnderlayFrames()[i], 397);
        }
        EXPECT_EQ(button->GetParent(), screens.m_keysRoot);
    }
    // Spot checks one row's label and another row's picture. The keyboard's row 4 has text
    // 0x40179, while row 4 of the gamepad page has 0x40173 + 4 = 0x40177, so the two pages' rows
    // do not line up.
    EXPECT_EQ(screens.m_keysActionLabels[4]->GetStringId(), 0x40179);
    EXPECT_EQ(screens.m_keysRowImages[6]->GetFrame(), 306);
    EXPECT_EQ(screens.m_keysRoot->GetChildren().back(), screens.m_keysBack);
}

TEST_F(FrontEndScreensIITest, GamepadRowsPictureTheProfilesButtons) {
    PlayerProfile& profile = Profile();
    // Binding b holds input b + 3, so every row pictures another input.
    for (int binding = 0; binding < FrontEndMenuScreens::kPadRows; ++binding)
        profile.SetGamepadBinding(binding, binding + 3);
    FrontEndMenuScreens& screens = Screens();
    // Rows are not in binding order. Row 0 shows binding 2, which holds input 2 + 3 = 5; row 9
    // shows binding 11 with input 14, and row 10 shows binding 9 with input 12.
    const int bindingOfRow[FrontEndMenuScreens::kPadRows] = {2, 3, 0, 1, 4, 5, 6, 7, 8, 11, 9, 10, 12, 13};
    for (int row = 0; row < FrontEndMenuScreens::kPadRows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(screens.m_padBindingIcons[row]->GetFrame(), GamepadInputToIconFrame(bindingOfRow[row] + 3));
        EXPECT_EQ(screens.m_padActionLabels[row]->GetStringId(), 0x40173 + row);
        EXPECT_EQ(screens.m_padBindingButtons[row]->GetParent(), screens.m_padRoot);
    }
    // Guards the loop above: if these two rows had the same icon, a swap between them would go
    // unnoticed.
    EXPECT_NE(screens.m_padBindingIcons[9]->GetFrame(), screens.m_padBindingIcons[10]->GetFrame());
    // Four widgets for each row and three for the page itself; fourteen rows make 4 * 14 + 3 = 59.
    EXPECT_EQ(screens.m_padRoot->GetChildren().size(), 4u * FrontEndMenuScreens::kPadRows + 3u);
}

TEST_F(FrontEndScreensIITest, CareerListHoldsTheGamesEventsInOrder) {
    struct Case {
        std::vector<int> names;
    };
    // The three ids are deliberately out of numeric order, so a list that sorted its events would
    // fail. The second case is a career without events.
    for (const Case& c : {Case{{0x70010, 0x70003, 0x70021}}, Case{{}}}) {
        SCOPED_TRACE(c.names.size());
        CareerList& career = kit.game().GetCareer();
        career.clear();
        for (int name : c.names) career.push_back(EventNamed(name));
        // Each case needs a fresh manager, because the list is filled when the menus are built.
        // The fixture's pointer is replaced before Screens() reads it.
        menus = kit.game().CreateMenuManager();
        FrontEndMenuScreens& screens = Screens();
        ASSERT_NE(screens.m_careerEvents, nullptr);
        std::vector<Row> expected;
        for (int name : c.names) expected.push_back({name, "", true});
        EXPECT_EQ(LineRows(*screens.m_careerEvents), expected);
        // An empty list has no selection, -1; otherwise the first event is selected.
        EXPECT_EQ(screens.m_careerEvents->GetSelectedIndex(), c.names.empty() ? -1 : 0);
    }
}

TEST_F(FrontEndScreensIITest, CareerPagesBuildTheirWidgetsInTheirTablesOrder) {
    // The decoration of the right column comes after the list on both
    // pages; the order is also the order of the widgets' ids.
    FrontEndMenuScreens& screens = Screens();
    // Recognises the decoration by its type and its frame, 30, as no member of the container is
    // used for it here. Any other kind of widget fails the cast and gives false.
    const auto decoration = [](const MenuItem* item) {
        const auto* picture = dynamic_cast<const MenuPicture*>(item);
        return picture && picture->GetFrame() == 30;
    };
    const std::vector<MenuItem*>& career = screens.m_careerRoot->GetChildren();
    // Stops the test on a wrong count, so the indexing below stays within the list.
    ASSERT_EQ(career.size(), 8u);
    EXPECT_EQ(career[0], screens.m_careerDescription);
    EXPECT_EQ(career[1], screens.m_careerEvents);
    EXPECT_TRUE(decoration(career[2]));
    EXPECT_EQ(career[3], screens.m_careerTitle);
    EXPECT_EQ(career[7], screens.m_careerNext);
    // Ties ids to build order: the title is child 3 and the description child 0, so their ids
    // differ by 3.
    EXPECT_EQ(screens.m_careerTitle->GetId(), screens.m_careerDescription->GetId() + 3);
    const std::vector<MenuItem*>& event = screens.m_eventRoot->GetChildren();
    ASSERT_EQ(event.size(), 13u);
    EXPECT_EQ(event[3], screens.m_eventRaces);
    EXPECT_TRUE(decoration(event[4]));
    EXPECT_EQ(event[5], screens.m_eventTitle);
}

TEST_F(FrontEndScreensIITest, EventStoryAndBonusPagesStartEmptyAndHidden) {
    FrontEndMenuScreens& screens = Screens();
    // The event's four races wait for their names and stars.
    ASSERT_NE(screens.m_eventRaces, nullptr);
    // A row that waits for its text has id -1 and an empty string, yet is visible. Both text lines
    // of all four rows must look like that.
    EXPECT_EQ(LineRows(*screens.m_eventRaces), std::vector<Row>(4, Row{-1, "", true}));
    EXPECT_EQ(LineRows(*screens.m_eventRaces, 1), std::vector<Row>(4, Row{-1, "", true}));
    // Every bonus by name, its count empty; none picked.
    ASSERT_NE(screens.m_bonusList, nullptr);
    const std::vector<Row> bonuses = LineRows(*screens.m_bonusList);
    ASSERT_EQ(bonuses.size(), 11u);
    EXPECT_EQ(bonuses[0].textId, 0x400F2);
    // The text ids have a gap. Rows 0 to 7 run from 0x400F2 to 0x400F9, 0x400FA is skipped, and
    // rows 8 to 10 run from 0x400FB to 0x400FD.
    EXPECT_EQ(bonuses[7].textId, 0x400F9);
    EXPECT_EQ(bonuses[8].textId, 0x400FB);
    EXPECT_EQ(bonuses[10].textId, 0x400FD);
    EXPECT_EQ(LineRows(*screens.m_bonusList, 1), std::vector<Row>(11, Row{-1, "", true}));
    // The page's own pick and the list's selected index are separate: nothing is picked although
    // the list stands on row 0.
    EXPECT_EQ(screens.m_bonusSelection, -1);
    EXPECT_EQ(screens.m_bonusList->GetSelectedIndex(), 0);
    // The storyboard shows nothing until a chapter is set up.
    ASSERT_NE(screens.m_storyboard, nullptr);
    EXPECT_EQ(screens.m_storyboard->GetStoryboardIndex(), -1);
    EXPECT_TRUE(screens.m_storyboard->GetEvents().empty());
    EXPECT_TRUE(screens.m_storyboard->GetBubbles().empty());
    EXPECT_EQ(screens.m_storyboard->GetParent(), screens.m_storyRoot);
    // The element type is spelled out because the controls have different classes, from which a
    // braced list could not deduce a common pointer type.
    for (const MenuItem* hidden : std::initializer_list<const MenuItem*>{
             screens.m_careerNext, screens.m_eventStart, screens.m_bonusNext, screens.m_bonusScrollNext,
             screens.m_bonusNote, screens.m_bonusImageB})
        EXPECT_FALSE(hidden->IsVisible());
    EXPECT_TRUE(screens.m_bonusImageA->IsVisible());
    EXPECT_EQ(screens.m_careerBack->GetTargetScreen(), -1);
    EXPECT_EQ(screens.m_eventBack->GetTargetScreen(), 0) << "the state takes this one back";
}

TEST_F(FrontEndScreensIITest, GarageShowsOnlyItsCategoriesAtFirst) {
    FrontEndMenuScreens& screens = Screens();
    const MenuList* lists[] = {screens.m_garageCategories, screens.m_garageShopA, screens.m_garageOptions,
                               screens.m_garageShopB, screens.m_garageColours};
    const int counts[] = {2, 4, 4, 3, 10};
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(lists[i], nullptr);
        EXPECT_EQ(lists[i]->GetEntryCount(), counts[i]) << i;
        // Only the categories, at index 0, are visible; the other four lists are already filled
        // but hidden.
        EXPECT_EQ(lists[i]->IsVisible(), i == 0) << i;
    }
    // The offers' prices are placeholders; the first offer of each has none.
    for (const MenuList* shop : {screens.m_garageShopA, screens.m_garageShopB}) {
        const std::vector<Row> prices = LineRows(*shop, 1);
        EXPECT_EQ(prices.front().text, "");
        for (std::size_t i = 1; i < prices.size(); ++i) EXPECT_EQ(prices[i].text, "80,000") << i;
    }
    // Colour entries from green/blue 246 and red 0 up to 255 and 22:
    // (alpha, red, green, blue).
    using Argb = std::array<unsigned, 4>;
    // Unpacks a colour into its four channels, so that a failed comparison prints each one.
    const auto argb = [](const zorvex::video::SColor& c) {
        return Argb{c.getAlpha(), c.getRed(), c.getGreen(), c.getBlue()};
    };
    struct Colours {
        int entry;
        Argb a, b;
    };
    // Green or blue is 246 plus the entry, and red is 22 * entry / 9 as a whole number. Entry 3
    // gives 246 + 3 = 249 and 66 / 9 = 7. Colour A carries the high channel in green and colour B
    // in blue.
    for (const Colours& c : {Colours{0, {255, 0, 246, 0}, {255, 0, 0, 246}}, Colours{9, {255, 22, 255, 0}, {255, 22, 0, 255}},
                             Colours{1, {255, 2, 247, 0}, {255, 2, 0, 247}}, Colours{3, {255, 7, 249, 0}, {255, 7, 0, 249}}}) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(argb(FrontEndMenuScreens::GarageColourA(c.entry)), c.a);
        EXPECT_EQ(argb(FrontEndMenuScreens::GarageColourB(c.entry)), c.b);
        const auto* row = dynamic_cast<const MenuListRow*>(screens.m_garageColours->GetEntry(c.entry));
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->GetLayers().size(), 2u);
        // The row must use the same two colours the functions return, A on layer 0 with frame 61
        // and B on layer 1 with frame 60.
        EXPECT_EQ(row->GetLayers()[0].frame, 61);
        EXPECT_EQ(argb(row->GetLayers()[0].colour), c.a);
        EXPECT_EQ(row->GetLayers()[1].frame, 60);
        EXPECT_EQ(argb(row->GetLayers()[1].colour), c.b);
    }
    for (const MenuItem* hidden : std::initializer_list<const MenuItem*>{
             screens.m_garageBuy, screens.m_garageActionB, screens.m_garageIcon, screens.m_garageIconText,
             screens.m_garageScrollPrev, screens.m_garageScrollNext, screens.m_garageMessageImage,
             screens.m_garageMessageText, screens.m_garageMessageBack, screens.m_garageMessageOk})
        EXPECT_FALSE(hidden->IsVisible());
    EXPECT_TRUE(screens.m_garageStart->IsVisible());
    // The drag area runs from module 7's top-left to module 8's
    // bottom-right corner of frame 56.
    ASSERT_NE(screens.m_garageDragArea, nullptr);
    const auto& area = screens.m_garageDragArea->GetTouchRect();
    EXPECT_EQ(area.UpperLeftCorner.X, screentest::ModuleX(7));
    // ModuleX(8) is the module's left side, so the box width is added to reach its right side.
    EXPECT_EQ(area.LowerRightCorner.X, screentest::ModuleX(8) + testsupport::kLayoutBox);
    EXPECT_TRUE(screens.m_garageDragArea->CapturesTouch());
    EXPECT_EQ(screens.m_garageRatingBars[2][1]->GetFrame(), 202);
}

TEST_F(FrontEndScreensIITest, SamplePageShowsOneRowAndTheBackPageGoesBackByItself) {
    FrontEndMenuScreens& screens = Screens();
    ASSERT_NE(screens.m_sampleRoot, nullptr);
    ASSERT_EQ(screens.m_sampleRoot->GetChildren().size(), 1u);
    const auto* list = dynamic_cast<const MenuList*>(screens.m_sampleRoot->GetChildren().front());
    ASSERT_NE(list, nullptr);
    const std::vector<Row> rows = LineRows(*list);
    ASSERT_EQ(rows.size(), 30u);
    // Every row has literal text instead of a text id, and row 15 alone is visible. The selected
    // index is still 0, so the selection does not follow the visible row.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(rows[i], (Row{-1, "ab$c$ " + std::to_string(i), i == 15})) << i;
    EXPECT_EQ(list->GetVisibleEntryCount(), 1);
    EXPECT_EQ(list->GetSelectedIndex(), 0);
    ASSERT_NE(screens.m_backOnlyBack, nullptr);
    EXPECT_EQ(screens.m_backOnlyBack->GetTargetScreen(), -1);
    EXPECT_EQ(screens.m_backOnlyRoot->GetChildren().size(), 1u);
}

TEST_F(FrontEndScreensIITest, MultiplayerPagesAsTheirStatesFindThem) {
    FrontEndMenuScreens& screens = Screens();
    // The entry page's third button is kept without a layout.
    ASSERT_NE(screens.m_mpMainThird, nullptr);
    // Its parent is the page and not the overlay, which is why the overlay's child count further
    // down is three without it.
    EXPECT_EQ(screens.m_mpMainThird->GetParent(), screens.m_mpMainPage);
    ASSERT_NE(screens.m_mpMainThird->GetVisual(), nullptr);
    EXPECT_EQ(screens.m_mpMainThird->GetVisual()->GetElementRect().getWidth(), 0);
    // The contrast to the zero width above: a button that was given a layout has a real width.
    EXPECT_GT(screens.m_mpMainOnline->GetVisual()->GetElementRect().getWidth(), 0);
    // Tables keep their widths doubled.
    struct Table {
        const MenuSelector* table;
        std::vector<int> widths, alignments, headers;
    };
    // Widths are the stored, doubled values, so 260 stands for a column given as 130. The two race
    // tables differ only in their first two columns, 260 + 236 against 280 + 216, and both add up
    // to 496. A header of -1 marks a column without a header text.
    const Table tables[] = {
        {screens.m_localJoinTable, {260, 236, 136, 56, 170}, {1, 1, 1, 0, 2}, {0x400E7, 0x400E8, 0x400E9, 0x400EA, 0x400EB}},
        {screens.m_raceSearchTable, {280, 216, 136, 56, 170}, {1, 1, 1, 0, 2}, {0x400E7, 0x400E8, 0x400E9, 0x400EA, 0x400EB}},
        {screens.m_leaderboardTable, {90, 60, 290, 100, 222}, {1, 1, 1, 1, 1}, {-1, -1, 0x400E7, -1, 0x10043}},
        {screens.m_lobbyPlayers, {340, 310, 196}, {1, 1, 1}, {0x400EC, 0x400ED, 0x400EE}},
        {screens.m_friendsTable, {140, 400, 306}, {1, 1, 1}, {-1, 0x400EC, 0x500A4}},
    };
    for (const Table& t : tables) {
        ASSERT_NE(t.table, nullptr);
        // The column count is settled first, since the loop uses it to index the expected vectors.
        ASSERT_EQ(t.table->GetColumnCount(), static_cast<int>(t.widths.size()));
        for (int c = 0; c < t.table->GetColumnCount(); ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(t.table->GetColumn(c)->width, t.widths[c]);
            EXPECT_EQ(t.table->GetColumn(c)->alignment, t.alignments[c]);
            EXPECT_EQ(t.table->GetColumn(c)->headerTextId, t.headers[c]);
        }
    }
    // The message box's title pictures lie on its own overlay, like every
    // other page's: two pictures, the back control and the text.
    for (MenuOverlay* root : {screens.m_messageBoxRoot, screens.m_loginPanelRoot, screens.m_inviteSentRoot}) {
        ASSERT_EQ(root->GetChildren().size(), 4u);
        EXPECT_NE(dynamic_cast<const MenuPicture*>(root->GetChildren()[0]), nullptr);
        EXPECT_NE(dynamic_cast<const MenuPicture*>(root->GetChildren()[1]), nullptr);
    }
    EXPECT_EQ(screens.m_mpMainRoot->GetChildren().size(), 3u);
    EXPECT_EQ(screens.m_joinWaitRoot->GetChildren().size(), 3u) << "no back control";
    // Only screen 40 moves on by itself.
    EXPECT_EQ(screens.m_hostJoinJoin->GetTargetScreen(), 43);
    EXPECT_EQ(screens.m_hostJoinBack->GetTargetScreen(), -1);
    EXPECT_EQ(screens.m_localWifiJoin->GetTargetScreen(), 0);
    // Small underlays, the label kept in place while pressed.
    EXPECT_EQ(screens.m_gameRoomStart->GetUnderlayFrames()[2], 295);
    EXPECT_EQ(screens.m_gameRoomStart->GetPressedUnderlayFrames()[2], 297);
    EXPECT_EQ(screens.m_gameRoomStart->GetPressedOffsetY(), 0);
    EXPECT_EQ(screens.m_lobbyKick->GetUnderlayFrames()[2], 379);
    EXPECT_EQ(screens.m_lobbyKick->GetPressedUnderlayFrames()[2], 388);
}

TEST_F(FrontEndScreensIITest, CyclersStartOnTheirItemsWithTheirIcons) {
    FrontEndMenuScreens& screens = Screens();
    struct Cycler {
        const MenuSprite* sprite;
        int count, current, currentText, icon;
    };
    // The two race condition cyclers start on their last item, 4 of 0 to 4 and 3 of 0 to 3, and
    // the create game ones on their first. An icon of -1 means the cycler has none.
    const Cycler cyclers[] = {
        {screens.m_raceConditionsChoiceA, 5, 4, 0x50095, 242}, {screens.m_raceConditionsChoiceB, 4, 3, 0x50091, 211},
        {screens.m_createGameChoiceA, 4, 0, 0x50081, 204},     {screens.m_createGameChoiceB, 9, 0, 0x50085, -1},
        {screens.m_createGameChoiceC, 4, 0, 0x5008E, 208},
    };
    for (const Cycler& c : cyclers) {
        ASSERT_NE(c.sprite, nullptr);
        SCOPED_TRACE(c.currentText);
        EXPECT_EQ(c.sprite->GetStringIdCount(), c.count);
        EXPECT_EQ(c.sprite->GetListIndex(), c.current);
        EXPECT_EQ(c.sprite->GetStringIdAt(c.sprite->GetListIndex()), c.currentText);
        // Expects an empty icon list for -1 and exactly one icon otherwise; as an ASSERT it also
        // protects the access to the first icon below.
        ASSERT_EQ(c.sprite->GetIcons().size(), c.icon < 0 ? 0u : 1u);
        if (c.icon >= 0) {
            EXPECT_EQ(c.sprite->GetIcons()[0].frame, c.icon);
            EXPECT_EQ(c.sprite->GetIcons()[0].colour.color, zorvex::video::SColor(255, 255, 255, 255).color);
        }
    }
    EXPECT_TRUE(screens.m_createGameToggleA->IsOn());
    EXPECT_FALSE(screens.m_createGameToggleB->IsOn());
    EXPECT_FALSE(screens.m_onlineLoginRemember->IsOn());
}

TEST_F(FrontEndScreensIITest, ControlsTheStatesShowLaterAreBuiltHidden) {
    FrontEndMenuScreens& screens = Screens();
    for (const MenuItem* hidden : std::initializer_list<const MenuItem*>{
             screens.m_leaderboardPrev, screens.m_leaderboardNext, screens.m_leaderboardView, screens.m_friendsInvite,
             screens.m_lobbyKick})
        EXPECT_FALSE(hidden->IsVisible());
    // The counterpart to the hidden controls: these must be visible as soon as the menus are
    // built.
    for (const MenuItem* shown : std::initializer_list<const MenuItem*>{
             screens.m_leaderboardTable, screens.m_leaderboardTitle, screens.m_leaderboardBack, screens.m_raceSearchJoin,
             screens.m_lobbyStart, screens.m_shopBuyInfoA, screens.m_shopBuyInfoB, screens.m_shopBuyInfoC,
             screens.m_shopBuyInfoD, screens.m_shopConfirmOk})
        EXPECT_TRUE(shown->IsVisible());
    // Messages as built; the purchase confirmation waits for its offer.
    EXPECT_EQ(screens.m_inviteSentText->GetStringId(), 0x50038);
    EXPECT_EQ(screens.m_messageBoxText->GetStringId(), 0x5003D);
    for (const MenuScrollText* waiting : {screens.m_serverWaitText, screens.m_startWaitText, screens.m_joinWaitText})
        EXPECT_EQ(waiting->GetStringId(), 0x50008);
    // No text id yet, unlike the info text, which already has its message.
    EXPECT_EQ(screens.m_shopConfirmText->GetStringId(), -1);
    EXPECT_EQ(screens.m_shopInfoText->GetStringId(), 0x40157);
    // The purchase page's action waits for its label; its list is tapped,
    // not dragged.
    EXPECT_EQ(screens.m_shopBuyAction->GetStringId(), -1);
    EXPECT_EQ(screens.m_shopBuyAction->GetClickSound(), -1);
    // Dragging is off, while highlighting on touch, checked below, is on.
    EXPECT_FALSE(screens.m_shopBuyList->GetDragScroll());
    EXPECT_EQ(screens.m_shopBuyList->GetAlignment(), 0);
    EXPECT_TRUE(screens.m_shopBuyList->GetHighlightOnTouch());
}
