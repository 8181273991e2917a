// The button: pressing and releasing by mouse and keys, clicks, and its
// pane, images, sprites and text.
#include "zorvex/gui/CGUIButton.h"

#include "GUIWidgetSupport.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/gui/IGUISpriteBank.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::gui {

using namespace detail;

namespace {

// Turns mouse and key events into a pressed state and clicks, and draws the button to match. Event
// handling changes the state through setPressed, which also stamps ClickTime for the sprite
// animation, and click posts the result to the parent. Two modes share this path: an ordinary
// button is down only while held, a push button keeps its state between clicks. The override font
// and sprite bank are counted references, swapped by their setters and dropped by the destructor.
core::rect<s32> wholeTexture(const boost::intrusive_ptr<video::ITexture>& texture)
{
  const core::dimension2d<u32>& size = texture->getSize();
  return core::rect<s32>(0, 0, s32(size.Width), s32(size.Height));
}

} // namespace

CGUIButton::CGUIButton(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle,
                       bool noClip)
    : IGUIButton(EGUIET_BUTTON, environment, parent, id, rectangle)
{
  setNotClipped(noClip);
  setTabStop(true);
  setTabOrder(-1);
}

CGUIButton::~CGUIButton()
{
  if (OverrideFont)
    OverrideFont->drop();
  if (SpriteBank)
    SpriteBank->drop();
}

void CGUIButton::setOverrideFont(IGUIFont* font)
{
  // The new font is grabbed before the old one is dropped, so setting the same font again cannot
  // release its last reference in between.
  if (font)
    font->grab();
  if (OverrideFont)
    OverrideFont->drop();
  OverrideFont = font;
}

void CGUIButton::setImage(const boost::intrusive_ptr<video::ITexture>& image)
{
  Image = image;
  // wholeTexture dereferences its argument, so a null image skips it and ImageRect keeps its
  // former value.
  if (Image)
    ImageRect = wholeTexture(Image);
  // The normal image fills the pressed slot only while that slot is empty. After setImage with A
  // and then with B, the pressed image is still A.
  if (!PressedImage)
    setPressedImage(Image);
}

void CGUIButton::setImage(const boost::intrusive_ptr<video::ITexture>& image, const core::rect<s32>& sourceRect)
{
  Image = image;
  ImageRect = sourceRect;
  if (!PressedImage)
    setPressedImage(Image, sourceRect);
}

void CGUIButton::setPressedImage(const boost::intrusive_ptr<video::ITexture>& image)
{
  PressedImage = image;
  if (PressedImage)
    PressedImageRect = wholeTexture(PressedImage);
}

void CGUIButton::setPressedImage(const boost::intrusive_ptr<video::ITexture>& image,
                                 const core::rect<s32>& sourceRect)
{
  PressedImage = image;
  PressedImageRect = sourceRect;
}

void CGUIButton::setSpriteBank(IGUISpriteBank* bank)
{
  if (bank)
    bank->grab();
  if (SpriteBank)
    SpriteBank->drop();
  SpriteBank = bank;
}

void CGUIButton::setSprite(E_GUI_BUTTON_STATE state, s32 index, video::SColor color, bool loop)
{
  if (state < 0 || state >= EGBS_COUNT)
    return;
  // Without a bank the state is marked -1, which drawSprite takes as nothing to draw. The bank
  // therefore has to be set before the sprites.
  if (!SpriteBank)
  {
    Sprites[state].index = -1;
    return;
  }
  Sprites[state].index = index;
  Sprites[state].color = color;
  Sprites[state].loop = loop;
}

void CGUIButton::setPressed(bool pressed)
{
  // Setting the state it already has leaves ClickTime alone, so a repeated press does not restart
  // the sprite animation.
  if (Pressed == pressed)
    return;
  ClickTime = core::getVirtualTime();
  Pressed = pressed;
}

void CGUIButton::click()
{
  postToParent(this, makeGUIEvent(this, GUI_EVENT_BUTTON_CLICKED));
}

bool CGUIButton::onEvent(const SEvent& event)
{
  if (!isEnabled())
    return IGUIElement::onEvent(event);

  switch (event.EventType)
  {
  case EET_MOUSE_INPUT_EVENT: {
    const bool inside = isInside(this, event.MouseInput.X, event.MouseInput.Y);
    if (event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN)
    {
      // A press outside the focused button only gives up the focus and returns false, leaving the
      // pressed state as it was.
      if (Environment->hasFocus(this) && !inside)
      {
        Environment->removeFocus(this);
        return false;
      }
      // With the mouse a push button changes on release, so the press merely takes the focus.
      if (!PushButton)
        setPressed(true);
      Environment->setFocus(this);
      return true;
    }
    if (event.MouseInput.Event == EMIE_LMOUSE_LEFT_UP)
    {
      // Saved first because setPressed below overwrites it: an ordinary button clicks only if it
      // was still down at the release, and a push button toggles from this value.
      const bool wasPressed = Pressed;
      if (!inside)
      {
        if (!PushButton)
          setPressed(false);
        return true;
      }
      if (PushButton)
      {
        // The state changes before click posts its event, so a receiver that asks the button sees
        // the new state.
        setPressed(!wasPressed);
        click();
        return true;
      }
      setPressed(false);
      if (wasPressed)
        click();
      return true;
    }
    break;
  }
  case EET_KEY_INPUT_EVENT: {
    const s32 code = event.KeyInput.Key;
    const bool confirm = isConfirmKey(code);
    if (event.KeyInput.PressedDown && confirm)
    {
      // Keys toggle a push button on the press, whereas the mouse toggles it on release.
      setPressed(PushButton ? !Pressed : true);
      return true;
    }
    // Escape abandons a press. Pressed is then false when the key or mouse button comes up, so no
    // click follows.
    if (event.KeyInput.PressedDown && code == KeyEscape && Pressed && !PushButton)
    {
      setPressed(false);
      return true;
    }
    if (!event.KeyInput.PressedDown && confirm && Pressed)
    {
      if (!PushButton)
        setPressed(false);
      click();
      return true;
    }
    break;
  }
  case EET_GUI_EVENT:
    // Losing the focus lets go of a held button without a click, while a push button keeps its
    // state. The event still goes on to the base class.
    if (event.GUIEvent.EventType == GUI_EVENT_FOCUS_LOST && event.GUIEvent.Caller == this && !PushButton)
      setPressed(false);
    break;
  default:
    break;
  }
  return IGUIElement::onEvent(event);
}

void CGUIButton::drawImage(const boost::intrusive_ptr<video::ITexture>& image, const core::rect<s32>& source,
                           core::position2d<s32> corner)
{
  if (video::IVideoDriver* driver = Environment->getVideoDriver())
    driver->draw2DImage(image, corner, source, &AbsoluteClippingRect, video::SColor(255, 255, 255, 255),
                        UseAlphaChannel);
}

void CGUIButton::drawSprite(E_GUI_BUTTON_STATE state, core::position2d<s32> centre)
{
  if (!SpriteBank || Sprites[state].index == -1)
    return;
  SpriteBank->drawSprite(u32(Sprites[state].index), centre, &AbsoluteClippingRect, Sprites[state].color, ClickTime,
                         core::getVirtualTime(), Sprites[state].loop, true);
}

void CGUIButton::draw()
{
  if (!isVisible())
    return;
  // Without a skin the button has nothing of its own to draw.
  if (IGUISkin* skin = Environment->getSkin())
  {
    IGUIFont* font = OverrideFont ? OverrideFont : skin->getFont(buttonFont);
    // Images and sprites are placed around this point. A button from (10, 10) to (110, 40) has its
    // centre at (60, 25), so a 32 x 16 image starts at (44, 17).
    const core::position2d<s32> centre((AbsoluteRect.UpperLeftCorner.X + AbsoluteRect.LowerRightCorner.X) / 2,
                                       (AbsoluteRect.UpperLeftCorner.Y + AbsoluteRect.LowerRightCorner.Y) / 2);
    if (!Pressed)
    {
      if (DrawBorder)
        skin->drawButtonPane(this, AbsoluteRect, &AbsoluteClippingRect);
      if (Image)
        drawImage(Image, ImageRect,
                  centre - core::position2d<s32>(ImageRect.getWidth() / 2, ImageRect.getHeight() / 2));
      drawSprite(EGBS_BUTTON_UP, centre);
    }
    else
    {
      if (DrawBorder)
        skin->drawPressedButtonPane(this, AbsoluteRect, &AbsoluteClippingRect);
      if (PressedImage)
      {
        core::position2d<s32> corner =
            centre - core::position2d<s32>(PressedImageRect.getWidth() / 2, PressedImageRect.getHeight() / 2);
        // When both states show the same part of the same texture, the shift by one pixel is what
        // sets the pressed picture apart.
        if (PressedImage == Image && PressedImageRect == ImageRect)
          corner += core::position2d<s32>(1, 1);
        drawImage(PressedImage, PressedImageRect, corner);
      }
      drawSprite(EGBS_BUTTON_DOWN, centre);
    }
    if (!Text.empty() && font)
    {
      core::rect<s32> textRect = AbsoluteRect;
      // Only the top edge moves, so the pressed text is laid out in a rectangle 2 pixels shorter
      // with the same bottom.
      if (Pressed)
        textRect.UpperLeftCorner.Y += 2;
      font->draw(Text.c_str(), textRect, skin->getColor(isEnabled() ? EGDC_BUTTON_TEXT : EGDC_GRAY_TEXT), true, true,
                 &AbsoluteClippingRect);
    }
  }
  IGUIElement::draw();
}

void CGUIButton::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  IGUIElement::serializeAttributes(out, options);
  out->addBool("PushButton", PushButton);
  // An ordinary button is down only while held, so its state is not stored; loading sets it to
  // false to match.
  if (PushButton)
    out->addBool("Pressed", Pressed);
  out->addTexture("Image", Image);
  out->addRect("ImageRect", ImageRect);
  out->addTexture("PressedImage", PressedImage);
  out->addRect("PressedImageRect", PressedImageRect);
  out->addBool("Border", DrawBorder);
  out->addBool("UseAlphaChannel", UseAlphaChannel);
}

void CGUIButton::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  IGUIElement::deserializeAttributes(in, options);
  PushButton = in->getBool("PushButton");
  Pressed = PushButton ? in->getBool("Pressed") : false;

  // A reversed rectangle means that no source part was given and the whole texture is used. (10,
  // 0, 5, 20) is reversed because 5 is less than 10, but an empty (0, 0, 0, 0) is not and is taken
  // as it stands.
  const auto reversed = [](const core::rect<s32>& r) {
    return r.LowerRightCorner.X < r.UpperLeftCorner.X || r.LowerRightCorner.Y < r.UpperLeftCorner.Y;
  };
  const core::rect<s32> imageRect = clampFileRect(in->getRect("ImageRect"));
  if (reversed(imageRect))
    setImage(in->getTexture("Image"));
  else
    setImage(in->getTexture("Image"), imageRect);
  // This must follow the normal image, since setImage may have copied that image into an empty
  // pressed slot. The calls below replace it with what the attributes hold.
  const core::rect<s32> pressedRect = clampFileRect(in->getRect("PressedImageRect"));
  if (reversed(pressedRect))
    setPressedImage(in->getTexture("PressedImage"));
  else
    setPressedImage(in->getTexture("PressedImage"), pressedRect);

  setDrawBorder(in->getBool("Border"));
  UseAlphaChannel = in->getBool("UseAlphaChannel");
  updateAbsolutePosition();
}

} // namespace zorvex::gui
