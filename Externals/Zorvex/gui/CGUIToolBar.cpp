// The tool bar: its place below the bars at the top of the parent, its
// buttons and the presses it swallows.
#include "zorvex/gui/CGUIToolBar.h"

#include "GUIWidgetSupport.h"
#include "zorvex/gui/CGUIButton.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"

namespace zorvex::gui {

using namespace detail;

// Places a bar across the full width of its parent, lays buttons out from left to right and
// swallows left presses that fall on it. The constructor finds the place by walking the parent's
// children and stepping below those that span the full width, so bars created earlier end up
// above. Later layout updates keep the width equal to the parent's. ButtonX carries the right edge
// of the last button from one addButton call to the next.
CGUIToolBar::CGUIToolBar(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                         const core::rect<s32>& rectangle)
    : IGUIToolBar(EGUIET_TOOL_BAR, environment, parent, id, rectangle)
{
  s32 parentWidth = 100;
  s32 y = 0;
  if (Parent)
  {
    parentWidth = Parent->getAbsolutePosition().getWidth();
    for (const IGUIElement* child : Parent->getChildren())
    {
      const core::rect<s32> r = child->getAbsolutePosition();
      // A child at 0 to 24 moves y to 24, and a following one at 24 to 50 moves it to 50.
      if (r.UpperLeftCorner.X == 0 && r.LowerRightCorner.X == parentWidth && r.UpperLeftCorner.Y <= y)
        y = r.LowerRightCorner.Y;
    }
  }
  setRelativePosition(core::rect<s32>(0, y, parentWidth, y + menuHeight(Environment->getSkin())));
}

// The desired rectangle must be set before the base class turns it into the absolute one.
void CGUIToolBar::updateAbsolutePosition()
{
  if (Parent)
  {
    DesiredRect.UpperLeftCorner.X = 0;
    DesiredRect.LowerRightCorner.X = Parent->getAbsolutePosition().getWidth();
  }
  IGUIElement::updateAbsolutePosition();
}

bool CGUIToolBar::onEvent(const SEvent& event)
{
  // Returning true ends the press here instead of handing it to the base class.
  if (isEnabled() && event.EventType == EET_MOUSE_INPUT_EVENT &&
      event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN && isInside(this, event.MouseInput.X, event.MouseInput.Y))
    return true;
  return IGUIElement::onEvent(event);
}

void CGUIToolBar::draw()
{
  if (!isVisible())
    return;
  IGUISkin* skin = Environment->getSkin();
  if (!skin)
    return;
  skin->drawToolBarPane(this, AbsoluteRect, &AbsoluteClippingRect);
  IGUIElement::draw();
}

IGUIButton* CGUIToolBar::addButton(s32 id, const wchar_t* text, const wchar_t* toolTipText,
                                   const boost::intrusive_ptr<video::ITexture>& image,
                                   const boost::intrusive_ptr<video::ITexture>& pressedImage, bool isPushButton,
                                   bool useAlphaChannel)
{
  // With ButtonX at 5 and an image 16 wide, the button runs from 8 to 32, and the next one starts
  // at 35.
  const s32 x = ButtonX + 3;
  core::rect<s32> r;
  if (image)
  {
    const core::dimension2d<u32>& size = image->getSize();
    const s32 w = s32(size.Width);
    const s32 h = s32(size.Height);
    r = core::rect<s32>(x, 2, x + w + 8, h + 8);
    ButtonX = x + w + 8;
  }
  else
  {
    // Sized from its text in the button font, as high as the bar allows.
    IGUISkin* skin = Environment->getSkin();
    IGUIFont* font = skin ? skin->getFont(buttonFont) : nullptr;
    const s32 w = font && text ? font->getDimension(text).Width : 0;
    r = core::rect<s32>(x, 2, x + w + 8, menuHeight(skin) - 2);
    ButtonX = x + w + 8;
  }

  auto* button = new CGUIButton(Environment, this, id, r);
  // Gives back the reference from new; the bar, as parent, keeps the button alive, so the caller
  // does not own the returned pointer.
  button->drop();
  if (text)
    button->setText(text);
  if (toolTipText)
    button->setToolTipText(toolTipText);
  if (image)
    button->setImage(image);
  if (pressedImage)
    button->setPressedImage(pressedImage);
  if (isPushButton)
    button->setPushButton(true);
  if (useAlphaChannel)
    button->setUseAlphaChannel(true);
  return button;
}

} // namespace zorvex::gui
