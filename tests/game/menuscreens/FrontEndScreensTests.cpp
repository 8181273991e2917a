// The front-end screens built so far: their pages and overlays, the main
// menu's buttons, the display and sound values shown at build time, and the
// menu slots bound to the garage scene's dummy nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "ScreensTestSupport.h"
#include "application/Application.h"
#include "data/TrackList.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuModel.h"
#include "menus/MenuSlider.h"
#include "menus/MenuSprite.h"
#include "menus/MenuStoryboard.h"
#include "menus/MenuText.h"
#include "menus/MenuToggle.h"
#include "menus/MenuWidgetSupport.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/SaveManager.h"
#include "support/GameDataWriters.h"
#include "support/SpriteSheetWriter.h"
#include "support/TestSupport.h"
#include "zorvex/IDevice.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"

namespace {

// Builds the front-end menu set inside a running game and checks what the finished pages, widgets,
// slots and story scripts hold. Game state is arranged first, then Screens() builds the set into
// the current `menus`, and the test reads the widgets back. A test that runs several cases puts a
// fresh menu manager into `menus` for each one, because the widgets take their values while they
// are being built. Profile, volume and screen size values changed on the way are put back, since
// they live outside the menus.
class FrontEndScreensTest : public screentest::ScreensTest {
protected:
    // Builds the set into whatever manager `menus` holds now, so a test that replaces `menus` has
    // to call this again. The null check is an EXPECT because gtest's ASSERT macros need a
    // function that returns void.
    FrontEndMenuScreens& Screens() {
        LoadSet(false);
        FrontEndMenuScreens* screens = menus->GetScreenContainer();
        EXPECT_NE(screens, nullptr);
        return *screens;
    }
    // Rewrites the ten track archives, the listed tracks offered for a
    // quick race, and reads them again.
    void OfferTracks(const std::vector<int>& offered) {
        for (int i = 0; i < TrackList::kTrackCount; ++i) {
            // Track ids count from 1 while the file table counts from 0, so file 0 holds track 1.
            const int id = i + 1;
            // Starting from the sample values keeps the other columns filled; only the quick-race
            // column depends on the offer.
            std::array<std::int32_t, 30> values = testsupport::SampleTrackValues(id);
            values[FrontEndMenuScreens::kQuickRaceColumn] =
                std::find(offered.begin(), offered.end(), id) != offered.end() ? 1 : 0;
            const char* file = TrackList::kTrackFiles[i];
            ASSERT_TRUE(testsupport::WriteFile(kit.resources() + TrackList::ArchivePathOf(file).c_str(),
                                               testsupport::TrackArchiveBytes(file, values)));
        }
        // The reload comes after the loop so that the list sees all the new files. Screens have to
        // be built after this call to show the new offer.
        kit.game().GetTrackList()->Load(kit.game().GetDevice()->getFileSystem().get());
    }
};

// A comparable copy of what one list entry shows, so that a whole list can be checked against a
// literal table.
struct ListRow {
    int value;
    int textId;
    bool selected;
    bool operator==(const ListRow&) const = default;
};

std::vector<ListRow> Rows(const MenuList& list) {
    std::vector<ListRow> rows;
    for (int i = 0; i < list.GetEntryCount(); ++i) {
        // An entry that is no MenuListRow gets text id -2, which matches none of the expected rows
        // and so shows up as a difference.
        const auto* row = dynamic_cast<const MenuListRow*>(list.GetEntry(i));
        rows.push_back({list.GetEntry(i)->GetValue(), row ? row->GetTextId(0) : -2, list.GetSelectedIndex() == i});
    }
    return rows;
}

// gtest finds this operator when a row comparison fails. Text ids print in hex, as the tables here
// write them, and the stream goes back to decimal for what follows.
std::ostream& operator<<(std::ostream& out, const ListRow& row) {
    return out << "{" << row.value << ", " << std::hex << row.textId << std::dec << ", " << row.selected << "}";
}

// The garage scene's dummy nodes of the groups, slots 0 to 3 each, at
// distinct places; slots listed in `missing` are left out.
class GarageDummies {
public:
    // Names follow the pattern menu_screen_dummy_slot<group>_0<slot>_node, and `missing` has to
    // give the full name to match. A left-out slot leaves a gap: the slots after it are still
    // created.
    GarageDummies(zorvex::scene::CSceneManager& scene, int groups, std::vector<std::string> missing = {}) {
        for (int g = 0; g < groups; ++g)
            for (int i = 0; i < 4; ++i) {
                const std::string name =
                    "menu_screen_dummy_slot" + std::to_string(g) + "_0" + std::to_string(i) + "_node";
                if (std::find(missing.begin(), missing.end(), name) != missing.end()) continue;
                auto* node = new zorvex::scene::CEmptySceneNode(-1);
                node->setName(name.c_str());
                scene.getRootSceneNode()->addChild(node);
                // The place tells group and slot apart: group 1, slot 2 starts at (20, 5, 1). The
                // Y of 5 lets a test see that a second-group node was moved.
                node->setPosition(zorvex::core::vector3df(10.0f * i, 5.0f * g, 1.0f));
                nodes[name] = node;
                // The creating reference is given up once the scene tree holds the node. The map
                // keeps plain pointers, which serve until the destructor takes the nodes out
                // again.
                node->drop();
            }
    }
    // Taking the nodes out of the scene keeps the next case from finding dummies of the same names
    // left by this one.
    ~GarageDummies() {
        for (auto& [name, node] : nodes) node->remove();
    }
    // A copy would remove the same nodes a second time in its destructor.
    GarageDummies(const GarageDummies&) = delete;
    GarageDummies& operator=(const GarageDummies&) = delete;
    std::map<std::string, zorvex::scene::ISceneNode*> nodes;
};

// Keeps the manager's order, which lets the callers treat index i as slot i of the group.
std::vector<const MenuModel*> AnchorsNamed(const MenuManager& menus, const std::string& name) {
    std::vector<const MenuModel*> found;
    for (const MenuModel* anchor : menus.GetAnchors())
        if (anchor->GetName() == name) found.push_back(anchor);
    return found;
}

} // namespace

TEST_F(FrontEndScreensTest, ScreensRegisterTheirPagesOnTheirOverlays) {
    FrontEndMenuScreens& screens = Screens();
    // Page id to overlay id. Pages 3 to 20 here lie 45 below their overlay (5 on 50), but page 46
    // lies 44 below (46 on 90), so the pairs are written out.
    const std::map<int, int> roots = {{3, 48},  {4, 49},  {5, 50},  {11, 56}, {12, 57}, {13, 58},
                                      {14, 59}, {17, 62}, {18, 63}, {19, 64}, {20, 65}, {46, 90}};
    for (const auto& [screen, root] : roots) {
        const MenuPage* page = menus->FindPage(screen);
        ASSERT_NE(page, nullptr) << screen;
        EXPECT_EQ(page->GetOverlayId(), root) << screen;
        EXPECT_NE(menus->FindOverlay(root), nullptr) << screen;
        EXPECT_EQ(page->IsStartPage(), screen == 5) << screen;
    }
    // The main menu: the start page, with the title and the money.
    EXPECT_EQ(screens.m_mainPage, menus->FindPage(5));
    EXPECT_EQ(screens.m_mainPage->GetBackgroundMode(), 1);
    EXPECT_TRUE(screens.m_mainPage->GetShowBanner());
    EXPECT_TRUE(screens.m_mainPage->GetShowMoney());
    EXPECT_EQ(screens.m_confirmPage->GetBackgroundMode(), 3);
    EXPECT_TRUE(screens.m_optionsPage->GetShowMoney());
    EXPECT_FALSE(screens.m_soundPage->GetShowMoney());
    EXPECT_EQ(screens.m_confirmResult, nullptr);
    // The language page's title and flags wait for their state's layout.
    EXPECT_EQ(screens.m_languageTitle->GetBoxWidth(), 0);
    EXPECT_EQ(screens.m_languagePage->GetChildren().size(), 10u);
    EXPECT_EQ(screens.m_languageRoot->GetChildren().size(), 1u);
}

TEST_F(FrontEndScreensTest, MainMenuButtonsSitInTheirModulesAndOnlyOptionsHasATarget) {
    FrontEndMenuScreens& screens = Screens();
    // The array order is the order on screen: index i stands for module i + 1, which the position
    // check below relies on.
    const MenuButton* buttons[] = {screens.m_mainTracks, screens.m_mainCareer, screens.m_mainMultiplayer,
                                   screens.m_mainOptions, screens.m_mainQzp};
    const int texts[] = {0x400DC, 0x400DD, 0x400DE, 0x400DF, 0x40025};
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(buttons[i], nullptr);
        EXPECT_EQ(buttons[i]->GetParent(), screens.m_mainPage);
        EXPECT_EQ(buttons[i]->GetStringId(), texts[i]);
        EXPECT_EQ(buttons[i]->GetFontIndex(), i == 4 ? 1 : 0);
        EXPECT_EQ(buttons[i]->GetClickSound(), 341);
        // Dividing by the first button's position cancels the screen scale: the third button must
        // sit about 3 times as far along as the first. The tolerance absorbs rounding of the
        // positions.
        EXPECT_NEAR(static_cast<float>(buttons[i]->GetBoxX()) / static_cast<float>(buttons[0]->GetBoxX()),
                    static_cast<float>(i + 1), 0.05f);
        // Options leads to page 11; the other four keep target 0.
        EXPECT_EQ(buttons[i]->GetTargetScreen(), i == 3 ? 11 : 0);
    }
    EXPECT_FALSE(screens.m_mainOptions->GetReplace());
    // Quit, the two decorations, online and information on the overlay.
    EXPECT_EQ(screens.m_mainRoot->GetChildren().size(), 5u);
    EXPECT_EQ(screens.m_mainQuit->GetParent(), screens.m_mainRoot);
}

TEST_F(FrontEndScreensTest, DisplayScreenShowsResolutionAndMode) {
    struct Case {
        float mode;
        int textId;
    };
    // Exactly zero gives the second text and everything else the first. NaN and -2.5 pin this
    // down: a test for "greater than zero" would put both on the wrong side, while "not equal to
    // zero" gets them right.
    const Case cases[] = {{1.0f, 0x40202}, {std::numeric_limits<float>::quiet_NaN(), 0x40202}, {0.0f, 0x40203},
                          {-2.5f, 0x40202}};
    for (const Case& c : cases) EXPECT_EQ(FrontEndMenuScreens::DisplayModeTextId(c.mode), c.textId) << c.mode;

    const int savedWidth = g_screenWidth, savedHeight = g_screenHeight;
    PlayerProfile& profile = kit.game().GetSaveManager()->GetProfile();
    const float savedMode = profile.fullScreen;
    // One case for each of the two texts is enough here, as the choice itself is checked above.
    for (const Case& c : {cases[0], cases[2]}) {
        SCOPED_TRACE(c.mode);
        // Each case gets its own manager, so the page is built anew with that case's mode and
        // size.
        menus = kit.game().CreateMenuManager();
        profile.fullScreen = c.mode;
        g_screenWidth = 1024;
        g_screenHeight = 768;
        FrontEndMenuScreens& screens = Screens();
        // The real size returns as soon as the screens are built. The text checked next still
        // reads 1024 x 768 because it was composed during the build.
        g_screenWidth = savedWidth;
        g_screenHeight = savedHeight;
        EXPECT_EQ(screens.m_displayResolutionText->GetOwnString(), "1024 x 768");
        EXPECT_EQ(screens.m_displayModeText->GetOwnString(), menuwidgets::Text(c.textId));
        for (const MenuSprite* arrow : {screens.m_displayResolutionLeft, screens.m_displayResolutionRight,
                                        screens.m_displayModeLeft, screens.m_displayModeRight})
            EXPECT_TRUE(arrow->CapturesTouch());
        EXPECT_FALSE(screens.m_displayApply->CapturesTouch());
    }
    // `profile` is a reference into the save manager, so the mode would otherwise stay changed for
    // the rest of the game's life.
    profile.fullScreen = savedMode;
}

TEST_F(FrontEndScreensTest, SoundSlidersFillTheEffectsRangeToTheRightEnd) {
    SoundManager* sound = kit.game().GetSoundManager();
    ASSERT_NE(sound, nullptr);
    const float saved = sound->GetGroupBaseVolume(0x20008);
    // A stored volume of 0.85 is the slider's right end: 0.425 / 0.85 gives 50 percent, 0.85 gives
    // 100, and 0.95 would give about 112 but is held at 100.
    for (auto [stored, shown] : {std::pair{0.425f, 50.0f}, std::pair{0.85f, 100.0f}, std::pair{0.95f, 100.0f}}) {
        SCOPED_TRACE(stored);
        menus = kit.game().CreateMenuManager();
        // Stored before the build, since the slider takes its position from the sound manager at
        // that point.
        sound->SetGroupBaseVolume(0x20008, stored);
        FrontEndMenuScreens& screens = Screens();
        EXPECT_NEAR(screens.m_soundGroup20008->GetValue(), shown, 1.0f);
        EXPECT_EQ(screens.m_soundGroup20008->GetParent(), screens.m_soundRoot);
    }
    sound->SetGroupBaseVolume(0x20008, saved);
}

TEST_F(FrontEndScreensTest, SlotsBindToBothDummyGroupsAndAreReused) {
    FrontEndMenuScreens& screens = Screens();
    // The dummies must be in the scene before the slots are attached, as the binding looks them up
    // by name.
    GarageDummies dummies(kit.sceneManager(), 2);
    screens.AttachSlotsToScene();
    ASSERT_EQ(menus->GetAnchors().size(), 8u);
    const auto first = AnchorsNamed(*menus, "slot0");
    const auto second = AnchorsNamed(*menus, "slot1");
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    const float scaleY = Application::GetInstance()->GetScaleY();
    // The turn expected on each second-group node, built with the same quaternion class so that
    // the components can be compared directly.
    zorvex::core::quaternion turn;
    turn.setFromEulerAngles(0.0f, 1.2f, 0.0f);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        zorvex::scene::ISceneNode* a = first[i]->GetNode();
        zorvex::scene::ISceneNode* b = second[i]->GetNode();
        // The anchor must hold the very node from the scene, not a copy, hence the pointer
        // comparison.
        EXPECT_EQ(a, dummies.nodes["menu_screen_dummy_slot0_0" + std::to_string(i) + "_node"]);
        EXPECT_EQ(b, dummies.nodes["menu_screen_dummy_slot1_0" + std::to_string(i) + "_node"]);
        // The scene keeps ownership, so releasing an anchor must leave its dummy alone.
        EXPECT_FALSE(first[i]->OwnsNode());
        EXPECT_NEAR(a->getScale().X, 0.05f / scaleY, 1e-6f);
        // The second group's node rests on the first's place, turned.
        EXPECT_NEAR(b->getPosition().X, 10.0f * i, 1e-4f);
        EXPECT_NEAR(b->getPosition().Y, 0.0f, 1e-4f);
        EXPECT_NEAR(b->getScale().Y, 0.05f / scaleY, 1e-5f);
        const zorvex::core::quaternion& r = b->getRotation();
        EXPECT_NEAR(r.Y, turn.Y, 1e-5f);
        EXPECT_NEAR(r.W, turn.W, 1e-5f);
    }
    // A second scene reuses the anchors.
    const std::vector<MenuModel*> before = menus->GetAnchors();
    screens.AttachSlotsToScene();
    EXPECT_EQ(menus->GetAnchors(), before);

    screens.ReleaseSlotModels();
    EXPECT_TRUE(menus->GetAnchors().empty());
}

TEST_F(FrontEndScreensTest, SlotsStopAtTheFirstMissingDummy) {
    struct Case {
        int groups;
        std::vector<std::string> missing;
        size_t slot0, slot1;
    };
    // Binding goes slot by slot and ends at the first gap. Without slot1_02 the second group keeps
    // slots 0 and 1. Without slot0_01 only slot 0 of the first group is bound, and the second
    // group gets nothing although its four dummies exist.
    const Case cases[] = {
        {1, {}, 4, 0},
        {2, {"menu_screen_dummy_slot1_02_node"}, 4, 2},
        {2, {"menu_screen_dummy_slot0_01_node"}, 1, 0},
        {0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups * 10 + static_cast<int>(c.missing.size()));
        // A new manager starts without anchors, so the counts below belong to this case alone.
        menus = kit.game().CreateMenuManager();
        FrontEndMenuScreens& screens = Screens();
        {
            // The inner scope ends the dummies with the case, before the next case adds nodes of
            // the same names.
            GarageDummies dummies(kit.sceneManager(), c.groups, c.missing);
            screens.AttachSlotsToScene();
            EXPECT_EQ(AnchorsNamed(*menus, "slot0").size(), c.slot0);
            EXPECT_EQ(AnchorsNamed(*menus, "slot1").size(), c.slot1);
            // The anchors point at the dummies' nodes, so they are released while those nodes are
            // still in the scene.
            screens.ReleaseSlotModels();
        }
    }
}

TEST_F(FrontEndScreensTest, OtherScreenIdsBuildNothing) {
    // Made directly instead of through Screens(), which would load the whole set and leave pages
    // in `menus`.
    FrontEndMenuScreens screens;
    // 47 is one past page 46 and 91 is one past its overlay 90; 0 and -3 lie below the first page.
    for (int id : {0, 47, 91, -3}) screens.Build(id);
    EXPECT_TRUE(menus->GetPages().empty());
    EXPECT_TRUE(menus->GetOverlays().empty());
}

TEST_F(FrontEndScreensTest, TrackChoiceListsTheOfferedTracksAndSelectsTheFirst) {
    struct Case {
        std::vector<int> offered;
        std::vector<ListRow> rows;
    };
    // A row's value is the track id and its text id is 0x6000B plus that id, so track 7 shows
    // 0x60012. The offer {10, 1} still lists track 1 first: rows follow the track order, not the
    // order of the offer.
    const Case cases[] = {
        {{2, 7}, {{2, 0x6000D, true}, {7, 0x60012, false}}},
        {{}, {}},
        {{10, 1}, {{1, 0x6000C, true}, {10, 0x60015, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered.size());
        // The offer has to be in place before the screens are built, because the list is filled
        // then.
        OfferTracks(c.offered);
        menus = kit.game().CreateMenuManager();
        FrontEndMenuScreens& screens = Screens();
        ASSERT_NE(screens.m_trackSelectList, nullptr);
        EXPECT_EQ(Rows(*screens.m_trackSelectList), c.rows);
        // An empty list has no selection, shown as -1.
        EXPECT_EQ(screens.m_trackSelectList->GetSelectedIndex(), c.rows.empty() ? -1 : 0);
    }
    // Leaves the archives and the loaded list with no track offered.
    OfferTracks({});
}

TEST_F(FrontEndScreensTest, RaceTypeChoiceAndHiddenNextControls) {
    FrontEndMenuScreens& screens = Screens();
    std::vector<ListRow> rows;
    // Each race type uses its text id as its value too: 0x4004A to 0x4004E, with the first one
    // selected.
    for (int i = 0; i < 5; ++i) rows.push_back({0x4004A + i, 0x4004A + i, i == 0});
    ASSERT_NE(screens.m_raceTypeList, nullptr);
    EXPECT_EQ(Rows(*screens.m_raceTypeList), rows);
    for (const MenuSprite* next : {screens.m_trackSelectNext, screens.m_raceTypeNext}) {
        ASSERT_NE(next, nullptr);
        EXPECT_FALSE(next->IsVisible());
        // The cast gives both branches of the conditional the common type MenuItem pointer.
        EXPECT_EQ(next->GetParent(), next == screens.m_trackSelectNext ? static_cast<MenuItem*>(screens.m_trackSelectRoot)
                                                                        : screens.m_raceTypeRoot);
    }
    EXPECT_FALSE(screens.m_raceTypeOption->IsOn());
    EXPECT_EQ(menus->FindPage(44)->GetBackgroundMode(), 2);
    EXPECT_EQ(menus->FindPage(45)->GetOverlayId(), 89);
}

TEST_F(FrontEndScreensTest, StoryChaptersLoadTheirScripts) {
    // The scripts have to be on disk before a chapter is set up, since the setup reads them.
    for (const auto& [name, bytes] : testsupport::StoryboardFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes)) << name;
    FrontEndMenuScreens& screens = Screens();
    MenuStoryboard* story = screens.m_storyboard;
    ASSERT_NE(story, nullptr);
    // Without the story screen nothing is set up.
    screens.m_storyboard = nullptr;
    screens.SetupStoryboard(0);
    EXPECT_EQ(story->GetStoryboardIndex(), -1);
    screens.m_storyboard = story;

    // Chapters within the range map to themselves; 12 and -1 lie outside it and fall back to the
    // first storyboard.
    for (auto [chapter, index] : {std::pair{0, 0}, std::pair{12, 0}, std::pair{-1, 0}, std::pair{5, 5},
                                  std::pair{9, 9}, std::pair{1, 1}}) {
        SCOPED_TRACE(chapter);
        EXPECT_EQ(FrontEndMenuScreens::StoryboardIndex(chapter), index);
    }
    // Index 5 belongs to the file numbered M6. The spelling is part of the file name, so it must
    // stay as it is.
    EXPECT_STREQ(MenuStoryboard::SpriteFileName(FrontEndMenuScreens::StoryboardIndex(5)),
                 "Sprites/SoryboardM6_Intro.bsprite");

    // Chapter 12 goes through the fallback, so the script checked from here on is that of index 0.
    screens.SetupStoryboard(12);
    EXPECT_EQ(story->GetStoryboardIndex(), 0);
    const auto& bubbles = story->GetBubbles();
    ASSERT_EQ(bubbles.size(), 5u) << "boxes on modules 9 to 13";
    EXPECT_EQ(bubbles[0].anchorKind, 0);
    EXPECT_FLOAT_EQ(bubbles[0].wrapWidth, 300.0f);
    // Only the first bubble is anchored and has a wrap width of its own; the others carry -1 and
    // no positive width.
    for (size_t i = 1; i < bubbles.size(); ++i) {
        EXPECT_EQ(bubbles[i].anchorKind, -1);
        EXPECT_LE(bubbles[i].wrapWidth, 0.0f);
    }
    using E = MenuStoryboard;
    struct Event {
        int kind;
        float time;
        int target, textId, soundId;
    };
    // Caption n goes to bubble n with text 0x30000 + n and sound 417 + n. The two pans come one
    // time unit before captions 3 and 4. The zeros and -1 in pan and end rows only fill the
    // columns.
    const Event expected[] = {{E::kCaption, 1, 0, 0x30000, 417}, {E::kCaption, 6, 1, 0x30001, 418},
                              {E::kCaption, 9, 2, 0x30002, 419}, {E::kPan, 12, 2, 0, -1},
                              {E::kCaption, 13, 3, 0x30003, 420}, {E::kPan, 17, 3, 0, -1},
                              {E::kCaption, 18, 4, 0x30004, 421}, {E::kEnd, 23, 0, 0, -1}};
    const auto& events = story->GetEvents();
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].kind, expected[i].kind);
        EXPECT_FLOAT_EQ(events[i].time, expected[i].time);
        // The end event is compared by kind and time alone, and a pan by its target as well; text
        // and sound matter for captions only.
        if (expected[i].kind == E::kEnd) continue;
        EXPECT_EQ(events[i].target, expected[i].target);
        if (expected[i].kind != E::kCaption) continue;
        EXPECT_EQ(events[i].textId, expected[i].textId);
        EXPECT_EQ(events[i].soundId, expected[i].soundId);
    }
    // Event 6 is the caption at time 18, the last before the end event.
    EXPECT_FLOAT_EQ(events[6].duration, 99.0f);

    // A later chapter replaces the script.
    screens.SetupStoryboard(2);
    EXPECT_EQ(story->GetStoryboardIndex(), 2);
    // Counts of 13 and 16 rule out appending: added to the first script they would be 18 bubbles
    // and 24 events.
    EXPECT_EQ(story->GetBubbles().size(), 13u);
    EXPECT_EQ(story->GetEvents().size(), 16u);
}

TEST_F(FrontEndScreensTest, ScreensShowNoErrorTexts) {
    // With two tracks on offer the track page has rows, so their names are checked too.
    OfferTracks({2, 7});
    menus = kit.game().CreateMenuManager();
    Screens();
    for (int page = FrontEndMenuScreens::kFirstScreen; page <= FrontEndMenuScreens::kLastScreen; ++page) {
        SCOPED_TRACE(page);
        const std::vector<std::string> texts = screentest::ScreenTexts(*menus, page);
        // A page without texts would pass the loop below unnoticed, so the main menu and the pages
        // from 44 on must show at least three.
        if (page == 5 || page >= 44) {
            EXPECT_GE(texts.size(), 3u);
        }
        for (const std::string& text : texts) EXPECT_FALSE(screentest::IsErrorText(text)) << text;
    }
    OfferTracks({});
}
