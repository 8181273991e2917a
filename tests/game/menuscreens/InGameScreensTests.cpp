// The in-game screens: the set's pages and overlays, the pause menu in and
// out of a multiplayer game, the volumes and key names shown at build time
// and the four flat-mode anchors.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Network/MpManager.h"
#include "ScreensTestSupport.h"
#include "states/KeyNames.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuModel.h"
#include "menus/MenuSelector.h"
#include "menus/MenuSlider.h"
#include "menus/MenuStoryboard.h"
#include "menus/MenuWidgetSupport.h"
#include "menuscreens/InGameMenuScreens.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"

namespace {

// Builds the in-game menu set and checks its pages, pause menu, volume sliders and key names. The
// pause menu's buttons depend on whether a multiplayer game runs and whether the performance
// overlay is on, and both are read while the set is built. Tests therefore set that state first,
// then call Screens(), and compare the widgets with it. Button positions are checked as ratios to
// the resume button, which makes them independent of the screen size.
class InGameScreensTest : public screentest::ScreensTest {
protected:
    // Loads the in-game set into the current `menus`; whatever the screens should show has to be
    // arranged before this call.
    InGameMenuScreens& Screens() {
        LoadSet(true);
        InGameMenuScreens* screens = menus->GetInGameScreens();
        EXPECT_NE(screens, nullptr);
        return *screens;
    }
};

// A multiplayer game for the length of a scope: the manager's transport is
// set to a marker it never calls through while the menus are built.
class MultiplayerGame {
public:
    MultiplayerGame() : m_mp(MpManager::GetInstance()) {
        // The object's own address is simply a pointer that is not null; it is no Comms object and
        // must not be used as one.
        if (m_mp) m_mp->m_pComms = reinterpret_cast<Comms*>(this);
    }
    ~MultiplayerGame() {
        // Ends the game by storing null, not an earlier value, so two of these scopes must not be
        // nested.
        if (m_mp) m_mp->m_pComms = nullptr;
    }
    // The destructor of a copy would end the game while the first object is still in scope.
    MultiplayerGame(const MultiplayerGame&) = delete;
    MultiplayerGame& operator=(const MultiplayerGame&) = delete;

private:
    MpManager* m_mp;
};

// Takes pages and overlays alike. The set drops order and duplicates, so tests compare which ids
// exist, not how often or in which order.
std::set<int> Ids(const auto& containers) {
    std::set<int> ids;
    for (const auto* container : containers) ids.insert(container->GetId());
    return ids;
}

// Gives the position of `a` in units of `b`. With the resume button at module 1 as `b`, the result
// is the module number of `a`.
float BoxRatio(const MenuText* a, const MenuText* b) {
    return static_cast<float>(a->GetBoxX()) / static_cast<float>(b->GetBoxX());
}

} // namespace

TEST_F(InGameScreensTest, SetRegistersThirteenPagesOnTheirOverlaysAndStartsOnThePauseMenu) {
    InGameMenuScreens& screens = Screens();
    std::set<int> pages, overlays;
    // Page n lies on overlay n + 13, so pages 1 to 13 use overlays 14 to 26 and the two ranges do
    // not overlap.
    for (int id = 1; id <= 13; ++id) {
        pages.insert(id);
        overlays.insert(id + 13);
    }
    EXPECT_EQ(Ids(menus->GetPages()), pages);
    EXPECT_EQ(Ids(menus->GetOverlays()), overlays);
    int startPages = 0;
    for (const MenuPage* page : menus->GetPages()) {
        EXPECT_EQ(page->GetOverlayId(), page->GetId() + 13) << "page " << page->GetId();
        EXPECT_EQ(page->GetAnchorName(), "slot0");
        startPages += page->IsStartPage() ? 1 : 0;
    }
    EXPECT_EQ(startPages, 1);
    ASSERT_NE(screens.m_pausePage, nullptr);
    EXPECT_TRUE(screens.m_pausePage->IsStartPage());
    EXPECT_EQ(screens.m_debriefNextPage, menus->FindPage(13));
    ASSERT_NE(screens.m_outroStoryboard, nullptr);
    EXPECT_EQ(screens.m_outroStoryboard->GetParent(), screens.m_outroRoot);
    ASSERT_NE(screens.m_mpResultsTable, nullptr);
    EXPECT_EQ(screens.m_mpResultsTable->GetParent(), screens.m_mpResultsPage);
    EXPECT_FALSE(screens.m_mpResultsTable->IsScrollable());
    ASSERT_EQ(screens.m_mpResultsTable->GetColumnCount(), 3);
    // Header text id and half the column width: the 65 of the first column stands for a width of
    // 130.
    const int headers[][2] = {{0x500A8, 65}, {0x500A9, 200}, {0x500AA, 160}};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(screens.m_mpResultsTable->GetColumn(c)->headerTextId, headers[c][0]);
        EXPECT_EQ(screens.m_mpResultsTable->GetColumn(c)->width, 2 * headers[c][1]);
    }

    // Flat mode: four default anchors named "slot0".
    ASSERT_EQ(menus->GetAnchors().size(), 4u);
    for (const MenuModel* anchor : menus->GetAnchors()) {
        EXPECT_EQ(anchor->GetName(), "slot0");
        EXPECT_EQ(anchor->GetMoveTime(), 200);
    }

    // Outside a multiplayer game: five buttons, the last at module 5.
    ASSERT_NE(screens.m_pauseExit, nullptr);
    EXPECT_EQ(screens.m_pausePage->GetChildren().size(), 5u);
    EXPECT_EQ(screens.m_pauseMultiplayerInfo, nullptr);
    EXPECT_EQ(screens.m_pauseExtra, nullptr);
    EXPECT_NEAR(BoxRatio(screens.m_pauseExit, screens.m_pauseResume), 5.0f, 0.05f);
    EXPECT_EQ(screens.m_pauseResume->GetClickSound(), -1);
    EXPECT_EQ(screens.m_pauseExit->GetStringId(), 0x10007);
}

TEST_F(InGameScreensTest, MultiplayerPauseMenuMovesExitAndHidesTheInformation) {
    menus = kit.game().CreateMenuManager();
    // Has to exist before Screens() builds the pause menu, and it lasts to the end of the test.
    MultiplayerGame multiplayer;
    InGameMenuScreens& screens = Screens();
    ASSERT_NE(screens.m_pauseMultiplayerInfo, nullptr);
    EXPECT_FALSE(screens.m_pauseMultiplayerInfo->IsVisible());
    EXPECT_FALSE(screens.m_pauseMultiplayerInfo->IsEnabled());
    // Exit moves from module 5 to 11, and the information button takes over module 5.
    EXPECT_NEAR(BoxRatio(screens.m_pauseExit, screens.m_pauseResume), 11.0f, 0.05f);
    EXPECT_NEAR(BoxRatio(screens.m_pauseMultiplayerInfo, screens.m_pauseResume), 5.0f, 0.05f);
    EXPECT_EQ(screens.m_pauseExtra, nullptr) << "built with the performance overlay off";
    // The usual five buttons plus the information button, which counts as a child although it is
    // hidden.
    EXPECT_EQ(screens.m_pausePage->GetChildren().size(), 6u);
}

TEST_F(InGameScreensTest, MultiplayerPauseMenuWithThePerformanceOverlayOnHasTheExtraButton) {
    kit.game().SetPerformanceOverlay(true);
    menus = kit.game().CreateMenuManager();
    MultiplayerGame multiplayer;
    InGameMenuScreens& screens = Screens();
    // Switched off before the first ASSERT, which could leave the test early with the overlay
    // still on. The button was already decided during the build.
    kit.game().SetPerformanceOverlay(false);
    ASSERT_NE(screens.m_pauseExtra, nullptr);
    EXPECT_EQ(screens.m_pauseExtra->GetStringId(), 0x10067);
    EXPECT_EQ(screens.m_pauseExtra->GetClickSound(), 347);
    EXPECT_EQ(screens.m_pauseExtra->GetParent(), screens.m_pausePage);
    // The extra button follows the information button at module 5 and brings the page to seven
    // children.
    EXPECT_NEAR(BoxRatio(screens.m_pauseExtra, screens.m_pauseResume), 6.0f, 0.05f);
    EXPECT_EQ(screens.m_pausePage->GetChildren().size(), 7u);
}

TEST_F(InGameScreensTest, SinglePlayerPauseMenuHasNoExtraButtonWhateverTheOverlay) {
    // The overlay alone must not add the button; it takes a multiplayer game as well.
    kit.game().SetPerformanceOverlay(true);
    InGameMenuScreens& screens = Screens();
    kit.game().SetPerformanceOverlay(false);
    EXPECT_EQ(screens.m_pauseExtra, nullptr);
    EXPECT_EQ(screens.m_pausePage->GetChildren().size(), 5u);
}

TEST_F(InGameScreensTest, SoundSlidersShowTheStoredVolumes) {
    struct Case {
        float master, groupA, groupB, groupC;
        float sliderMaster, sliderA, sliderB, sliderC;
    };
    // Three sliders show the stored volume times 100. Slider B reaches its right end at 0.85, so
    // 0.425 shows 50, and 1.0 shows 100 instead of about 118.
    const Case cases[] = {
        {0.3f, 0.6f, 0.425f, 0.2f, 30, 60, 50, 20},
        {1.0f, 1.0f, 0.85f, 1.0f, 100, 100, 100, 100},
        {0.0f, 0.0f, 1.0f, 0.0f, 0, 0, 100, 0},
    };
    SoundManager* sound = kit.game().GetSoundManager();
    ASSERT_NE(sound, nullptr);
    // Kept in the order master, A, B, C, which the restoring lines at the end index by position.
    const float saved[] = {sound->GetMasterVolume(), sound->GetGroupBaseVolume(2),
                           sound->GetGroupBaseVolume(0x20008), sound->GetGroupBaseVolume(0x5FFF4)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groupB);
        menus = kit.game().CreateMenuManager();
        // All four volumes are stored before the build, when the sliders pick them up.
        sound->SetMasterVolume(c.master);
        sound->SetGroupBaseVolume(2, c.groupA);
        sound->SetGroupBaseVolume(0x20008, c.groupB);
        sound->SetGroupBaseVolume(0x5FFF4, c.groupC);
        InGameMenuScreens& screens = Screens();
        EXPECT_NEAR(screens.m_soundMaster->GetValue(), c.sliderMaster, 1.0f);
        EXPECT_NEAR(screens.m_soundVolumeA->GetValue(), c.sliderA, 1.0f);
        EXPECT_NEAR(screens.m_soundVolumeB->GetValue(), c.sliderB, 1.0f);
        EXPECT_NEAR(screens.m_soundVolumeC->GetValue(), c.sliderC, 1.0f);
    }
    sound->SetMasterVolume(saved[0]);
    sound->SetGroupBaseVolume(2, saved[1]);
    sound->SetGroupBaseVolume(0x20008, saved[2]);
    sound->SetGroupBaseVolume(0x5FFF4, saved[3]);
}

TEST_F(InGameScreensTest, KeyboardScreenNamesTheBoundKeys) {
    PlayerProfile& profile = kit.game().GetSaveManager()->GetProfile();
    // Every action on its own letter; the second key of the
    // throttle-and-brake rows (action 12) on "M".
    static const char kKeys[] = "QWERTYUIOPASDF";
    // The 14 letters cover actions 0 to 13, so action 0 gets Q, 4 gets T and 10 gets A. Action 12
    // first gets D and is then moved to M, a letter no other action uses.
    for (int action = 0; action < 14; ++action) profile.SetKeyBinding(action, kKeys[action]);
    profile.SetKeyBinding(12, 'M');
    auto name = [](int key) {
        // A missing text becomes an empty string, because a std::string must not be built from a
        // null pointer.
        const char* text = menuwidgets::Text(KeyCharToTextId(key));
        return std::string(text ? text : "");
    };
    // If the texts gave every letter the same name, the comparisons below could not tell a wrong
    // key from the right one.
    ASSERT_NE(name('M'), name('Q')) << "the sample texts name the letters apart";
    InGameMenuScreens& screens = Screens();
    for (const MenuButton* binding : screens.m_keysBinding) ASSERT_NE(binding, nullptr);
    const std::string afterSlash = "/" + name('M');
    // Row numbers are not action numbers: row 2 shows action 0, here Q, followed by the key of
    // action 12. Row 10 shows action 10 in the same way.
    EXPECT_EQ(screens.m_keysBinding[2]->GetOwnString(), name(kKeys[0]) + afterSlash);
    EXPECT_EQ(screens.m_keysBinding[10]->GetOwnString(), name(kKeys[10]) + afterSlash);
    // A single-key row shows no second name.
    EXPECT_EQ(screens.m_keysBinding[4]->GetOwnString(), name(kKeys[4]));
    EXPECT_EQ(screens.m_keysBinding[0]->GetOwnString().find(afterSlash), std::string::npos);
}

TEST_F(InGameScreensTest, OtherScreenIdsBuildNothing) {
    InGameMenuScreens screens;
    // The count is taken beforehand, so the check holds whatever pages the manager starts with.
    const size_t pages = menus->GetPages().size();
    // 0 and 14 border the valid range of 1 to 13, and 46 is a page of the front-end set.
    for (int id : {0, 14, -1, 46}) screens.Build(id);
    EXPECT_EQ(menus->GetPages().size(), pages);
    EXPECT_EQ(menus->GetOverlays().size(), 0u);
}

TEST_F(InGameScreensTest, ScreensShowNoErrorTexts) {
    Screens();
    for (int page : {1, 12}) {
        SCOPED_TRACE(page);
        const std::vector<std::string> texts = screentest::ScreenTexts(*menus, page);
        // Makes sure there are texts to look at, as the loop below would also pass on an empty
        // page.
        EXPECT_GE(texts.size(), 3u);
        for (const std::string& text : texts) EXPECT_FALSE(screentest::IsErrorText(text)) << text;
    }
}
