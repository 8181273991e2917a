// The colour-select dialog: its rows, the colour wheel and its events.
#include "zorvex/gui/CGUIColorSelectDialog.h"

#include <cmath>
#include <string>

#include "GUIWidgetSupport.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIEditBox.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIImage.h"
#include "zorvex/gui/IGUIScrollBar.h"
#include "zorvex/gui/IGUIStaticText.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::gui {

using namespace detail;

namespace {

// Builds a dialog from a colour ring picture and seven rows, each with a label, an edit box and a
// scroll bar. The constructor first looks for the ring texture under RingName and paints one only
// if it is not there, so later dialogs can share it. Rows and Battery run in parallel: item i of
// one belongs to item i of the other. Scroll bar events use that index to write the new value into
// the matching edit box.
constexpr s32 Height = 300;
constexpr s32 RingSize = 128;
constexpr const char* RingName = "#colorring";
// Textures made while it is off get no mipmaps.
constexpr u32 MipmapFeatureFlag = 0x10;

// x and y place the label, and the rest of the row is laid out from them. unit may be null, in
// which case no text is made for it.
struct SRow
{
  const wchar_t* label;
  const wchar_t* unit;
  s32 x;
  s32 y;
  s32 minimum;
  s32 maximum;
};

constexpr SRow Rows[] = {
    {L"A:", nullptr, 20, 165, 0, 255}, {L"R:", nullptr, 20, 205, 0, 255}, {L"G:", nullptr, 20, 230, 0, 255},
    {L"B:", nullptr, 20, 255, 0, 255}, {L"H:", L"\u00B0", 180, 205, 0, 360}, {L"S:", L"%", 180, 230, 0, 100},
    {L"L:", L"%", 180, 255, 0, 100},
};

constexpr f32 PiThird = 1.0471976f;
constexpr f32 TwoPiThirds = 2.0943952f;
constexpr f32 Pi = 3.1415927f;
constexpr f32 FourPiThirds = 4.1887903f;
constexpr f32 TwoPi = 6.2831855f;
constexpr f32 HalfPi = 1.5707964f;

// One colour channel around the wheel: up over the first sixth, full over
// the next two, down over the fourth, off for the rest.
u32 ramp(f32 t)
{
  // Callers shift the angle by a third of a turn either way, so it is first brought back into a
  // single turn.
  while (t > TwoPi)
    t -= TwoPi;
  while (t < 0.0f)
    t += TwoPi;
  if (t < PiThird)
    return u32(255.0f * t / PiThird);
  if (t < Pi)
    return 255;
  if (t < FourPiThirds)
    return u32(255.0f * (FourPiThirds - t) / PiThird);
  return 0;
}

} // namespace

boost::intrusive_ptr<video::CImage> CGUIColorSelectDialog::makeColorRingImage(s32 size)
{
  boost::intrusive_ptr<video::CImage> image(
      new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<u32>(u32(size), u32(size))));
  const video::SColor fill(0, 128, 128, 128);
  for (s32 y = 0; y < size; ++y)
    for (s32 x = 0; x < size; ++x)
      image->setPixel(u32(x), u32(y), fill);

  const s32 half = size / 2;
  // The margin of 4 keeps the coordinates inside the image: a size of 128 gives half 64, radius 60
  // and pixels from 4 to 124.
  const s32 radius = half - 4;
  for (s32 y = -radius; y <= radius; ++y)
    for (s32 x = -radius; x <= radius; ++x)
    {
      if (x * x + y * y >= radius * radius)
        continue;
      const f32 d = std::sqrt(f32(x * x + y * y));
      const f32 l = d / f32(radius);
      // Leaves the inner half of the disc transparent. This also skips the centre, where d is 0
      // and the division below would fail.
      if (l < 0.5f)
        continue;
      // acos covers only half a turn, so the half with positive y is mirrored. The angle is 0 at
      // the left and grows clockwise, and taking off HalfPi puts h = 0 at the top.
      f32 angle = std::acos(f32(-x) / d);
      if (y > 0)
        angle = TwoPi - angle;
      const f32 h = angle - HalfPi;
      u32 alpha = 255;
      // Fades both rims over a twentieth of the radius: l = 0.52 gives an alpha of about 102, and
      // l = 0.97 about 153.
      if (l <= 0.55f)
        alpha = u32((l - 0.5f) * 5100.0f);
      else if (l >= 0.95f)
        alpha = u32(255.0f - (l - 0.95f) * 5100.0f);
      // The three channels are the same ramp a third of a turn apart. At the top, h = 0 gives pure
      // red; a third of a turn clockwise gives green.
      image->setPixel(u32(x + half), u32(y + half),
                      video::SColor(alpha, ramp(h + TwoPiThirds), ramp(h), ramp(h - TwoPiThirds)));
    }
  return image;
}

boost::intrusive_ptr<video::ITexture> CGUIColorSelectDialog::buildColorRing(video::IVideoDriver* driver, s32 size,
                                                                            s32 supersampling)
{
  if (!driver || !driver->getTextureManager())
    return nullptr;
  boost::intrusive_ptr<video::CImage> image = makeColorRingImage(size * supersampling);
  // The ring is painted larger and scaled down to smooth it; a factor of 2 reduces 256 pixels to
  // 128. large keeps the big picture alive once image points to the new one.
  if (supersampling > 1)
  {
    const boost::intrusive_ptr<video::CImage> large = image;
    image = new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<u32>(u32(size), u32(size)));
    large->copyToScaling(image);
  }

  // The flag belongs to the driver, not to this texture, so its old value is saved and put back
  // for textures made later.
  const bool mipmaps = driver->getFeatureFlag(MipmapFeatureFlag);
  driver->setFeatureFlag(MipmapFeatureFlag, false);
  boost::intrusive_ptr<video::ITexture> texture =
      driver->getTextureManager()->addTextureFromImage(RingName, image, true);
  driver->setFeatureFlag(MipmapFeatureFlag, mipmaps);
  return texture;
}

CGUIColorSelectDialog::CGUIColorSelectDialog(const wchar_t* title, IGUIEnvironment* environment,
                                             IGUIElement* parent, s32 id)
    : CGUIDialogBase(EGUIET_COLOR_SELECT_DIALOG, title, environment, parent, id, Height, true)
{
  // Without a driver or texture manager the texture stays null, but the image element is still
  // made, and the destructor relies on it.
  if (video::IVideoDriver* driver = environment->getVideoDriver())
    if (video::CTextureManager* textures = driver->getTextureManager())
    {
      ColorRingTexture = textures->getTexture(textures->getTextureId(RingName));
      if (!ColorRingTexture)
        ColorRingTexture = buildColorRing(driver, RingSize);
    }

  ColorRing = environment->addImage(ColorRingTexture, core::position2d<s32>(20, 20), true, this, -1, nullptr);
  ColorRing->setSubElement(true);
  // This reference, like those on the edit boxes and scroll bars, is given back in the destructor.
  ColorRing->grab();

  for (const SRow& row : Rows)
  {
    // For x = 180 the label spans 180 to 195, the edit box 195 to 230, the unit 232 to 247 and the
    // bar 250 to 310.
    const s32 x = row.x;
    const s32 y = row.y;
    environment->addStaticText(row.label, core::rect<s32>(x, y, x + 15, y + 20), false, false, this, -1, false)
        ->setSubElement(true);
    if (row.unit)
      environment->addStaticText(row.unit, core::rect<s32>(x + 52, y, x + 67, y + 20), false, false, this, -1, false)
          ->setSubElement(true);
    IGUIEditBox* edit = environment->addEditBox(L"0", core::rect<s32>(x + 15, y, x + 50, y + 20), true, this, -1);
    edit->setSubElement(true);
    edit->grab();
    IGUIScrollBar* bar = environment->addScrollBar(true, core::rect<s32>(x + 70, y + 4, x + 130, y + 16), this, -1);
    bar->grab();
    bar->setSubElement(true);
    // The bar is given only the width of the range; the minimum is added back when its value is
    // shown.
    bar->setMax(row.maximum - row.minimum);
    bar->setSmallStep(1);
    Battery.push_back(SBatteryItem{edit, bar});
  }

  // The ring and rows were added after the base constructor ran, so the buttons are raised in
  // front of them.
  bringToFront(CancelButton);
  bringToFront(OkButton);
}

CGUIColorSelectDialog::~CGUIColorSelectDialog()
{
  for (SBatteryItem& item : Battery)
  {
    item.edit->drop();
    item.scrollBar->drop();
  }
  ColorRing->drop();
}

bool CGUIColorSelectDialog::onDialogEvent(const SEvent& event)
{
  if (event.EventType == EET_GUI_EVENT)
  {
    switch (event.GUIEvent.EventType)
    {
    case GUI_EVENT_BUTTON_CLICKED:
      if (event.GUIEvent.Caller == OkButton)
        return close(GUI_EVENT_DIALOG_ACCEPTED);
      break;
    case GUI_EVENT_SCROLL_BAR_CHANGED:
      for (std::size_t i = 0; i < Battery.size(); ++i)
        if (event.GUIEvent.Caller == Battery[i].scrollBar)
        {
          const std::wstring value = std::to_wstring(Battery[i].scrollBar->getValue() + Rows[i].minimum);
          Battery[i].edit->setText(value.c_str());
        }
      return true;
    default:
      break;
    }
  }
  return IGUIElement::onEvent(event);
}

} // namespace zorvex::gui
