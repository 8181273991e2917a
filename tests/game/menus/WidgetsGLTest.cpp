// The menu widgets drawn by the OpenGL driver (offscreen Mesa, 480 x 320,
// half the layout) in the running game: a flat-mode page with a label, a
// button in each of its normal, pressed and activating looks, a sprite
// button with a caption and an icon, a picture clipped to half its width,
// a toggle on and one off and a slider at 30, against a reference picture.
#include <gtest/gtest.h>

#include "GLPageShot.h"
#include "WidgetSheet.h"
#include "application/Game.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuSlider.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuToggle.h"
#include "support/game/GLGameFixture.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kRow = 6;
namespace sheet = menutest::widgetsheet;

class WidgetsGLTest : public gametest::GLGameTestOf<kWidth, kHeight> {};

} // namespace

TEST_F(WidgetsGLTest, WidgetsMatchTheReferencePicture) {
    MenuManager* menus = kit.game().CreateMenuManager();
    menus->SetInGame(true);
    menutest::LoadWidgetRow(kit.resources(), *menus, *kit.game().GetSpriteManager(), kRow);
    ASSERT_FALSE(HasFatalFailure());
    auto* page = new MenuPage(100, true, MenuItem::kKindPage);
    page->SetLayout("slot0", -1, kRow, 2, 0, -1, -1, -1, -1, -1);

    auto* label = new MenuText(page, -1, 10);
    label->SetLayout(-1, kRow, sheet::kLabelFrame, 0, 0, 0, 1, 0);
    label->SetString("Drivon widgets");
    MenuButton* buttons[3];
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new MenuButton(page, -1, MenuItem::kKindButton);
        buttons[i]->SetButtonLayout(-1, kRow, sheet::kButtonsFrame, i, 7, 8, 9, 1, 1, 0, 0, -1);
        buttons[i]->SetString(i == 0 ? "Normal" : i == 1 ? "Pressed" : "Active");
    }
    buttons[1]->EnterState(2, true);
    buttons[2]->EnterState(3, true);
    auto* sprite = new MenuSprite(page, -1, MenuItem::kKindSprite);
    sprite->SetLayout(kRow, sheet::kMarkedBoxFrame, 0, 0, 0, 1, 2, 0, 0x40004, 2, 1, 1, -1);
    const zorvex::video::SColor tint(255, 255, 200, 0);
    sprite->AddIcon(sheet::kIcon, 0, &tint);
    auto* picture = new MenuPicture(page, -1, 13);
    picture->SetLayout(kRow, sheet::kPictureFrame, 0, sheet::kBody);
    picture->SetClipFraction(0.0f, 0.0f, 0.5f, 1.0f);
    auto* on = new MenuToggle(page, -1, 8);
    on->SetLayout(true, kRow, sheet::kToggleFrame, 0, 1, 3, 4, 5, 6, 0x40107, 0x40014, 0x40015, 2, 4, 4, -1);
    auto* off = new MenuToggle(page, -1, 8);
    off->SetLayout(false, kRow, sheet::kSecondToggleFrame, 0, 1, 3, 4, 5, 6, 0x4010C, 0x40014, 0x40015, 2, 4, 4, -1);
    auto* slider = new MenuSlider(page, -1, 6);
    slider->SetLayout(kRow, sheet::kSliderFrame, 0, 1, 2, sheet::kTrackAnim, sheet::kTrackAnim, sheet::kKnobAnim,
                      sheet::kKnobAnim, 0, 100, 0x40114, 2, -1, -1);
    slider->SetValue(30);
    menus->PushPageNow(page);
    // Measures the buttons' texts; the animations stay on their first frame.
    for (MenuButton* button : buttons) button->Update(0);
    sprite->Update(0);

    menutest::ExpectMenusMatchPicture(*menus, kWidth, kHeight, "widgets.tga");
}
