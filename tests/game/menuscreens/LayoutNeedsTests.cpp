// The layout table of the menu sprite sets against the builders: both sets
// built over sheets that hold only the table's frames and modules place
// every widget the builders lay out, and a frame missing from the table
// shows as the widgets it leaves without a place.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "menus/MenuButton.h"
#include "Network/MpManager.h"
#include "ScreensTestSupport.h"
#include "CRecordingVideoDriver.h"
#include "ui/Sprite.h"
#include "menus/MenuPicture.h"
#include "menus/MenuSprite.h"
#include "menus/MenuStoryboard.h"
#include "menus/MenuToggle.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/InGameMenuScreens.h"
#include "states/LanguageState.h"
#include "states/MpLocalStates.h"
#include "application/RaceType.h"
#include "menus/MenuSelector.h"
#include "ui/UiHost.h"
#include "menus/MenuVisual.h"
#include "support/MenuSkin.h"
#include "support/MenuSpriteRequirements.h"
#include "support/TestSupport.h"
#include "menus/MenuButton.h"

namespace {

class LayoutNeedsTest : public screentest::ScreensTest {
protected:
    // Rewrites the rows' sheets from the table, leaving out one frame of
    // one row when asked to.
    void WriteNeededSheets(int skipRow = -1, int skipFrame = -1) {
        std::string sprite, texture;
        for (int row = 0; row < MenuManager::kSpriteSetCount; ++row) {
            std::vector<testsupport::LayoutFrameNeed> needs = testsupport::MenuLayoutNeeds(row);
            std::erase_if(needs, [&](const auto& need) { return row == skipRow && need.frame == skipFrame; });
            menus->GetSpriteSetName(sprite, row);
            menus->GetSpriteSetTextureName(texture, row);
            ASSERT_TRUE(testsupport::WriteFile(kit.resources() + sprite,
                                               testsupport::NeededLayoutSheet(needs, {400, 0}).bytes()));
        }
    }

    // The widgets of both sets that their layout left without a place, as
    // "page <id>/<page or overlay> #<child>".
    std::vector<std::string> Unplaced() {
        std::vector<std::string> out;
        for (bool inGame : {true, false}) {
            menus = kit.game().CreateMenuManager();
            LoadSet(inGame);
            const std::string set = inGame ? "in-game " : "front-end ";
            for (const MenuPage* page : menus->GetPages()) {
                // The language page's title and flags are laid out by
                // their state.
                const bool laidOutLater = !inGame && page->GetId() == 18;
                if (!laidOutLater) Collect(*page, set + "page " + std::to_string(page->GetId()), out);
                if (const MenuOverlay* root = menus->FindOverlay(page->GetOverlayId()))
                    Collect(*root, set + "overlay of " + std::to_string(page->GetId()), out);
            }
        }
        return out;
    }

private:
    static bool Placed(const MenuItem& item) {
        if (const auto* text = dynamic_cast<const MenuText*>(&item)) return text->GetBoxWidth() > 0;
        if (const auto* picture = dynamic_cast<const MenuPicture*>(&item))
            return picture->GetX() != 0 || picture->GetY() != 0;
        // A text box runs between two modules, which need not lie in
        // reading order; the table's sheets hold no module at the origin.
        if (const auto* box = dynamic_cast<const MenuScrollText*>(&item)) {
            const auto& rect = box->GetTouchRect();
            return rect.UpperLeftCorner != decltype(rect.UpperLeftCorner)(0, 0) &&
                   rect.LowerRightCorner != decltype(rect.LowerRightCorner)(0, 0);
        }
        if (dynamic_cast<const MenuStoryboard*>(&item)) return true;
        // A widget laid out through a marker frame takes its box from the
        // marker's modules.
        const MenuVisual* visual = item.GetVisual();
        return !visual || visual->GetElementRect().getWidth() > 0 || visual->GetTouchRect().getWidth() > 0;
    }
    void Collect(const MenuContainer& container, const std::string& where, std::vector<std::string>& out) const {
        // The multiplayer page's third button is kept without a layout.
        const FrontEndMenuScreens* screens = menus->GetScreenContainer();
        const auto& children = container.GetChildren();
        for (std::size_t i = 0; i < children.size(); ++i)
            if (!Placed(*children[i]) && !(screens && children[i] == screens->m_mpMainThird))
                out.push_back(where + " #" + std::to_string(i));
    }
};

// What the sample sheets lack of the frames and animations the game paints
// by number, each named by its row (or "sprite") and who paints it.
class PaintNeedsTest : public screentest::ScreensTest {
protected:
    // The sample data's sheets alone: the fixture's own files under the
    // names the manager loads go first.
    void WriteSampleSets() {
        std::string name;
        for (int row = 0; row < MenuManager::kSpriteSetCount; ++row) {
            menus->GetSpriteSetName(name, row);
            std::filesystem::remove(kit.resources() + name);
            menus->GetSpriteSetTextureName(name, row);
            std::filesystem::remove(kit.resources() + name);
        }
        for (const auto& [name, bytes] : testsupport::MenuSpriteSetFiles())
            ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes)) << name;
    }
    std::vector<std::string> Lacking() {
        lacking.clear();
        for (bool inGame : {false, true}) {
            menus = kit.game().CreateMenuManager();
            LoadSet(inGame);
            for (int row = 0; row < MenuManager::kSpriteSetCount; ++row) {
                if (MenuManager::IsSpriteSetInGame(row) != inGame) continue;
                const Sprite* sprite = menus->GetSpriteForSet(row);
                const std::string where = "row " + std::to_string(row);
                if (!sprite) {
                    lacking.push_back(where + " not loaded");
                    continue;
                }
                for (int frame : testsupport::MenuPaintNeeds(row).frames) CheckFrame(*sprite, frame, where);
                for (int animation : testsupport::MenuPaintNeeds(row).animations)
                    CheckAnimation(*sprite, animation, where);
            }
            const std::string set = inGame ? "in-game " : "front-end ";
            for (const MenuPage* page : menus->GetPages()) {
                Walk(*page, set + "page " + std::to_string(page->GetId()));
                if (const MenuOverlay* root = menus->FindOverlay(page->GetOverlayId()))
                    Walk(*root, set + "overlay of " + std::to_string(page->GetId()));
            }
        }
        return lacking;
    }

private:
    std::string Named(const Sprite& sprite, const std::string& who) {
        for (int row = 0; row < MenuManager::kSpriteSetCount; ++row)
            if (menus->GetSpriteForSet(row) == &sprite) return "row " + std::to_string(row) + " (" + who + ")";
        return "sprite (" + who + ")";
    }
    void CheckFrame(const Sprite& sprite, int frame, const std::string& where) {
        if (frame < 0 || frame >= sprite.GetFrameCount() || sprite.GetFrameModuleCount(frame) == 0 ||
            sprite.GetFrameWidth(frame) <= 0 || sprite.GetFrameHeight(frame) <= 0)
            lacking.push_back(where + " frame " + std::to_string(frame));
    }
    // An animation runs through one to four painted frames, each shown for
    // a tick or more.
    void CheckAnimation(const Sprite& sprite, int animation, const std::string& where) {
        const std::string name = where + " animation " + std::to_string(animation);
        const int count = animation < sprite.GetAnimCount() ? sprite.GetAnimFrameCount(animation) : 0;
        if (count < 1 || count > 4) {
            lacking.push_back(name + " with " + std::to_string(count) + " frames");
            return;
        }
        for (int i = 0; i < count; ++i) {
            if (sprite.GetAnimFrameTime(animation, i) < 1) lacking.push_back(name + " step " + std::to_string(i));
            CheckFrame(sprite, sprite.GetAnimFrameFrame(animation, i), name);
        }
    }
    void Walk(const MenuContainer& container, const std::string& where) {
        const auto& children = container.GetChildren();
        for (std::size_t i = 0; i < children.size(); ++i) {
            const MenuItem& item = *children[i];
            const std::string who = where + " #" + std::to_string(i);
            if (const auto* inner = dynamic_cast<const MenuContainer*>(&item)) Walk(*inner, who);
            if (const auto* picture = dynamic_cast<const MenuPicture*>(&item))
                if (picture->GetSprite() && picture->GetFrame() >= 0)
                    CheckFrame(*picture->GetSprite(), picture->GetFrame(), Named(*picture->GetSprite(), who));
            const auto* sprite = dynamic_cast<const MenuSprite*>(&item);
            const Sprite* drawing = item.GetVisual() ? item.GetVisual()->GetDrawingSprite() : nullptr;
            if (!sprite || !drawing) continue;
            for (int state = 0; state < 5; ++state)
                if (sprite->GetAnimation(state) >= 0)
                    CheckAnimation(*drawing, sprite->GetAnimation(state), Named(*drawing, who));
            for (const MenuSprite::Icon& icon : sprite->GetIcons())
                if (icon.frame >= 0) CheckFrame(*drawing, icon.frame, Named(*drawing, who + " icon"));
        }
    }

    std::vector<std::string> lacking;
};

} // namespace

TEST_F(PaintNeedsTest, SampleSheetsHoldWhatTheGamePaintsByNumber) {
    WriteSampleSets();
    EXPECT_EQ(Lacking(), std::vector<std::string>{});
}

TEST_F(PaintNeedsTest, WhatASheetLacksIsNamed) {
    // Row 7 stops before the banner; row 0's cell mark runs through five
    // frames.
    WriteSampleSets();
    std::string sprite, texture;
    for (int row : {7, 0}) {
        testsupport::LayoutSheetShape shape = testsupport::MenuSampleSheetShape(row);
        if (row == 7) shape.frames = 8;
        for (auto& [animation, frames] : shape.animationFrames)
            if (animation == 43) frames.push_back(frames.front());
        menus->GetSpriteSetName(sprite, row);
        menus->GetSpriteSetTextureName(texture, row);
        testsupport::WriteLayoutSheet(kit.resources(), sprite, texture, shape);
    }
    EXPECT_EQ(Lacking(), (std::vector<std::string>{"row 0 animation 43 with 5 frames", "row 7 frame 8"}));
}

TEST_F(LayoutNeedsTest, TableHoldsEveryPlaceTheBuildersRead) {
    WriteNeededSheets();
    EXPECT_EQ(Unplaced(), std::vector<std::string>{});
}

TEST_F(LayoutNeedsTest, AFrameMissingFromTheTableNamesItsWidgets) {
    WriteNeededSheets(0, 281);
    const std::vector<std::string> expected = {"front-end page 5 #0", "front-end page 5 #1", "front-end page 5 #2",
                                               "front-end page 5 #3", "front-end page 5 #4"};
    EXPECT_EQ(Unplaced(), expected);
    WriteNeededSheets(6, 13);
    EXPECT_EQ(Unplaced(), (std::vector<std::string>{"in-game page 3 #1", "in-game page 3 #2", "in-game page 3 #3",
                                                   "in-game page 3 #4"}));
}

TEST_F(LayoutNeedsTest, SampleDataSheetsLoadEveryRowAndPlaceEveryWidget) {
    for (const auto& [name, bytes] : testsupport::MenuSpriteSetFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    EXPECT_EQ(Unplaced(), std::vector<std::string>{});
    for (bool inGame : {false, true}) {
        menus = kit.game().CreateMenuManager();
        LoadSet(inGame);
        for (int row = 0; row < MenuManager::kSpriteSetCount; ++row)
            EXPECT_EQ(menus->GetSpriteForSet(row) != nullptr, menus->IsSpriteSetInGame(row) == inGame)
                << "row " << row << (inGame ? " in game" : " in the front end");
    }
}

// The game rooms' player lists show each player's readiness by the front
// end's frames 198 (ready) and 199 (waiting): in the sample each is a
// picture of its own, not the sheet's empty grid box, small enough for the
// lists' 36 high rows.
TEST(SampleSheets, GameRoomMarksShowReadinessInsideTheRows) {
    const testsupport::LayoutSheetShape shape = testsupport::MenuSampleSheetShape(0);
    const std::vector<std::uint8_t>& skin = testsupport::MenuSkinTexels();
    std::vector<std::pair<int, int>> sources;
    for (int frame : {198, 199}) {
        std::vector<testsupport::LayoutModule> modules;
        for (const testsupport::LayoutModule& m : shape.placed)
            if (m.frame == frame) modules.push_back(m);
        ASSERT_EQ(modules.size(), 1u) << "frame " << frame;
        const testsupport::LayoutModule& m = modules.front();
        EXPECT_FALSE(m.empty) << "frame " << frame;
        EXPECT_TRUE(m.width >= 16 && m.width <= 36 && m.height >= 16 && m.height <= 36)
            << "frame " << frame << ": " << m.width << " x " << m.height;
        int opaque = 0;
        for (int y = m.sourceY; y < m.sourceY + m.height; ++y)
            for (int x = m.sourceX; x < m.sourceX + m.width; ++x)
                opaque += skin[4 * (static_cast<std::size_t>(y) * testsupport::skin::kWidth + x) + 3] > 128 ? 1 : 0;
        EXPECT_GT(opaque, 20) << "frame " << frame << " shows nothing";
        sources.push_back({m.sourceX, m.sourceY});
    }
    EXPECT_NE(sources[0], sources[1]) << "ready and waiting look the same";
}

// In a multiplayer game the sample's pause menu still stands in one column:
// the exit button, laid out on a module of its own there, lines up under
// quit like the other buttons instead of lying on the sheet's grid.
TEST_F(LayoutNeedsTest, SampleMultiplayerPauseMenuStandsInOneColumn) {
    for (const auto& [name, bytes] : testsupport::MenuSpriteSetFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    MpManager* mp = MpManager::GetInstance();
    ASSERT_NE(mp, nullptr);
    // The menus see a multiplayer game while a transport is set; the marker
    // is never called through while they are built.
    mp->m_pComms = reinterpret_cast<Comms*>(this);
    menus = kit.game().CreateMenuManager();
    LoadSet(true);
    mp->m_pComms = nullptr;
    const InGameMenuScreens* s = menus->GetInGameScreens();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->m_pauseMultiplayerInfo, nullptr) << "not built as a multiplayer game";
    const MenuButton* column[] = {s->m_pauseResume, s->m_pauseOptions, s->m_pauseQuit, s->m_pauseExit};
    for (const MenuButton* button : column) ASSERT_NE(button, nullptr);
    const auto middle = [](const MenuButton* b) { return b->GetBoxX() + b->GetBoxWidth() / 2; };
    for (const MenuButton* button : column) {
        EXPECT_EQ(middle(button), middle(s->m_pauseResume)) << button->GetStringId();
        EXPECT_EQ(button->GetBoxWidth(), s->m_pauseResume->GetBoxWidth()) << button->GetStringId();
    }
    EXPECT_GE(s->m_pauseExit->GetBoxY(), s->m_pauseQuit->GetBoxY() + s->m_pauseQuit->GetBoxHeight());
}

// The server list shows each room's car class (column 3) and race type
// (column 4) by the front end's frames 234 to 241: in the sample each is a
// picture of its own, and drawn where the list puts an unmeasured mark (a
// left-aligned column's start, a right-aligned column's end) it lies inside
// its column and its row.
TEST_F(LayoutNeedsTest, ServerListMarksShowEachRoomsClassAndRaceTypeInsideTheCells) {
    for (const auto& [name, bytes] : testsupport::MenuSpriteSetFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    menus = kit.game().CreateMenuManager();
    LoadSet(false);
    const FrontEndMenuScreens* screens = menus->GetScreenContainer();
    ASSERT_NE(screens, nullptr);
    const MenuSelector* list = screens->m_localJoinTable;
    ASSERT_NE(list, nullptr);
    const Sprite* sprite = menus->GetSpriteForSet(0);
    ASSERT_NE(sprite, nullptr);
    const testsupport::LayoutSheetShape shape = testsupport::MenuSampleSheetShape(0);
    const std::vector<std::uint8_t>& skin = testsupport::MenuSkinTexels();
    struct Mark {
        const char* what;
        int column;
        int frame;
    };
    const Mark marks[] = {
        {"class 0", 3, mplocal::ClassIconFrame(0)}, {"class 1", 3, mplocal::ClassIconFrame(1)},
        {"class 2", 3, mplocal::ClassIconFrame(2)}, {"class 3", 3, mplocal::ClassIconFrame(3)},
        {"race", 4, mplocal::ModeIconFrame(ERACETYPE_NORMAL)},
        {"rabbit chase", 4, mplocal::ModeIconFrame(ERACETYPE_RABBIT)},
        {"last one standing", 4, mplocal::ModeIconFrame(ERACETYPE_LAST_MAN)},
        {"drag race", 4, mplocal::ModeIconFrame(ERACETYPE_DRAG)},
    };
    std::vector<std::vector<std::uint8_t>> looks;
    for (const Mark& mark : marks) {
        SCOPED_TRACE(std::string(mark.what) + ", frame " + std::to_string(mark.frame));
        ASSERT_GE(mark.frame, 0);
        std::vector<testsupport::LayoutModule> modules;
        for (const testsupport::LayoutModule& m : shape.placed)
            if (m.frame == mark.frame) modules.push_back(m);
        ASSERT_EQ(modules.size(), 1u);
        const testsupport::LayoutModule& m = modules.front();
        ASSERT_FALSE(m.empty);
        std::vector<std::uint8_t> look;
        int opaque = 0;
        for (int y = m.sourceY; y < m.sourceY + m.height; ++y)
            for (int x = m.sourceX; x < m.sourceX + m.width; ++x) {
                const std::size_t at = 4 * (static_cast<std::size_t>(y) * testsupport::skin::kWidth + x);
                look.insert(look.end(), skin.begin() + static_cast<std::ptrdiff_t>(at),
                            skin.begin() + static_cast<std::ptrdiff_t>(at + 4));
                opaque += skin[at + 3] > 128 ? 1 : 0;
            }
        EXPECT_GT(opaque, 60) << "shows nothing";
        for (std::size_t other = 0; other < looks.size(); ++other)
            EXPECT_NE(look, looks[other]) << "looks like " << marks[other].what;
        looks.push_back(std::move(look));
        // Where the list draws it within a row (in layout units, the
        // list's scale 1 here).
        ASSERT_EQ(uihost::UiScale(), 1.0f);
        const MenuSelector::Column* column = list->GetColumn(mark.column);
        ASSERT_NE(column, nullptr);
        int start = 0;
        for (int c = 0; c < mark.column; ++c) start += list->GetColumn(c)->width;
        zorvex::core::rect<std::int16_t> drawn;
        sprite->GetFrameRect(drawn, mark.frame, start + list->IconX(*column, 0, 0), 0, 0, 0, 0);
        EXPECT_TRUE(drawn.getWidth() > 0 && drawn.UpperLeftCorner.X >= start &&
                    drawn.LowerRightCorner.X <= start + column->width && drawn.UpperLeftCorner.Y >= 0 &&
                    drawn.LowerRightCorner.Y <= list->GetRowHeight())
            << "drawn at " << drawn.UpperLeftCorner.X << ", " << drawn.UpperLeftCorner.Y << " to "
            << drawn.LowerRightCorner.X << ", " << drawn.LowerRightCorner.Y << "; the column runs from " << start
            << " to " << start + column->width << ", the row is " << list->GetRowHeight() << " high";
    }
}

// The sample's on/off switches (the race type's, a new game's two, the
// login's) show their state: the frame each state's animation shows covers
// the switch's touch box exactly, on and off look different (normal and
// pressed too), and the caption of each state is drawn inside the box, the
// "on" caption left of the "off" one (the knob lies right when on, left
// when off).
TEST_F(LayoutNeedsTest, SampleSwitchesShowTheirStateWhereTheyAreTouched) {
    for (const auto& [name, bytes] : testsupport::MenuSpriteSetFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    menus = kit.game().CreateMenuManager();
    LoadSet(false);
    const FrontEndMenuScreens& s = *menus->GetScreenContainer();
    for (MenuToggle* toggle :
         {s.m_raceTypeOption, s.m_createGameToggleA, s.m_createGameToggleB, s.m_onlineLoginRemember}) {
        ASSERT_NE(toggle, nullptr);
        ASSERT_TRUE(toggle->HasCaptionPoints());
        const MenuVisual& visual = *toggle->GetVisual();
        const auto touch = visual.GetRect();
        EXPECT_GE(touch.getWidth(), 100);
        const int onX = toggle->GetOnCaptionX(), offX = toggle->GetOffCaptionX();
        EXPECT_LT(onX, offX);
        for (const int x : {onX, offX}) EXPECT_TRUE(x > 0 && x < touch.getWidth()) << x;
        for (const int y : {toggle->GetOnCaptionY(), toggle->GetOffCaptionY()})
            EXPECT_TRUE(y > 0 && y < touch.getHeight()) << y;
        std::vector<int> shownFrames;
        for (const bool on : {true, false})
            for (const int state : {1, 2}) {
                toggle->SetOn(on);
                toggle->SetState(state);
                const int animation = visual.GetAnimation();
                ASSERT_GE(animation, 0);
                zorvex::core::rect<std::int16_t> drawn;
                visual.GetDrawingSprite()->GetAnimFrameRect(drawn, animation, 0, visual.GetX(), visual.GetY(), 0, 0,
                                                            0);
                EXPECT_EQ(drawn.UpperLeftCorner, touch.UpperLeftCorner) << "on " << on << " state " << state;
                EXPECT_EQ(drawn.LowerRightCorner, touch.LowerRightCorner) << "on " << on << " state " << state;
                shownFrames.push_back(visual.GetDrawingSprite()->GetAnimFrameFrame(animation, 0));
            }
        std::sort(shownFrames.begin(), shownFrames.end());
        EXPECT_EQ(std::unique(shownFrames.begin(), shownFrames.end()), shownFrames.end()) << "four looks";
        toggle->SetState(1);
    }
}

TEST_F(LayoutNeedsTest, SampleBindingUnderlaysAreWideAndPaintNothing) {
    for (const auto& [name, bytes] : testsupport::MenuSpriteSetFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    using Call = testsupport::CRecordingVideoDriver::ECall;
    struct Case {
        bool inGame;
        int row, frame, painting; // a frame of the sheet that paints: a button face
    };
    for (const Case c : {Case{false, 0, 397, 379}, Case{true, 6, 86, 72}}) {
        SCOPED_TRACE(c.frame);
        menus = kit.game().CreateMenuManager();
        LoadSet(c.inGame);
        const Sprite* sprite = menus->GetSpriteForSet(c.row);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->GetFrameWidth(c.frame), 300);
        // A face paints; the underlay does not.
        for (const int frame : {c.painting, c.frame}) {
            kit.driver().clearCalls();
            sprite->PaintFrame(frame, 100, 100, 0, 0, 0, 255);
            EXPECT_EQ(kit.driver().callsOf(Call::Draw2DRectangle).empty(), frame == c.frame) << frame;
        }
    }
}

// The sample's message and question boxes (the front end's confirmation,
// message, waiting, login and invitation texts, the garage's message and
// the credits' roll; in game the message and the question) lie inside the
// 960 x 640 layout, wide enough for a sentence on one line and high enough
// for a few.
TEST_F(LayoutNeedsTest, SampleMessageBoxesLieInsideTheScreenWideEnoughForALine) {
    for (const auto& [name, bytes] : testsupport::MenuSpriteSetFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    struct Box {
        const char* name;
        const MenuScrollText* text;
    };
    const auto check = [](const Box& box) {
        SCOPED_TRACE(box.name);
        ASSERT_NE(box.text, nullptr);
        const auto& rect = box.text->GetTouchRect();
        EXPECT_GE(rect.UpperLeftCorner.X, 0);
        EXPECT_GE(rect.UpperLeftCorner.Y, 0);
        EXPECT_LE(rect.LowerRightCorner.X, 960);
        EXPECT_LE(rect.LowerRightCorner.Y, 640);
        EXPECT_GE(rect.getWidth(), 480);
        EXPECT_GE(rect.getHeight(), 120);
    };
    menus = kit.game().CreateMenuManager();
    LoadSet(false);
    const FrontEndMenuScreens& s = *menus->GetScreenContainer();
    for (const Box& box : {Box{"confirm", s.m_confirmText}, Box{"message", s.m_messageText},
                           Box{"message box", s.m_messageBoxText}, Box{"login panel", s.m_loginPanelText},
                           Box{"invite sent", s.m_inviteSentText}, Box{"server wait", s.m_serverWaitText},
                           Box{"start wait", s.m_startWaitText}, Box{"join wait", s.m_joinWaitText},
                           Box{"garage message", s.m_garageMessageText}, Box{"credits", s.m_aboutCredits}})
        check(box);
    menus = kit.game().CreateMenuManager();
    LoadSet(true);
    const InGameMenuScreens& g = *menus->GetInGameScreens();
    for (const Box& box : {Box{"in-game message", g.m_messageText}, Box{"in-game question", g.m_questionText}})
        check(box);
}

// The sample's garage draws its controls apart, inside the screen: the
// lists' scroll arrows, the back, action and price buttons and the car
// arrows each answer clicks where no other does.
TEST_F(LayoutNeedsTest, SampleGarageControlsStandApart) {
    for (const auto& [name, bytes] : testsupport::MenuSpriteSetFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    menus = kit.game().CreateMenuManager();
    LoadSet(false);
    const FrontEndMenuScreens& s = *menus->GetScreenContainer();
    const MenuSprite* controls[] = {s.m_garageScrollPrev, s.m_garageScrollNext, s.m_garageBack, s.m_garageStart,
                                    s.m_garagePrevCar,    s.m_garageNextCar,    s.m_garageIcon};
    std::vector<zorvex::core::rect<std::int16_t>> rects;
    for (const MenuSprite* control : controls) {
        ASSERT_NE(control, nullptr);
        const auto rect = control->GetVisual()->GetRect();
        EXPECT_GT(rect.getWidth(), 30);
        EXPECT_TRUE(rect.UpperLeftCorner.X >= 0 && rect.UpperLeftCorner.Y >= 0 && rect.LowerRightCorner.X <= 960 &&
                    rect.LowerRightCorner.Y <= 640)
            << rects.size();
        rects.push_back(rect);
    }
    for (std::size_t a = 0; a < rects.size(); ++a)
        for (std::size_t b = a + 1; b < rects.size(); ++b) {
            const auto& p = rects[a];
            const auto& q = rects[b];
            EXPECT_FALSE(p.UpperLeftCorner.X < q.LowerRightCorner.X && q.UpperLeftCorner.X < p.LowerRightCorner.X &&
                         p.UpperLeftCorner.Y < q.LowerRightCorner.Y && q.UpperLeftCorner.Y < p.LowerRightCorner.Y)
                << "controls " << a << " and " << b;
        }
}

// The sample's in-game keyboard page lays its twelve rows out apart: each
// row's face, action name and key button inside the screen, no two names or
// buttons over each other, and the hint and the back button below the rows.
TEST_F(LayoutNeedsTest, SampleInGameKeyboardRowsStandApartInsideTheScreen) {
    for (const auto& [name, bytes] : testsupport::MenuSpriteSetFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    menus = kit.game().CreateMenuManager();
    LoadSet(true);
    const InGameMenuScreens& g = *menus->GetInGameScreens();
    using Rect = zorvex::core::rect<int>;
    const auto boxOf = [](const MenuText* text) {
        return Rect(text->GetBoxX(), text->GetBoxY(), text->GetBoxX() + text->GetBoxWidth(),
                    text->GetBoxY() + text->GetBoxHeight());
    };
    std::vector<Rect> boxes;
    int lowestRow = 0;
    for (int i = 0; i < InGameMenuScreens::kKeyRows; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        ASSERT_TRUE(g.m_keysLabel[i] && g.m_keysBinding[i] && g.m_keysCap[i]);
        for (const Rect& box : {boxOf(g.m_keysLabel[i]), boxOf(g.m_keysBinding[i])}) {
            EXPECT_GT(box.getWidth(), 100);
            EXPECT_TRUE(box.UpperLeftCorner.X >= 0 && box.UpperLeftCorner.Y >= 0 && box.LowerRightCorner.X <= 960 &&
                        box.LowerRightCorner.Y <= 640);
            boxes.push_back(box);
            lowestRow = std::max(lowestRow, box.LowerRightCorner.Y);
        }
        EXPECT_TRUE(g.m_keysCap[i]->GetX() >= 0 && g.m_keysCap[i]->GetX() < 960 && g.m_keysCap[i]->GetY() >= 0 &&
                    g.m_keysCap[i]->GetY() < 640);
    }
    const auto overlap = [](const Rect& a, const Rect& b) {
        return a.UpperLeftCorner.X < b.LowerRightCorner.X && b.UpperLeftCorner.X < a.LowerRightCorner.X &&
               a.UpperLeftCorner.Y < b.LowerRightCorner.Y && b.UpperLeftCorner.Y < a.LowerRightCorner.Y;
    };
    for (std::size_t a = 0; a < boxes.size(); ++a)
        for (std::size_t b = a + 1; b < boxes.size(); ++b)
            EXPECT_FALSE(overlap(boxes[a], boxes[b])) << "boxes " << a << " and " << b;
    ASSERT_TRUE(g.m_keysHint && g.m_keysBack);
    EXPECT_GE(g.m_keysHint->GetBoxY(), lowestRow);
    EXPECT_LE(g.m_keysHint->GetBoxY() + g.m_keysHint->GetBoxHeight(), 640);
    EXPECT_GE(g.m_keysBack->GetBoxY(), g.m_keysHint->GetBoxY() + g.m_keysHint->GetBoxHeight());
    EXPECT_LE(g.m_keysBack->GetBoxY() + g.m_keysBack->GetBoxHeight(), 640);
}

// The sample sheets draw the front end's sprite buttons where they answer a
// click: the frame each one's normal and pressed animations show covers its
// touch box exactly (the garage's car arrows, action, price and back
// buttons and its message's OK, the main menu's corner controls, the shop's tabs, a new game's
// choosers, track arrows and confirm buttons, the login's fields and
// links, a career event's buttons, the display's apply, the extras' web
// link, the bindings' defaults), and a captioned one's caption stands
// inside that box.
TEST_F(LayoutNeedsTest, SampleSpriteButtonsAreDrawnWhereTheyAreTouched) {
    for (const auto& [name, bytes] : testsupport::MenuSpriteSetFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    menus = kit.game().CreateMenuManager();
    LoadSet(false);
    const FrontEndMenuScreens& s = *menus->GetScreenContainer();
    const MenuSprite* buttons[] = {s.m_garageStart,         s.m_garageBuy,           s.m_garagePrevCar,
                                   s.m_garageNextCar,       s.m_garageBack,          s.m_mainQuit,
                                   s.m_mainOnline,          s.m_mainInfo,            s.m_garageIcon,
                                   s.m_shopSectionA,        s.m_shopSectionB,        s.m_createGameChoiceA,
                                   s.m_createGameChoiceC,   s.m_createGamePrevTrack, s.m_createGameNextTrack,
                                   s.m_createGameStart,     s.m_raceConditionsOk,    s.m_onlineLoginName,
                                   s.m_onlineLoginPassword, s.m_onlineLoginSubmit,   s.m_onlineLoginLinkA,
                                   s.m_eventBonus,          s.m_eventGarage,         s.m_eventStory,
                                   s.m_displayApply,        s.m_extrasWebLink,       s.m_keysDefaults,
                                   s.m_garageMessageOk};
    for (const MenuSprite* button : buttons) {
        ASSERT_NE(button, nullptr);
        const MenuVisual& visual = *button->GetVisual();
        ASSERT_NE(visual.GetDrawingSprite(), nullptr);
        const auto touch = visual.GetRect();
        EXPECT_GT(touch.getWidth(), 30);
        for (int which : {1, 2}) {
            zorvex::core::rect<std::int16_t> drawn;
            visual.GetDrawingSprite()->GetAnimFrameRect(drawn, button->GetAnimation(which), 0, visual.GetX(),
                                                        visual.GetY(), 0, 0, 0);
            EXPECT_EQ(drawn.UpperLeftCorner, touch.UpperLeftCorner) << button->GetStringId() << " animation " << which;
            EXPECT_EQ(drawn.LowerRightCorner, touch.LowerRightCorner) << button->GetStringId() << " animation " << which;
        }
        const char* caption = button->GetCaption();
        if (caption && *caption)
            EXPECT_TRUE(touch.isPointInside({static_cast<std::int16_t>(button->GetTextX()),
                                             static_cast<std::int16_t>(button->GetTextY())}))
                << caption << " at " << button->GetTextX() << ", " << button->GetTextY();
    }
}

// The sample's language page draws each flag where it answers a click and
// tells the languages apart: once the language state has laid the page
// out, the frames a flag's normal, pressed and chosen animations show
// cover its touch box exactly and look different from each other, and no
// two languages' flags show the same look.
TEST_F(LayoutNeedsTest, SampleLanguageFlagsAreDrawnWhereTheyAreTouchedAndDiffer) {
    for (const auto& [name, bytes] : testsupport::MenuSpriteSetFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    menus = kit.game().CreateMenuManager();
    LoadSet(false);
    GS_Language language;
    language.Enter();
    const FrontEndMenuScreens& s = *menus->GetScreenContainer();
    // A frame's look: each element's place and the part of the picture it
    // shows.
    using Look = std::vector<std::array<float, 6>>;
    const auto lookOf = [](const Sprite& sprite, int frame) {
        Look look;
        for (int i = 0; i < sprite.GetFrameModuleCount(frame); ++i) {
            const int element = sprite.GetFrameModuleIndex(frame, i);
            std::array<float, 6> part{};
            if (!sprite.GetModuleTexCoords(sprite.GetFModuleModule(element), part.data(), 0)) continue;
            part[4] = static_cast<float>(sprite.GetFModuleX(element));
            part[5] = static_cast<float>(sprite.GetFModuleY(element));
            look.push_back(part);
        }
        return look;
    };
    std::vector<Look> normalLooks;
    for (int n = 0; n < GS_Language::kLanguages; ++n) {
        SCOPED_TRACE("flag " + std::to_string(n + 1));
        const MenuSprite* flag = s.m_languageFlags[n];
        ASSERT_NE(flag, nullptr);
        const MenuVisual& visual = *flag->GetVisual();
        const Sprite* sprite = visual.GetDrawingSprite();
        ASSERT_NE(sprite, nullptr);
        const auto touch = visual.GetRect();
        EXPECT_GE(touch.getWidth(), 60);
        std::vector<Look> looks;
        for (const int which : {1, 2, 3}) {
            const int animation = flag->GetAnimation(which);
            zorvex::core::rect<std::int16_t> drawn;
            sprite->GetAnimFrameRect(drawn, animation, 0, visual.GetX(), visual.GetY(), 0, 0, 0);
            EXPECT_EQ(drawn.UpperLeftCorner, touch.UpperLeftCorner) << "animation " << which;
            EXPECT_EQ(drawn.LowerRightCorner, touch.LowerRightCorner) << "animation " << which;
            looks.push_back(lookOf(*sprite, sprite->GetAnimFrameFrame(animation, 0)));
            EXPECT_FALSE(looks.back().empty()) << "animation " << which << " paints";
        }
        EXPECT_NE(looks[0], looks[1]) << "pressed";
        EXPECT_NE(looks[0], looks[2]) << "chosen";
        EXPECT_NE(looks[1], looks[2]) << "pressed and chosen";
        normalLooks.push_back(looks[0]);
    }
    for (std::size_t a = 0; a < normalLooks.size(); ++a)
        for (std::size_t b = a + 1; b < normalLooks.size(); ++b)
            EXPECT_NE(normalLooks[a], normalLooks[b]) << "flags " << a + 1 << " and " << b + 1;
}

// The sample's paint list shows each colour pair on its row: both tinted
// layers of every row paint inside the row's face, side by side (neither
// hides the other).
TEST_F(LayoutNeedsTest, SamplePaintRowsShowBothColoursOnTheirFace) {
    for (const auto& [name, bytes] : testsupport::MenuSpriteSetFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    menus = kit.game().CreateMenuManager();
    LoadSet(false);
    const MenuList* colours = menus->GetScreenContainer()->m_garageColours;
    ASSERT_NE(colours, nullptr);
    const Sprite* sprite = colours->GetVisual()->GetDrawingSprite();
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(colours->GetEntryCount(), FrontEndMenuScreens::kGarageColours);
    using Rect = zorvex::core::rect<std::int16_t>;
    const auto inside = [](const Rect& outer, const Rect& inner) {
        return outer.isPointInside(inner.UpperLeftCorner) && outer.isPointInside(inner.LowerRightCorner);
    };
    const auto overlap = [](const Rect& a, const Rect& b) {
        return a.UpperLeftCorner.X < b.LowerRightCorner.X && b.UpperLeftCorner.X < a.LowerRightCorner.X &&
               a.UpperLeftCorner.Y < b.LowerRightCorner.Y && b.UpperLeftCorner.Y < a.LowerRightCorner.Y;
    };
    const auto frameRect = [&](int frame) {
        Rect r;
        sprite->GetFrameRect(r, frame, 0, 0, 0, 0, 0);
        return r;
    };
    for (int i = 0; i < colours->GetEntryCount(); ++i) {
        const auto* row = dynamic_cast<const MenuListRow*>(colours->GetEntry(i));
        ASSERT_NE(row, nullptr);
        const Rect face = frameRect(row->CurrentFrame());
        ASSERT_EQ(row->GetLayers().size(), 2u);
        std::vector<Rect> layers;
        for (const MenuListRow::Layer& layer : row->GetLayers()) {
            const Rect r = frameRect(layer.frame);
            EXPECT_GT(r.getWidth(), 20) << "row " << i << " layer frame " << layer.frame;
            EXPECT_TRUE(inside(face, r)) << "row " << i << " layer frame " << layer.frame;
            layers.push_back(r);
        }
        EXPECT_FALSE(overlap(layers[0], layers[1])) << "row " << i;
    }
}

// The sample sheets draw each pair of arrows that pages a list or a choice
// across the page the way round they stand: of the bonus page's, the
// garage list's and the two track choosers' pairs, the arrow on the left
// shows the left-pointing arrow (normal and pressed), the one on the right
// the right-pointing one.
TEST_F(LayoutNeedsTest, SampleSideArrowsPointTheWayTheyStand) {
    for (const auto& [name, bytes] : testsupport::MenuSpriteSetFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    menus = kit.game().CreateMenuManager();
    LoadSet(false);
    const FrontEndMenuScreens& s = *menus->GetScreenContainer();
    const testsupport::LayoutSheetShape shape = testsupport::MenuSampleSheetShape(0);
    // "left", "right", or what else the frame of the animation shows.
    const auto pointing = [&](const MenuSprite& arrow, int which) -> std::string {
        const Sprite* sprite = arrow.GetVisual()->GetDrawingSprite();
        if (!sprite) return "no sprite";
        const int frame = sprite->GetAnimFrameFrame(arrow.GetAnimation(which), 0);
        std::vector<std::string> shown;
        for (const testsupport::LayoutModule& m : shape.placed) {
            if (m.frame != frame || m.empty) continue;
            const auto is = [&](const testsupport::SkinPiece& p) { return m.sourceX == p.x && m.sourceY == p.y; };
            namespace sk = testsupport::skin;
            if (is(sk::kArrowLeft) || is(sk::kArrowLeftPressed)) shown.push_back("left");
            else if (is(sk::kArrowRight) || is(sk::kArrowRightPressed)) shown.push_back("right");
            else shown.push_back("piece at " + std::to_string(m.sourceX) + ", " + std::to_string(m.sourceY));
        }
        return shown.size() == 1 ? shown.front() : "frame " + std::to_string(frame) + " shows " +
                                                       std::to_string(shown.size()) + " pieces";
    };
    const struct {
        const char* page;
        const MenuSprite* a;
        const MenuSprite* b;
    } pairs[] = {
        {"bonuses", s.m_bonusScrollPrev, s.m_bonusScrollNext},
        {"garage", s.m_garageScrollPrev, s.m_garageScrollNext},
        {"new game", s.m_createGamePrevTrack, s.m_createGameNextTrack},
        {"race conditions", s.m_raceConditionsPrevTrack, s.m_raceConditionsNextTrack},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.page);
        ASSERT_TRUE(pair.a && pair.b);
        const bool aLeft =
            pair.a->GetVisual()->GetRect().UpperLeftCorner.X < pair.b->GetVisual()->GetRect().UpperLeftCorner.X;
        const MenuSprite& left = aLeft ? *pair.a : *pair.b;
        const MenuSprite& right = aLeft ? *pair.b : *pair.a;
        for (int which : {1, 2}) {
            EXPECT_EQ(pointing(left, which), "left") << "the left arrow, animation " << which;
            EXPECT_EQ(pointing(right, which), "right") << "the right arrow, animation " << which;
        }
    }
}
