// The list widgets drawn by the OpenGL driver (offscreen Mesa, 480 x 320,
// half the layout) in the running game: a flat-mode page with a storyboard
// showing a caption, a list of eight rows (one with an icon, one alternate
// with its overlay) whose row 5 was tapped, and a three-row table with a
// picture cell whose row 2 was tapped, the taps sent through the menu
// manager, against a reference picture.
#include <gtest/gtest.h>

#include <string>

#include "WidgetSheet.h"
#include "application/Game.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuSelector.h"
#include "menus/MenuStoryboard.h"
#include "support/PictureCompare.h"
#include "support/SpriteSheetWriter.h"
#include "support/TestSupport.h"
#include "support/game/GLGameFixture.h"
#include "ui/Sprite.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kRow = 6;
namespace sheet = menutest::widgetsheet;

class ListsGLTest : public gametest::GLGameTestOf<kWidth, kHeight> {};

} // namespace

TEST_F(ListsGLTest, ListsMatchTheReferencePicture) {
    MenuManager* menus = kit.game().CreateMenuManager();
    menus->SetInGame(true);
    for (int row : {0, kRow}) {
        menutest::LoadWidgetRow(kit.resources(), *menus, *kit.game().GetSpriteManager(), row);
        ASSERT_FALSE(HasFatalFailure());
    }
    for (const auto& [name, bytes] : testsupport::StoryboardFiles())
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    auto* page = new MenuPage(100, true, MenuItem::kKindPage);
    page->SetLayout("slot0", -1, kRow, 2, 0, -1, -1, -1, -1, -1);

    auto* story = new MenuStoryboard(page, -1, 15);
    story->Load(0);
    story->AddBubble(1, 13, 1, -1, -1.0f);
    story->AddCaptionEvent(0.0f, 0, 0x10007, 9.0f, -1);

    auto* list = new MenuList(page, -1, 13);
    list->SetLayout(true, false, kRow, sheet::kListFrame, 0, 1, 2, 3, 2, 3, -1);
    list->SetFadeLength(40);
    list->SetKeepSelection(true);
    for (int i = 0; i < 8; ++i) {
        auto* row = new MenuListRow();
        row->Init(list->GetVisual(), sheet::kRowFrame, sheet::kSelectedRowFrame, sheet::kRowFrame,
                  sheet::kSelectedRowFrame);
        row->AddText("Row " + std::to_string(i), 4, 0, 0, 0, 1.0f, -1);
        if (i == 1) row->AddIcon(sheet::kIcon, 5, zorvex::video::SColor(255, 255, 200, 0));
        if (i == 2) {
            row->SetAlternate(true);
            row->SetAlternateOverlays(sheet::kRowOverlay, sheet::kRowOverlay);
        }
        list->AddEntry(row);
    }

    auto* table = new MenuSelector(page, -1, 9);
    table->SetLayout(2, kRow, sheet::kSecondTableFrame, 0, -1, sheet::kSquare, sheet::kTableRow,
                     sheet::kTableSelectedRow, -1, 0, 0);
    table->SetRowCount(3);
    for (int r = 0; r < 3; ++r) table->SetCellText(r, 0, "Cell " + std::to_string(r));
    table->SetCellTexture(1, 1, menus->GetSpriteForSet(kRow)->GetTexture(0), true);

    menus->PushPageNow(page);
    story->Update(1);
    story->Update(400);
    // Taps (screen pixels) on list row 5 (layout (200, 310)) and table row 2
    // (layout (600, 170)).
    for (const auto& [x, y] : {std::pair{100, 155}, std::pair{300, 85}}) {
        menus->OnTouch(0, x, y, 0);
        menus->OnTouch(2, x, y, 0);
    }
    list->Update(16);
    table->Update(16);
    ASSERT_EQ(list->GetSelectedIndex(), 5);
    ASSERT_EQ(table->GetSelected(), 2);

    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    driver->setClearColor(zorvex::video::SColor(255, 40, 60, 90));
    driver->beginScene();
    driver->clearBuffers(3);
    Sprite::ResetDrawSettings();
    menus->Render();
    driver->endScene();
    boost::intrusive_ptr<zorvex::video::CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    ASSERT_EQ(int(shot->getDimension().Width), kWidth);
    std::vector<zorvex::u8> rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), kWidth, kHeight);
    EXPECT_TRUE(testsupport::MatchesReferencePicture(rgb.data(), kWidth, kHeight,
                                                     std::string(DRIVON_GL_TEST_DATA_DIR) + "/lists.tga",
                                                     std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/lists.tga"));
}
