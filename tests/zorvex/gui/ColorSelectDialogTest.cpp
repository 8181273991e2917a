// The colour-select dialog: layout, the colour wheel, its rows, closing and
// dragging.
#include <cmath>

#include "GUITestSupport.h"
#include "zorvex/gui/CGUIColorSelectDialog.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIEditBox.h"
#include "zorvex/gui/IGUIImage.h"
#include "zorvex/gui/IGUIScrollBar.h"
#include "zorvex/video/CImage.h"

namespace colordialog {
namespace {

using namespace guitest;

class ColorSelectDialogTest : public GUITest
{
protected:
  ColorSelectDialogTest() { Parent = add(Rect(0, 0, 1024, 768)); }

  CGUIColorSelectDialog* open(const wchar_t* title = L"Colour")
  {
    return static_cast<CGUIColorSelectDialog*>(Env->addColorSelectDialog(title, false, Parent, 3));
  }
  // The dialog's rows by name: 0 A, 1 R, 2 G, 3 B, 4 H, 5 S, 6 L.
  static const CGUIColorSelectDialog::SBatteryItem& row(CGUIColorSelectDialog* d, int i)
  {
    return d->getBattery()[std::size_t(i)];
  }

  TestElement* Parent;
};

TEST_F(ColorSelectDialogTest, LayoutInTheParent)
{
  CGUIColorSelectDialog* dialog = open();
  EXPECT_EQ(dialog->getRelativePosition(), Rect(337, 234, 687, 534));
  EXPECT_EQ(dialog->getType(), EGUIET_COLOR_SELECT_DIALOG);
  ASSERT_EQ(dialog->getBattery().size(), 7u);
  // The H row: label at (180, 205), its box, its bar.
  EXPECT_EQ(row(dialog, 4).edit->getRelativePosition(), Rect(195, 205, 230, 225));
  EXPECT_EQ(row(dialog, 4).scrollBar->getRelativePosition(), Rect(250, 209, 310, 221));
  EXPECT_EQ(row(dialog, 4).scrollBar->getMax(), 360);
  EXPECT_EQ(row(dialog, 5).scrollBar->getMax(), 100);
  EXPECT_EQ(core::stringw(row(dialog, 0).edit->getText()), L"0");
  EXPECT_EQ(dialog->getColorRing()->getRelativePosition().UpperLeftCorner, core::position2d<s32>(20, 20));
  // OK and Cancel are drawn last.
  EXPECT_EQ(dialog->getChildren().back(), dialog->getOkButton());
  EXPECT_EQ(*std::prev(dialog->getChildren().end(), 2), dialog->getCancelButton());
  EXPECT_EQ(core::stringw(dialog->getOkButton()->getText()), Env->getSkin()->getDefaultText(EGDT_MSG_BOX_OK));

  Env->addColorSelectDialog(nullptr, true, Parent);
  EXPECT_EQ(Parent->getChildren().back()->getType(), EGUIET_MODAL_SCREEN);
}

TEST_F(ColorSelectDialogTest, TheWheel)
{
  const boost::intrusive_ptr<video::CImage> ring = CGUIColorSelectDialog::makeColorRingImage(128);
  EXPECT_EQ(ring->getPixel(64, 19), video::SColor(255, 255, 0, 0)) << "red at the top";
  EXPECT_EQ(ring->getPixel(64, 64), video::SColor(0, 128, 128, 128)) << "the centre keeps the fill";
  EXPECT_EQ(ring->getPixel(0, 0), video::SColor(0, 128, 128, 128));
  const video::SColor bottom = ring->getPixel(64, 109);
  EXPECT_EQ(bottom.getRed(), 0u);
  EXPECT_EQ(bottom.getGreen(), 255u) << "cyan at the bottom";
  EXPECT_GE(bottom.getBlue(), 250u);
  // Along the column above the centre, by the share of the radius (60).
  const auto alphaAt = [&](s32 distance) { return ring->getPixel(64, u32(64 - distance)).getAlpha(); };
  for (s32 d = 0; d < 30; ++d)
    EXPECT_EQ(alphaAt(d), 0u) << d;
  EXPECT_EQ(alphaAt(30), 0u) << "0.5 of the radius";
  EXPECT_GT(alphaAt(32), 0u);
  EXPECT_LT(alphaAt(32), 255u);
  EXPECT_EQ(alphaAt(34), 255u) << "beyond 0.55";
  EXPECT_EQ(alphaAt(56), 255u);
  EXPECT_LT(alphaAt(58), 255u) << "beyond 0.95";
  EXPECT_EQ(ring->getPixel(64, 4).getAlpha(), 0u) << "outside the disc";
}

TEST_F(ColorSelectDialogTest, ASupersampledWheelIsTheAverageOfTheLargerPicture)
{
  const boost::intrusive_ptr<video::ITexture> wheel = CGUIColorSelectDialog::buildColorRing(Video.get(), 64, 2);
  ASSERT_TRUE(wheel);
  EXPECT_EQ(wheel->getSize(), core::dimension2d<u32>(64, 64));
  const boost::intrusive_ptr<video::CImage> large = CGUIColorSelectDialog::makeColorRingImage(128);
  const auto* texels = static_cast<const u32*>(wheel->map(0, 0, 0));
  ASSERT_NE(texels, nullptr);
  const u32 pitch = 64;
  // Each pixel averages the 2 x 2 block it covers (each channel within
  // rounding).
  // Near the soft edges, where a wheel drawn at 64 pixels would differ.
  for (const core::position2d<u32> p : {core::position2d<u32>(32, 3), core::position2d<u32>(32, 17),
                                        core::position2d<u32>(32, 9), core::position2d<u32>(9, 32),
                                        core::position2d<u32>(32, 32)})
  {
    u32 sum[4] = {0, 0, 0, 0};
    for (u32 dy = 0; dy < 2; ++dy)
      for (u32 dx = 0; dx < 2; ++dx)
      {
        const video::SColor c = large->getPixel(2 * p.X + dx, 2 * p.Y + dy);
        sum[0] += c.getAlpha();
        sum[1] += c.getRed();
        sum[2] += c.getGreen();
        sum[3] += c.getBlue();
      }
    const u32 texel = texels[p.Y * pitch + p.X];
    // A8R8G8B8 holds alpha in its lowest byte, then red, green and blue.
    const u32 channels[4] = {texel & 0xFF, (texel >> 8) & 0xFF, (texel >> 16) & 0xFF, texel >> 24};
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(s32(channels[i]), s32(sum[i] / 4), 1) << p.X << ", " << p.Y << " channel " << i;
  }
  wheel->unmap();
}

TEST_F(ColorSelectDialogTest, ASecondDialogReusesTheWheel)
{
  CGUIColorSelectDialog* first = open();
  video::CTextureManager* textures = Video->getTextureManager();
  const u16 id = textures->getTextureId("#colorring");
  ASSERT_NE(textures->getTexture(id), nullptr);
  EXPECT_EQ(textures->getTexture(id)->getSize(), core::dimension2d<u32>(128, 128));
  const u16 count = textures->getTextureCount();
  CGUIColorSelectDialog* second = open();
  EXPECT_EQ(textures->getTextureCount(), count);
  (void)first;
  (void)second;
}

TEST_F(ColorSelectDialogTest, ScrollBarsWriteTheirRowsOnly)
{
  CGUIColorSelectDialog* dialog = open();
  IGUIScrollBar* hue = row(dialog, 4).scrollBar;
  hue->setValue(hue->getMax());
  EXPECT_TRUE(dialog->onEvent(guiEvent(hue, GUI_EVENT_SCROLL_BAR_CHANGED)));
  EXPECT_EQ(core::stringw(row(dialog, 4).edit->getText()), L"360");
  EXPECT_EQ(core::stringw(row(dialog, 5).edit->getText()), L"0");
  EXPECT_TRUE(Parent->guiEvents().empty()) << "scroll-bar events stay in the dialog";

  // By mouse: pressing the bar's right arrow steps the green value.
  IGUIScrollBar* green = row(dialog, 2).scrollBar;
  const Rect bar = green->getAbsolutePosition();
  const s32 y = (bar.UpperLeftCorner.Y + bar.LowerRightCorner.Y) / 2;
  Env->postEventFromUser(mouse(bar.LowerRightCorner.X - 2, y, EMIE_LMOUSE_PRESSED_DOWN));
  Env->postEventFromUser(mouse(bar.LowerRightCorner.X - 2, y, EMIE_LMOUSE_LEFT_UP));
  EXPECT_EQ(core::stringw(row(dialog, 2).edit->getText()), core::stringw(std::to_wstring(green->getValue()).c_str()));
  EXPECT_GT(green->getValue(), 0);
  for (s32 kind : Parent->guiEvents())
    EXPECT_NE(kind, GUI_EVENT_SCROLL_BAR_CHANGED);
}

TEST_F(ColorSelectDialogTest, ButtonsCloseWithTheirOutcome)
{
  const struct
  {
    IGUIButton* (CGUIColorSelectDialog::*button)() const;
    s32 outcome;
  } cases[] = {{&CGUIColorSelectDialog::getOkButton, GUI_EVENT_DIALOG_ACCEPTED},
               {&CGUIColorSelectDialog::getCancelButton, GUI_EVENT_DIALOG_CANCELLED},
               {&CGUIColorSelectDialog::getCloseButton, GUI_EVENT_DIALOG_CANCELLED}};
  for (const auto& c : cases)
  {
    Parent->events.clear();
    CGUIColorSelectDialog* dialog = open();
    dialog->grab();
    EXPECT_TRUE(dialog->onEvent(guiEvent((dialog->*c.button)(), GUI_EVENT_BUTTON_CLICKED)));
    EXPECT_EQ(Parent->guiEvents(), std::vector<s32>{c.outcome});
    EXPECT_EQ(dialog->getParent(), nullptr) << "removed";
    dialog->drop();
  }
}

TEST_F(ColorSelectDialogTest, DraggingStopsAtTheParentsEdge)
{
  CGUIColorSelectDialog* dialog = open();
  const Rect start = dialog->getAbsolutePosition();
  EXPECT_TRUE(dialog->onEvent(mouse(400, 300, EMIE_LMOUSE_PRESSED_DOWN)));
  EXPECT_EQ(Env->getFocus(), dialog);
  EXPECT_TRUE(dialog->onEvent(mouse(410, 305)));
  EXPECT_EQ(dialog->getAbsolutePosition().UpperLeftCorner, start.UpperLeftCorner + core::position2d<s32>(10, 5));
  EXPECT_TRUE(dialog->onEvent(mouse(0, 305))) << "the parent's outermost column";
  EXPECT_EQ(dialog->getAbsolutePosition().UpperLeftCorner, start.UpperLeftCorner + core::position2d<s32>(10, 5));
  EXPECT_TRUE(dialog->onEvent(mouse(410, 305, EMIE_LMOUSE_LEFT_UP)));
  EXPECT_FALSE(dialog->isDragging());
  EXPECT_EQ(Env->getFocus(), nullptr);
}

TEST_F(ColorSelectDialogTest, WithoutASkinItUsesFixedTexts)
{
  Env->setSkin(nullptr);
  CGUIColorSelectDialog* dialog = open();
  EXPECT_EQ(core::stringw(dialog->getOkButton()->getText()), L"OK");
  EXPECT_EQ(core::stringw(dialog->getCancelButton()->getText()), L"Cancel");
  EXPECT_EQ(dialog->getCloseButton()->getRelativePosition(), Rect(331, 3, 346, 18));
  Video->clearCalls();
  Env->drawAll();
  SUCCEED();
}

} // namespace
} // namespace colordialog
